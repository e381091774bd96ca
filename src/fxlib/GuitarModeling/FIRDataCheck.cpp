/*
 * Stores a set of FIR taps handed over as binary data and converts them in place to minimum phase
 * when their weight lies in the middle, as in a linear-phase design. The effect interface is just
 * the carrier: a caller writes with setBinaryData, reads the result back with getBinaryData, and
 * audio processing does nothing.
 */
#include "GuitarModeling/FIRDataCheck.h"

#include "platform/MinimumPhase.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr FxParam kParams[] = {{.name = "Parameter"}};

} // namespace

FIRDataCheck::FIRDataCheck()
    : FxFrame(kParams, Storage::AsGiven)
{
}

void FIRDataCheck::process(float** /*in*/, float** /*out*/, int /*numSamples*/) {}

bool FIRDataCheck::getBinaryData(int dataId, void* buffer, int bufferSize)
{
    // A buffer said to be smaller than one block is refused rather than
    // written past its end.
    if (dataId != 0 || buffer == nullptr || !hasData_ || bufferSize < kDataBytes)
        return false;
    auto* out = static_cast<float*>(buffer);
    const size_t held = std::min(taps_.size(), static_cast<size_t>(kTapCount));
    std::memcpy(out, taps_.data(), held * sizeof(float));
    // A direct MinimumPhaseCheck call may have left fewer taps than a full block.
    std::fill(out + held, out + kTapCount, 0.0f);
    return true;
}

int FIRDataCheck::getBinaryDataSize(int dataId)
{
    return dataId == 0 && hasData_ ? kDataBytes : 0;
}

bool FIRDataCheck::setBinaryData(int dataId, void* data, int size)
{
    if (dataId != 0 || data == nullptr || size != kDataBytes)
        return false;
    // Set before the check, so that taps left untransformed can be read back too.
    hasData_ = true;
    return MinimumPhaseCheck(static_cast<const float*>(data), kTapCount);
}

bool FIRDataCheck::MinimumPhaseCheck(const float* taps, int n)
{
    if (taps == nullptr || n < 0)
        return false;
    if (static_cast<int>(taps_.size()) != n)
        taps_.assign(static_cast<size_t>(n), 0.0f);
    std::copy(taps, taps + n, taps_.begin());
    if (n <= 3)
        return false;

    const int quarter = n / 4;
    // With 2048 taps the sums cover 0 to 511 and 768 to 1279.
    const int middleStart = n / 4 + n / 8;
    float e1 = 0.0f;
    for (int k = 0; k < quarter; ++k)
        e1 += std::fabs(taps_[static_cast<size_t>(k)]);
    float e2 = 0.0f;
    for (int k = middleStart; k < middleStart + quarter; ++k)
        e2 += std::fabs(taps_[static_cast<size_t>(k)]);
    // The negated form also turns away NaN sums.
    if (!(static_cast<double>(e1) > 0.00001 && static_cast<double>(e2) > 3.0 * static_cast<double>(e1)))
        return false;

    std::vector<double> kernel(taps_.begin(), taps_.end());
    platform::minimumPhaseTransform(kernel, 2);
    std::transform(kernel.begin(), kernel.end(), taps_.begin(), [](double v) { return static_cast<float>(v); });
    return true;
}
