#include "Vantor/src/common/dsp/Oversampler.h"

namespace Vantor::DSP::Coeffs {

namespace {

struct Sections {
    float rows[7][6];
};

constexpr Sections kDown = {{
    {0.00138802f, 0.00248872f, 0.00138802f, 1.0f, -0.45590237f, 0.0f},
    {1.0f, 1.3610976f, 1.0f, 1.0f, -0.80880123f, 0.28040344f},
    {1.0f, 1.0f, 0.0f, 1.0f, -0.5718412f, 0.44848377f},
    {1.0f, 0.96737325f, 1.0f, 1.0f, -0.32503995f, 0.62723f},
    {1.0f, 0.6992142f, 1.0f, 1.0f, -0.13629124f, 0.7719618f},
    {1.0f, 0.5442724f, 1.0f, 1.0f, -0.01746968f, 0.8788542f},
    {1.0f, 0.47487232f, 1.0f, 1.0f, 0.03969495f, 0.9617051f},
}};

// The same filter with the first numerator doubled ({0.00277604, 0.00497744,
// 0.00277604}); doubling a float is exact, so these are the written values.
constexpr Sections kUp = [] {
    Sections s = kDown;
    for (int k = 0; k < 3; ++k)
        s.rows[0][k] *= 2.0f;
    return s;
}();

static_assert(kUp.rows[0][0] == 0.00277604f && kUp.rows[0][1] == 0.00497744f && kUp.rows[0][2] == 0.00277604f);

} // namespace

const float (&HB13_SOS_DN)[7][6] = kDown.rows;
const float (&HB13_SOS_UP)[7][6] = kUp.rows;

} // namespace Vantor::DSP::Coeffs
