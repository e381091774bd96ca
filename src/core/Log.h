#pragma once

// The process-wide log lives in the base library, below the engine, so the
// engine and the application write to the one log.
#include "base/Log.h"
