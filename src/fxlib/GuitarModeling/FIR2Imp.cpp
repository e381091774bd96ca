#include "GuitarModeling/FIR2Imp.h"

#include "platform/vdsp/RealFft.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace {

constexpr float kPi = 3.14159265f;

// floor or ceil of a grid position as an index, kept within [low, high] so
// that a frequency far outside 0..1 (or not a number) cannot overflow the
// conversion; every index outside the grid is dropped later anyway.
int boundedIndex(float position, int low, int high)
{
    if (!(position > static_cast<float>(low)))
        return low;
    if (position > static_cast<float>(high))
        return high;
    return static_cast<int>(position);
}

} // namespace

int FIR2Imp::pointCount(int n)
{
    if (n < 1024)
        return 512;
    return static_cast<int>(std::bit_ceil(static_cast<unsigned>(n)));
}

std::vector<float> FIR2Imp::interpolateMagnitudes(int gridCount, const float* grid, const float* magnitudes, int npt)
{
    std::vector<float> f(grid, grid + gridCount);
    const std::vector<float> m(magnitudes, magnitudes + gridCount);
    f.front() = 0.0f;
    f.back() = 1.0f;
    const int lap = jumpWidth(npt);
    const int last = npt + 1; // the grid is counted from 1 to npt + 1
    // Positions may wander outside the grid (a jump at the first point starts
    // lap / 2 points before it); they are bounded well beyond the grid and the
    // points outside 1..npt + 1 are never written.
    const int low = -2 * (last + lap);
    const int high = 2 * (last + lap);

    std::vector<float> h(static_cast<size_t>(last), 0.0f);
    h[0] = m[0];
    int nb = 1;
    for (int i = 0; i + 1 < gridCount; ++i) {
        int ne = 0;
        if (f[i + 1] - f[i] != 0.0f) {
            ne = boundedIndex(std::floor(f[i + 1] * static_cast<float>(last)), low, high);
        } else {
            nb = boundedIndex(std::ceil(static_cast<float>(nb) - static_cast<float>(lap) / 2.0f), low, high);
            ne = nb + lap;
        }
        const float span = static_cast<float>(ne - nb);
        for (int j = std::max(nb, 1); j <= std::min(ne, last); ++j) {
            const float inc = ne == nb ? 0.0f : static_cast<float>(j - nb) / span;
            h[static_cast<size_t>(j - 1)] = inc * m[i + 1] + (1.0f - inc) * m[i];
        }
        nb = ne + 1;
    }
    return h;
}

void FIR2Imp::CreatFIR(int gridCount, const float* grid, const float* magnitudes, int n, float* out)
{
    if (n < 1 || gridCount < 2 || grid == nullptr || magnitudes == nullptr || out == nullptr)
        return;
    const int npt = pointCount(n);
    const int fftSize = 2 * npt;
    const std::vector<float> h = interpolateMagnitudes(gridCount, grid, magnitudes, npt);

    // Half spectrum of a delay of (n - 1) / 2 samples; the bin at half the
    // rate (imagp[0] in the packed form) stays 0.
    std::vector<float> real(static_cast<size_t>(npt)), imag(static_cast<size_t>(npt), 0.0f);
    // The phase -pi k (n - 1) / (2 npt) is taken modulo 2 pi in integers
    // first: in single precision the unreduced angle (up to some 3000 rad)
    // would lose enough digits to make the taps visibly asymmetric.
    const auto period = static_cast<int64_t>(4) * npt;
    const float denominator = static_cast<float>(2 * npt);
    for (int k = 0; k < npt; ++k) {
        const auto turns = static_cast<int64_t>(k) * (n - 1) % period;
        const float rad = -kPi * static_cast<float>(turns) / denominator;
        real[static_cast<size_t>(k)] = h[static_cast<size_t>(k)] * std::cos(rad);
        if (k > 0)
            imag[static_cast<size_t>(k)] = h[static_cast<size_t>(k)] * std::sin(rad);
    }

    const auto log2Size = static_cast<vdsp::Length>(std::countr_zero(static_cast<unsigned>(fftSize)));
    vdsp::FFTSetup setup = vdsp::create_fftsetup(log2Size, vdsp::kFFTRadix2);
    if (setup == nullptr)
        return;
    std::vector<float> impulse(static_cast<size_t>(fftSize));
    // The packed inverse gives X[0] + 2 sum Re(X[k] e^(j 2 pi k t / N)); 1 / N
    // makes it the inverse DFT.
    vdsp::fft_zrip_real_inverse(setup, {real.data(), imag.data()}, impulse.data(), log2Size,
                                1.0f / static_cast<float>(fftSize));
    vdsp::destroy_fftsetup(setup);

    for (int t = 0; t < n; ++t) {
        const float window = 0.54f - 0.46f * std::cos(2.0f * kPi * static_cast<float>(t) / static_cast<float>(n));
        out[t] = impulse[static_cast<size_t>(t)] * window;
    }
}
