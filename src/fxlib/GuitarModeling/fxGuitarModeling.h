#pragma once

#include "GuitarModeling/GuitarModelingEffect.h"

// The guitar-modelling effect of the top chain (registry key
// "GuitarModeling"): seven measuring steps (frets 0, 2, ..., 12), the input
// check that judges the player's level for four seconds, and the acoustic
// type and pickup position passed to the voicings. Parameters, states, data
// items and threads: GuitarModelingEffect.
class fxGuitarModeling : public GuitarModelingEffect {
public:
    fxGuitarModeling();
};
