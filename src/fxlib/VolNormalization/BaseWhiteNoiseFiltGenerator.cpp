/*
 * Generates white noise and shapes it with a chain of equaliser sections and a fixed output gain.
 * The input is not read. A seed source supplies new seeds for the noise generator at fixed sample
 * intervals, so seeding that source makes the noise repeatable.
 */
#include "VolNormalization/BaseWhiteNoiseFiltGenerator.h"

#include "Common/DspMath.h"

// clang-format off
const std::array<float, 3 * BaseWhiteNoiseFiltGenerator::kNumFilters + 1> BaseWhiteNoiseFiltGenerator::voicing = {
    10.8f,  149.0f,  0.6f, // peaking
     3.4f,  305.0f,  0.8f, // peaking
    12.6f,  800.0f,  0.4f, // peaking
   -24.0f, 5510.0f,  1.9f, // high shelf
    -5.3f, 7130.0f,  0.1f, // low-pass
     6.8f,   24.0f,  6.0f, // peaking
   -10.8f,   60.0f,  1.1f, // peaking
     7.8f, 4880.0f,  3.6f, // peaking
     7.1f, 6280.0f,  2.5f, // peaking
     1.4f,                 // output gain, dB
};
// clang-format on

BaseWhiteNoiseFiltGenerator::BaseWhiteNoiseFiltGenerator()
    : FxFrame({})
    , seedSource(std::random_device("/dev/urandom")())
{
    // Designs the filters and sets the output gain before the first block.
    onSampleRateChanged();
}

void BaseWhiteNoiseFiltGenerator::onSampleRateChanged()
{
    // Each filter takes three values in the order gain, frequency, Q. Filter 3, for example, reads
    // elements 9 to 11: -24 dB, 5510 Hz, 1.9. The kinds are fixed by index here, so reordering the
    // rows of voicing means changing these tests too.
    for (int f = 0; f < kNumFilters; ++f) {
        const float gainDb = voicing[3 * f];
        const float freq = voicing[3 * f + 1];
        const float q = voicing[3 * f + 2];
        if (f == 3)
            filters[f].setHS(gainDb, freq, q, rate());
        else if (f == 4)
            filters[f].setLP(gainDb, freq, q, rate());
        else
            filters[f].setPK(gainDb, freq, q, rate());
    }
    outputGain = dbToGain(voicing[3 * kNumFilters]);
}

// The first draw seeds noise, but position 0 makes process reseed it with the second draw before
// any sample is made.
void BaseWhiteNoiseFiltGenerator::seedNoise(std::uint32_t seed)
{
    seedSource.seed(seed);
    noise.seed(seedSource());
    stepPosition = 0;
}

void BaseWhiteNoiseFiltGenerator::process(float** in, float** out, int numSamples)
{
    processWithFade(in, out, numSamples, 1, [&] {
        if (numSamples <= 0)
            return;
        float* o = out[0];
        constexpr double twoPow32 = 4294967296.0;
        constexpr double twoPow64 = twoPow32 * twoPow32;
        for (int i = 0; i < numSamples; ++i) {
            // A fresh generator every kNoiseStep samples, wherever the host's
            // blocks begin: the steps are not continuations of one sequence,
            // and the noise is the same at every block length.
            if (stepPosition == 0)
                noise.seed(static_cast<std::mt19937::result_type>(seedSource()));
            stepPosition = stepPosition + 1 == kNoiseStep ? 0 : stepPosition + 1;
            const double a = noise();
            const double b = noise();
            // Two 32-bit draws form one 64-bit fraction, with b as the high half. With a = 0 and b
            // = 2147483648, u is 0.5 and the sample is 0.
            const double u = (a + b * twoPow32) / twoPow64;
            o[i] = static_cast<float>(2.0 * u - 1.0);
        }
        const auto n = static_cast<unsigned>(numSamples);
        // The sections run in series, in place.
        for (auto& f : filters)
            f.vDSP_process(o, o, n);
        for (int i = 0; i < numSamples; ++i)
            o[i] *= outputGain;
    });
}
