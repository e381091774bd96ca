#pragma once

#include "System/MiddleFxRouting.h"

// The routing at the input of the middle-effect mixer.
class fxMiddleFxInputRouting final : public MiddleFxRouting {};
