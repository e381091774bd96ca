#pragma once

// The value-or-error type lives in the base library, below the engine.
#include "base/Result.h"
