#include "Filter/FxCryWah.h"

#include "Common/ParamBounds.h"


#include <algorithm>

namespace {

// 10^(dB / 40) = 2^(dB log2(10) / 40): the peak gain A of a dB value.
constexpr float kLog2TenOver40 = 0.0830482024f;

} // namespace

namespace {

constexpr FxParam kParams[] = {{.name = "Pedal", .defaultValue = 0.3f}};

} // namespace

FxCryWah::FxCryWah()
    : FxFrame(kParams, Storage::AsGiven)
{
    section_.prepare(maxBlockSize());
    applyDefaults();
}

void FxCryWah::applyParameter(int, float value)
{
    // Held within the pedal's travel: below the heel the Q target 2 p + 4
    // reaches 0 at p = -2 and the centre turns negative below p = -0.25.
    const float p = boundedUnit(value);
    centreTarget_ = 1200.0f * p + 300.0f;
    qTarget_ = 2.0f * p + 4.0f;
    gainTarget_ = 5.0f * p + 26.0f;
}

void FxCryWah::reset()
{
    section_.clear();
}

void FxCryWah::onSampleRateChanged()
{
    section_.prepare(maxBlockSize());
    section_.clear();
}

void FxCryWah::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        for (int done = 0; done < numSamples;) {
            const int m = std::min(numSamples - done, section_.capacity());
            block(in[0] + done, out[0] + done, m);
            done += m;
        }
    });
}

void FxCryWah::block(const float* x, float* y, int n)
{
    float* f = section_.frequency();
    float* q = section_.quality();
    float* a = section_.gain();
    float centre = centre_, quality = q_, gainDb = gainDb_;
    for (int k = 0; k < n; ++k) {
        centre = centre + (centreTarget_ - centre) * 0.01f;
        quality = quality + (qTarget_ - quality) * 0.01f;
        gainDb = gainDb + (gainTarget_ - gainDb) * 0.01f;
        f[k] = centre;
        q[k] = quality;
        a[k] = gainDb;
    }
    centre_ = centre;
    q_ = quality;
    gainDb_ = gainDb;
    sweep::exp2(a, kLog2TenOver40, a, n);
    // The output's doubling rides in the b coefficients (exact: a power of two).
    section_.design(SweepSection::Shape::BandPass, 2.0f, rate(), n);
    section_.run(x, y, n);
}
