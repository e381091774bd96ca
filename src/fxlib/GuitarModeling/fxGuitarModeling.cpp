/*
 * Selects the base effect's seven-step setup with both options on.
 */
#include "GuitarModeling/fxGuitarModeling.h"

fxGuitarModeling::fxGuitarModeling()
    : GuitarModelingEffect({.steps = 7, .checksInput = true, .tellsConverters = true})
{
}
