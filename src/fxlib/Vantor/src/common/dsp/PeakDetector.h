#pragma once

#include "Vantor/src/common/dsp/EnvelopeDetector.h"

namespace Vantor::Common::DSP {

// A peak follower: the envelope detector under the name its users know it by.
class PeakDetector : public EnvelopeDetector {
public:
    using EnvelopeDetector::EnvelopeDetector;
};

} // namespace Vantor::Common::DSP
