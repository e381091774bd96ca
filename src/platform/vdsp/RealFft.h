#pragma once

#include "platform/vdsp/Vdsp.h"

// The platform's packed real FFT and its split-complex helpers, with the
// platform's packing and scaling, computed by FFTW.
//
// A real frame x of N = 2^log2n samples is held as N/2 complex pairs in split
// form: realp[m] = x[2m], imagp[m] = x[2m + 1] (ctoz with interleaved stride
// 2 does this packing). The forward transform replaces it with twice the
// plain DFT X[k] = sum x[n] e^(-2 pi i k n / N):
//   realp[0] = 2 X[0], imagp[0] = 2 X[N/2] (both real),
//   realp[k] + i imagp[k] = 2 X[k] for k = 1 .. N/2 - 1.
// The inverse takes such a spectrum and returns the packed frame unscaled:
// forward then inverse gives 2N times the frame.
namespace vdsp {

struct Complex {
    float real;
    float imag;
};

struct SplitComplex {
    float* realp;
    float* imagp;
};

struct FftSetupData;
using FFTSetup = FftSetupData*;

inline constexpr int kFFTDirectionForward = 1;
inline constexpr int kFFTDirectionInverse = -1;
inline constexpr int kFFTRadix2 = 0;

// Plans every length 2^1 .. 2^log2n and the scratch they run in. Allocates and
// takes the planner lock: never call it on the audio thread. Returns null for
// log2n outside 1 .. 30 or a radix other than 2.
FFTSetup create_fftsetup(Length log2n, int radix);
void destroy_fftsetup(FFTSetup setup);

// In-place packed real FFT of 2^log2n points (direction +1 forward, -1
// inverse). Allocates nothing and takes no lock; a setup serves one thread at
// a time because it owns the scratch. A length the setup was not made for
// leaves the arrays untouched.
void fft_zrip(FFTSetup setup, const SplitComplex& c, Stride stride, Length log2n, int direction);

// The inverse fft_zrip of a packed spectrum whose imaginary parts (the
// Nyquist bin in imagp[0] too) are all 0, given by its 2^(log2n - 1) real
// parts: the 2^log2n floats ztoc would unpack from the result, each
// multiplied by scale, bit for bit those of fft_zrip, ztoc and a scaling.
void fft_zrip_inverse_of_real(FFTSetup setup, const float* realp, float* x, Length log2n, float scale);

// The same transforms for a real frame held as plain floats, as ctoz (stride
// 2) and ztoc would pack and unpack it, without those passes. Forward: the
// 2^log2n floats of x into the spectrum c, as ctoz then fft_zrip forward give
// it. Inverse: the spectrum c into 2^log2n floats of x, each multiplied by
// scale (1 for the plain fft_zrip result); c is left as it was. Both run as
// complex transforms of half the length (RealFftTwiddle.h), so they agree
// with ctoz, fft_zrip and ztoc within rounding, not bit for bit.
void fft_zrip_real_forward(FFTSetup setup, const float* x, const SplitComplex& c, Length log2n);
// The forward transform of x[i] window[i]; a null window reads x as it is.
void fft_zrip_real_forward(FFTSetup setup, const float* x, const float* window, const SplitComplex& c, Length log2n);
void fft_zrip_real_inverse(FFTSetup setup, const SplitComplex& c, float* x, Length log2n, float scale);
// fft_zrip_real_inverse for several spectra that agree in every bin from own
// on (0 < own <= 2^(log2n - 2)): the first call works out what those bins
// give the inverse, once, into kept (2^log2n floats); the second transforms
// one spectrum from kept and the spectrum's own bins, with the floats
// fft_zrip_real_inverse gives it.
void fft_zrip_real_inverse_shared_part(FFTSetup setup, const SplitComplex& c, float* kept, Length log2n, Length own);
void fft_zrip_real_inverse_sharing(FFTSetup setup, const SplitComplex& c, const float* kept, float* x, Length log2n,
                                   float scale, Length own);

// The circular autocorrelation of the real frame x[i] window[i] (a null
// window reads x as it is), 2^log2n floats, without the spectra in between:
// the forward transform as fft_zrip_real_forward gives it, each packed bin's
// power 2 m^2 from its rounded magnitude m = 0.5 |bin| (the Nyquist bin's
// folded into bin 0), and the fft_zrip_inverse_of_real of those powers, its
// first min(count, 2^log2n) floats each multiplied by scale into out. The
// same floats as those three passes, and the same for every instruction set.
void fft_zrip_real_autocorrelation(FFTSetup setup, const float* x, const float* window, float* out, Length log2n,
                                   float scale, Length count);

// FFT convolution without the packed spectra in between; like the calls
// above, these allocate nothing and take no lock. The half-length transform
// of the 2^log2n floats of x into z (not overlapping x), 2^(log2n - 1)
// interleaved complex values: fft_zrip_real_forward before its packing pass.
void fft_zrip_real_forward_half(FFTSetup setup, const float* x, float* z, Length log2n);
// x = the real inverse (scale 1) of the sum over q < count of the packed
// spectra of the frames behind z[q] (as fft_zrip_real_forward_half leaves
// them) times the packed spectra (hRe[q], hIm[q]): the floats of packing each
// z[q], packed_mul_sum (PackedBins.h) and fft_zrip_real_inverse, bit for bit.
void fft_zrip_real_filter(FFTSetup setup, const float* const* z, const float* const* hRe, const float* const* hIm,
                          int count, float* x, Length log2n);
// The same for one frame, in place: x = inverse(forward(x) h).
void fft_zrip_real_convolve(FFTSetup setup, float* x, const float* hRe, const float* hIm, Length log2n);

// Interleaved to split: z.realp[i] = c[i].real, z.imagp[i] = c[i].imag.
// strideC counts floats (2 for contiguous pairs), strideZ elements.
void ctoz(const Complex* c, Stride strideC, const SplitComplex& z, Stride strideZ, Length n);
// Split to interleaved, the reverse of ctoz.
void ztoc(const SplitComplex& z, Stride strideZ, Complex* c, Stride strideC, Length n);
// c = sqrt(re^2 + im^2)
void zvabs(const SplitComplex& a, Stride strideA, float* c, Stride strideC, Length n);
// c = atan2(im, re)
void zvphas(const SplitComplex& a, Stride strideA, float* c, Stride strideC, Length n);
// Interleaved (magnitude, angle) pairs to (m cos, m sin) pairs; strides count
// floats. May run in place.
void rect(const float* a, Stride strideA, float* c, Stride strideC, Length n);

} // namespace vdsp
