#pragma once

// The passes that turn a complex FFT of M points into the packed real FFT of
// N = 2M points and back. The real frame x is read as M complex samples
// z[m] = x[2m] + i x[2m + 1]; with Z its DFT, A = Z[k], B = conj(Z[M - k]) and
// W = e^(-2 pi i / N):
//   2 X[k] = (A + B) - i W^k (A - B),   k = 1 .. M - 1,
//   2 X[0] = 2 (Re Z[0] + Im Z[0]),     2 X[M] = 2 (Re Z[0] - Im Z[0]),
// which is the fft_zrip packing (RealFft.h). The inverse pass builds from a
// packed spectrum P the Z whose unscaled backward DFT of M points holds the
// unscaled real inverse of P as interleaved pairs.
//
// Bins k and M - k share their sums and products: each pass computes them
// once per pair and writes both, so bin M - k is the same float as a pass
// over it alone with the twiddle (-cos, sin) would give. Every instruction
// set does the same float operations per bin, so all give the same floats.
namespace vdsp::twiddle {

// cosine[k] = cos(2 pi k / N), sine[k] = sin(2 pi k / N), k = 0 .. M / 2, with
// cos exactly 0 and sin exactly 1 at k = M / 2. M / 2 + 1 values each.
void fillTable(long m, float* cosine, float* sine);

// z: M interleaved complex values; re, im: M values each (the packed bins).
void forward(const float* z, const float* cosine, const float* sine, float* re, float* im, long m);
// re, im: M packed bins, left as they were; z: M interleaved complex values.
void inverse(const float* re, const float* im, const float* cosine, const float* sine, float* z, long m);
// The inverse pass of the pairs k, M - k for k = first .. last alone (1 <=
// first, last at most M / 2): the floats inverse gives them, the rest of z
// untouched.
void inversePairs(const float* re, const float* im, const float* cosine, const float* sine, float* z, long m,
                  long first, long last);

// The forward pass with each packed bin taken on to its power, as an
// autocorrelation wants it: the magnitude 0.5 sqrt(re^2 + im^2), rounded,
// then 2 magnitude^2. bins: M + 1 interleaved complex values, bin k's power
// its real part, every imaginary part and value M 0 (a real spectrum).
void forwardPowers(const float* z, const float* cosine, const float* sine, float* bins, long m);

// FFT convolution's passes between the transforms, in one: the forward pass
// of each of count spectra z[q] (M interleaved complex values), its products
// with the packed bins (hRe[q], hIm[q]) summed over q in order from 0 as
// packed_mul_sum sums them (PackedBins.h), and the inverse pass of the sum
// into out (M interleaved complex values, apart from every z[q]). Each bin
// goes through the same float operations as the three passes in turn, so out
// is theirs bit for bit, without the packed spectra in between.
void filter(const float* const* z, const float* const* hRe, const float* const* hIm, int count,
            const float* cosine, const float* sine, float* out, long m);

} // namespace vdsp::twiddle
