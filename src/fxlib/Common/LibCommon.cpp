/*
 * Defines the one library-wide rate, which starts at 44100 Hz.
 */
#include "Common/LibCommon.h"

LibraryRate LibCommon::sampleRate;
