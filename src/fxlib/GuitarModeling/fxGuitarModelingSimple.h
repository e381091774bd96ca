#pragma once

#include "GuitarModeling/GuitarModelingEffect.h"

// The simple twin of the guitar-modelling effect (registry key
// "GuitarModelingSimple"): four measuring steps (frets 0, 2, 4, 6), no input
// check (Input Check passes the input and the input reads OK from the
// start, realtime 2 reads 0), and the voicings keep the acoustic type and
// pickup position they were built with (the bass type still reaches them).
class fxGuitarModelingSimple : public GuitarModelingEffect {
public:
    fxGuitarModelingSimple();
};
