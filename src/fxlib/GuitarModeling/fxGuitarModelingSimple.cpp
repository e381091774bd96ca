/*
 * Selects the base effect's four-step setup with both options off.
 */
#include "GuitarModeling/fxGuitarModelingSimple.h"

fxGuitarModelingSimple::fxGuitarModelingSimple()
    : GuitarModelingEffect({.steps = 4, .checksInput = false, .tellsConverters = false})
{
}
