#pragma once

#include "System/MiddleFxRouting.h"

// The routing at the output of the middle-effect splitter.
class fxMiddleFxOutputRouting final : public MiddleFxRouting {};
