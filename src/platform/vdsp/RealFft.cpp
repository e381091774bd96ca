/*
 * Runs real FFTs, and filtering through them, on FFTW's single-precision plans held in a setup
 * object. A setup is created once for a largest size, used for that size or smaller ones, then
 * destroyed. Split and strided frames go through FFTW's real transforms, while contiguous frames
 * mostly go through complex transforms of half the length, with twiddle passes converting the
 * spectrum after a forward transform or before an inverse. The transforms work in scratch buffers
 * inside the setup, so two calls on the same setup must not overlap in time. At the end are
 * stand-alone helpers for split, interleaved and polar data, which need no setup.
 */
#include "platform/vdsp/RealFft.h"

#include "platform/vdsp/RealFftTwiddle.h"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

namespace vdsp {

// Owns the plans and the buffers they were planned on. The sizes share the same buffers, a smaller
// transform using only their front, so whatever one call leaves there is lost at the next.
struct FftSetupData {
    Length maxLog2n = 0;
    float* frame = nullptr;             // 2^maxLog2n reals
    fftwf_complex* spectrum = nullptr;  // 2^(maxLog2n - 1) + 1 bins
    // Entry 0 stays null here and in the other plan vectors, as planning starts at log2n = 1.
    std::vector<fftwf_plan> forward;    // indexed by log2n
    std::vector<fftwf_plan> inverse;
    // The real frames' transforms as complex ones of half the length
    // (RealFftTwiddle.h): FFTW's complex transforms run in wider registers
    // than its real ones. halfIn to halfOut, 2^(maxLog2n - 1) values each.
    fftwf_complex* halfIn = nullptr;
    fftwf_complex* halfOut = nullptr;
    std::vector<fftwf_plan> halfForward; // indexed by log2n
    std::vector<fftwf_plan> halfInverse;
    // Per log2n, its twiddles: 2^(log2n - 2) + 1 cosines, then as many sines.
    std::vector<std::vector<float>> twiddles;
};

namespace {

// The FFTW planner keeps global state; only execution is thread-safe.
std::mutex& plannerLock()
{
    // A function-local static is initialised once, even when several threads make the first call
    // together.
    static std::mutex lock;
    return lock;
}

// Both callers hold plannerLock() already, and the mutex is not recursive, so this must not lock
// it again. It also accepts a half-built setup: unmade plans are null and skipped, and fftwf_free
// takes null.
void release(FftSetupData* s)
{
    for (fftwf_plan p : s->forward)
        if (p)
            fftwf_destroy_plan(p);
    for (fftwf_plan p : s->inverse)
        if (p)
            fftwf_destroy_plan(p);
    for (fftwf_plan p : s->halfForward)
        if (p)
            fftwf_destroy_plan(p);
    for (fftwf_plan p : s->halfInverse)
        if (p)
            fftwf_destroy_plan(p);
    fftwf_free(s->frame);
    fftwf_free(s->spectrum);
    fftwf_free(s->halfIn);
    fftwf_free(s->halfOut);
    delete s;
}

// Split pairs to interleaved floats and back; unit strides get plain loops
// the compiler can vectorise.
void interleave(const SplitComplex& c, Stride stride, float* x, Stride pairs)
{
    if (stride == 1) {
        const float* re = c.realp;
        const float* im = c.imagp;
        for (Stride m = 0; m < pairs; ++m) {
            x[2 * m] = re[m];
            x[2 * m + 1] = im[m];
        }
        return;
    }
    for (Stride m = 0; m < pairs; ++m) {
        x[2 * m] = c.realp[m * stride];
        x[2 * m + 1] = c.imagp[m * stride];
    }
}

void deinterleave(const float* x, const SplitComplex& c, Stride stride, Stride pairs)
{
    if (stride == 1) {
        float* re = c.realp;
        float* im = c.imagp;
        for (Stride m = 0; m < pairs; ++m) {
            re[m] = x[2 * m];
            im[m] = x[2 * m + 1];
        }
        return;
    }
    for (Stride m = 0; m < pairs; ++m) {
        c.realp[m * stride] = x[2 * m];
        c.imagp[m * stride] = x[2 * m + 1];
    }
}

// Whether a plan made for b may run on a instead: FFTW's vector codelets
// need the arrays they were planned for aligned alike.
bool sameAlignment(const float* a, const float* b)
{
    // The cast only satisfies FFTW's signature: the address is examined, not the data.
    return fftwf_alignment_of(const_cast<float*>(a)) == fftwf_alignment_of(const_cast<float*>(b));
}

// The half-length forward transform of the 2^log2n floats of x (each
// multiplied by window if there is one) into halfOut.
void halfForward(FftSetupData* setup, const float* x, const float* window, Length log2n)
{
    // m counts complex values, each made of two neighbouring samples: for log2n = 3 the 8 floats
    // are read as 4 complex numbers.
    const long m = long{1} << (log2n - 1);
    float* frame = &setup->halfIn[0][0];
    if (window == nullptr && sameAlignment(x, frame)) {
        // The plan runs on the caller's frame as it is (the transform
        // leaves its input as it was).
        fftwf_execute_dft(setup->halfForward[log2n], reinterpret_cast<fftwf_complex*>(const_cast<float*>(x)),
                          setup->halfOut);
    } else {
        if (window != nullptr) {
            for (long i = 0; i < 2 * m; ++i)
                frame[i] = x[i] * window[i];
        } else {
            // The copy gives the plan the alignment it was made for when x has a different one.
            std::copy_n(x, 2 * m, frame);
        }
        fftwf_execute(setup->halfForward[log2n]);
    }
}

// The forward result in the fft_zrip packing, unit strides.
void packForward(const FftSetupData* setup, const SplitComplex& c, Stride half)
{
    const float* b = &setup->spectrum[0][0];
    float* re = c.realp;
    float* im = c.imagp;
    for (Stride k = 0; k < half; ++k) {
        re[k] = 2.0f * b[2 * k];
        im[k] = 2.0f * b[2 * k + 1];
    }
    // Must follow the loop, which has just put bin 0's zero imaginary part in im[0]; that slot
    // carries the Nyquist value instead. The frame 1, 2, 3, 4 has DC 10 and Nyquist -2, so re[0]
    // becomes 20 and im[0] becomes -4.
    im[0] = 2.0f * setup->spectrum[half][0];
}

// The half-length inverse of halfIn into the 2^log2n floats of x, each
// multiplied by scale.
void halfInverseInto(FftSetupData* setup, float* x, Length log2n, float scale)
{
    const long m = long{1} << (log2n - 1);
    if (sameAlignment(x, &setup->halfOut[0][0])) {
        // Straight into the caller's frame, scaled there if it must be.
        fftwf_execute_dft(setup->halfInverse[log2n], setup->halfIn, reinterpret_cast<fftwf_complex*>(x));
        // FFTW's inverse is unnormalised, so the caller's scale is the only one applied here; a
        // scale of 1 saves a pass over the frame.
        if (scale != 1.0f)
            for (long i = 0; i < 2 * m; ++i)
                x[i] *= scale;
        return;
    }
    // With a different alignment the plan runs on its own buffers, and the scaling is folded into
    // the copy out.
    fftwf_execute(setup->halfInverse[log2n]);
    const float* frame = &setup->halfOut[0][0];
    for (long i = 0; i < 2 * m; ++i)
        x[i] = frame[i] * scale;
}

} // namespace

FFTSetup create_fftsetup(Length log2n, int radix)
{
    // The upper limit keeps 1 << l in the planning loop within a 32-bit int.
    if (radix != kFFTRadix2 || log2n < 1 || log2n > 30)
        return nullptr;
    // Held until return, so it covers the planning as well as the release of a setup that failed.
    const std::lock_guard<std::mutex> guard(plannerLock());
    auto* s = new FftSetupData;
    s->maxLog2n = log2n;
    const size_t n = size_t{1} << log2n;
    s->frame = fftwf_alloc_real(n);
    s->spectrum = fftwf_alloc_complex(n / 2 + 1);
    s->halfIn = fftwf_alloc_complex(n / 2);
    s->halfOut = fftwf_alloc_complex(n / 2);
    s->forward.assign(log2n + 1, nullptr);
    s->inverse.assign(log2n + 1, nullptr);
    s->halfForward.assign(log2n + 1, nullptr);
    s->halfInverse.assign(log2n + 1, nullptr);
    s->twiddles.resize(log2n + 1);
    bool planned = s->frame != nullptr && s->spectrum != nullptr && s->halfIn != nullptr && s->halfOut != nullptr;
    // Stops at the first size that cannot be planned, and does not start if an allocation failed.
    // FFTW_ESTIMATE plans without touching the arrays, so the sizes can be planned on the same
    // uninitialised buffers.
    for (Length l = 1; planned && l <= log2n; ++l) {
        const int len = 1 << l;
        s->forward[l] = fftwf_plan_dft_r2c_1d(len, s->frame, s->spectrum, FFTW_ESTIMATE);
        // The inverse may destroy its input, so spectrum has to be refilled before each run.
        s->inverse[l] = fftwf_plan_dft_c2r_1d(len, s->spectrum, s->frame, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        // Planned without FFTW_DESTROY_INPUT and out of place, so it preserves its input. The
        // forward functions depend on this when they run the plan on a caller's const samples.
        s->halfForward[l] = fftwf_plan_dft_1d(len / 2, s->halfIn, s->halfOut, FFTW_FORWARD, FFTW_ESTIMATE);
        s->halfInverse[l] =
            fftwf_plan_dft_1d(len / 2, s->halfIn, s->halfOut, FFTW_BACKWARD, FFTW_ESTIMATE | FFTW_DESTROY_INPUT);
        planned = s->forward[l] != nullptr && s->inverse[l] != nullptr && s->halfForward[l] != nullptr &&
                  s->halfInverse[l] != nullptr;
        const long m = len / 2;
        std::vector<float>& table = s->twiddles[l];
        // Cosines and sines lie in one block, m / 2 + 1 of each. For l = 3, m is 4, giving 6
        // floats with the sines starting at index 3; the transforms find them with the same
        // offset.
        table.assign(static_cast<size_t>(2 * (m / 2 + 1)), 0.0f);
        twiddle::fillTable(m, table.data(), table.data() + m / 2 + 1);
    }
    if (!planned) {
        release(s);
        return nullptr;
    }
    return s;
}

void destroy_fftsetup(FFTSetup setup)
{
    if (setup == nullptr)
        return;
    const std::lock_guard<std::mutex> guard(plannerLock());
    release(setup);
}

// The forward result is twice FFTW's, and the inverse applies no scale, so a round trip multiplies
// the data by 2 * 2^log2n: 8 for a frame of 4. An invalid setup or size, or an unknown direction,
// leaves c unchanged.
void fft_zrip(FFTSetup setup, const SplitComplex& c, Stride stride, Length log2n, int direction)
{
    if (setup == nullptr || log2n < 1 || log2n > setup->maxLog2n)
        return;
    const Stride half = Stride{1} << (log2n - 1);
    float* x = setup->frame;
    fftwf_complex* bins = setup->spectrum;
    if (direction == kFFTDirectionForward) {
        interleave(c, stride, x, half);
        fftwf_execute(setup->forward[log2n]);
        if (stride == 1) {
            packForward(setup, c, half);
        } else {
            // Starts at 1 because bin 0 shares its slot with the Nyquist bin and is packed
            // separately below.
            for (Stride k = 1; k < half; ++k) {
                c.realp[k * stride] = 2.0f * bins[k][0];
                c.imagp[k * stride] = 2.0f * bins[k][1];
            }
            c.realp[0] = 2.0f * bins[0][0];
            c.imagp[0] = 2.0f * bins[half][0];
        }
    } else if (direction == kFFTDirectionInverse) {
        const float nyquist = c.imagp[0];
        interleave(c, stride, &bins[0][0], half);
        // interleave has put the packed Nyquist value in bin 0's imaginary part. It belongs in bin
        // half, and both of these bins must be purely real for a real frame.
        bins[0][1] = 0.0f;
        bins[half][0] = nyquist;
        bins[half][1] = 0.0f;
        fftwf_execute(setup->inverse[log2n]);
        deinterleave(x, c, stride, half);
    }
}

// Gives what fft_zrip's inverse would with imagp all zero, which also means a zero Nyquist bin,
// times scale. With no imaginary parts the frame is symmetric: x[i] equals x[n - i] for n =
// 2^log2n.
void fft_zrip_inverse_of_real(FFTSetup setup, const float* realp, float* x, Length log2n, float scale)
{
    if (setup == nullptr || log2n < 1 || log2n > setup->maxLog2n)
        return;
    const Stride half = Stride{1} << (log2n - 1);
    // The bins fft_zrip's inverse hands the plan, without the split arrays
    // on either side.
    fftwf_complex* bins = setup->spectrum;
    for (Stride m = 0; m < half; ++m) {
        bins[m][0] = realp[m];
        bins[m][1] = 0.0f;
    }
    bins[half][0] = 0.0f;
    bins[half][1] = 0.0f;
    fftwf_execute(setup->inverse[log2n]);
    const float* frame = setup->frame;
    for (Stride i = 0; i < 2 * half; ++i)
        x[i] = frame[i] * scale;
}

void fft_zrip_real_forward(FFTSetup setup, const float* x, const SplitComplex& c, Length log2n)
{
    fft_zrip_real_forward(setup, x, nullptr, c, log2n);
}

void fft_zrip_real_forward(FFTSetup setup, const float* x, const float* window, const SplitComplex& c, Length log2n)
{
    if (setup == nullptr || log2n < 1 || log2n > setup->maxLog2n)
        return;
    const long m = long{1} << (log2n - 1);
    // x is read completely before the twiddle pass writes c.
    halfForward(setup, x, window, log2n);
    const float* table = setup->twiddles[log2n].data();
    twiddle::forward(&setup->halfOut[0][0], table, table + m / 2 + 1, c.realp, c.imagp, m);
}

// The inverse transform of a power spectrum is the circular autocorrelation, so lags wrap around
// unless the windowed frame ends in enough zeros.
void fft_zrip_real_autocorrelation(FFTSetup setup, const float* x, const float* window, float* out, Length log2n,
                                   float scale, Length count)
{
    if (setup == nullptr || log2n < 1 || log2n > setup->maxLog2n)
        return;
    const long m = long{1} << (log2n - 1);
    halfForward(setup, x, window, log2n);
    // The powers go straight into the real inverse's input.
    const float* table = setup->twiddles[log2n].data();
    twiddle::forwardPowers(&setup->halfOut[0][0], table, table + m / 2 + 1, &setup->spectrum[0][0], m);
    fftwf_execute(setup->inverse[log2n]);
    // At most one frame is written: with log2n = 9 and count 1000, out gets 512 values and the
    // rest stays as it was.
    const long written = std::min(static_cast<long>(count), 2 * m);
    const float* result = setup->frame;
    for (long i = 0; i < written; ++i)
        out[i] = result[i] * scale;
}

void fft_zrip_real_inverse(FFTSetup setup, const SplitComplex& c, float* x, Length log2n, float scale)
{
    if (setup == nullptr || log2n < 1 || log2n > setup->maxLog2n)
        return;
    const long m = long{1} << (log2n - 1);
    const float* table = setup->twiddles[log2n].data();
    // Refills halfIn on each call, since the inverse plan may have destroyed it.
    twiddle::inverse(c.realp, c.imagp, table, table + m / 2 + 1, &setup->halfIn[0][0], m);
    halfInverseInto(setup, x, log2n, scale);
}

// Prepares the pairs from own up to the middle once, for several calls of
// fft_zrip_real_inverse_sharing whose spectra agree there. Those calls must pass the same log2n
// and own. kept is indexed like the full half-length spectrum, so its first 2 * first floats are
// not filled by the range asked for here.
void fft_zrip_real_inverse_shared_part(FFTSetup setup, const SplitComplex& c, float* kept, Length log2n, Length own)
{
    if (setup == nullptr || log2n < 2 || log2n > setup->maxLog2n)
        return;
    const long m = long{1} << (log2n - 1);
    // At least 1, because bin 0 is not part of a pair, and at most m / 2, so the middle bin is
    // always shared. The check for log2n >= 2 keeps m / 2 at 1 or more, as clamp needs ordered
    // bounds.
    const long first = std::clamp(static_cast<long>(own), long{1}, m / 2);
    const float* table = setup->twiddles[log2n].data();
    twiddle::inversePairs(c.realp, c.imagp, table, table + m / 2 + 1, kept, m, first, m / 2);
}

void fft_zrip_real_inverse_sharing(FFTSetup setup, const SplitComplex& c, const float* kept, float* x, Length log2n,
                                   float scale, Length own)
{
    if (setup == nullptr || log2n < 2 || log2n > setup->maxLog2n)
        return;
    const long m = long{1} << (log2n - 1);
    // Must match the clamp in the shared part. With log2n = 4 and own = 3, m is 8 and first is 3:
    // bins 3 to 5 are copied from kept, bin 0 is set directly, and pairs 1 and 2 are computed from
    // c with their mirrors 7 and 6.
    const long first = std::clamp(static_cast<long>(own), long{1}, m / 2);
    const float* table = setup->twiddles[log2n].data();
    float* z = &setup->halfIn[0][0];
    // The plan may have used its input as scratch: the shared pairs (bins
    // first .. M - first) come back from kept every time.
    std::copy(kept + 2 * first, kept + 2 * (m - first + 1), z + 2 * first);
    // Bin 0 combines the packed DC and Nyquist values into the sums over even and odd samples. For
    // 1, 2, 3, 4, packed as 20 and -4, this gives 16 and 24, four times the sums 4 and 6.
    z[0] = c.realp[0] + c.imagp[0];
    z[1] = c.realp[0] - c.imagp[0];
    twiddle::inversePairs(c.realp, c.imagp, table, table + m / 2 + 1, z, m, 1, first - 1);
    halfInverseInto(setup, x, log2n, scale);
}

// Leaves the half-length spectrum in z without a twiddle pass, in the form fft_zrip_real_filter
// reads. z needs room for 2^log2n floats and must not overlap x, because the plan was made for
// separate arrays.
void fft_zrip_real_forward_half(FFTSetup setup, const float* x, float* z, Length log2n)
{
    if (setup == nullptr || log2n < 1 || log2n > setup->maxLog2n)
        return;
    const long m = long{1} << (log2n - 1);
    const fftwf_plan plan = setup->halfForward[log2n];
    float* scratchIn = &setup->halfIn[0][0];
    float* scratchOut = &setup->halfOut[0][0];
    // Input and output are tested separately, so only the misaligned side pays for a copy. When z
    // is halfOut itself the test holds and no copy is made.
    const bool inPlace = sameAlignment(x, scratchIn);
    const bool outPlace = sameAlignment(z, scratchOut);
    if (!inPlace)
        std::copy_n(x, 2 * m, scratchIn);
    fftwf_execute_dft(plan, reinterpret_cast<fftwf_complex*>(inPlace ? const_cast<float*>(x) : scratchIn),
                      reinterpret_cast<fftwf_complex*>(outPlace ? z : scratchOut));
    if (!outPlace)
        std::copy_n(scratchOut, 2 * m, z);
}

// Combines count spectra from fft_zrip_real_forward_half with their responses, then runs one
// inverse for them all. No scale is applied after that inverse. A count below 1 leaves x
// untouched.
void fft_zrip_real_filter(FFTSetup setup, const float* const* z, const float* const* hRe, const float* const* hIm,
                          int count, float* x, Length log2n)
{
    if (setup == nullptr || log2n < 1 || log2n > setup->maxLog2n || count < 1)
        return;
    const long m = long{1} << (log2n - 1);
    const float* table = setup->twiddles[log2n].data();
    twiddle::filter(z, hRe, hIm, count, table, table + m / 2 + 1, &setup->halfIn[0][0], m);
    if (sameAlignment(x, &setup->halfOut[0][0])) {
        fftwf_execute_dft(setup->halfInverse[log2n], setup->halfIn, reinterpret_cast<fftwf_complex*>(x));
        return;
    }
    fftwf_execute(setup->halfInverse[log2n]);
    std::copy_n(&setup->halfOut[0][0], 2 * m, x);
}

// Filters the frame in place with a single response, so x holds the input on entry and the result
// on return.
void fft_zrip_real_convolve(FFTSetup setup, float* x, const float* hRe, const float* hIm, Length log2n)
{
    if (setup == nullptr || log2n < 1 || log2n > setup->maxLog2n)
        return;
    // The spectrum in halfOut, which the filter pass reads before the inverse
    // transform overwrites it (or writes x).
    fft_zrip_real_forward_half(setup, x, &setup->halfOut[0][0], log2n);
    const float* z = &setup->halfOut[0][0];
    fft_zrip_real_filter(setup, &z, &hRe, &hIm, 1, x, log2n);
}

void ctoz(const Complex* c, Stride strideC, const SplitComplex& z, Stride strideZ, Length n)
{
    const float* f = reinterpret_cast<const float*>(c);
    // strideC counts floats, not Complex values, so adjacent pairs have stride 2; a stride of 4
    // takes every second pair. n counts pairs.
    if (strideC == 2 && strideZ == 1) {
        deinterleave(f, z, 1, static_cast<Stride>(n));
        return;
    }
    for (Stride i = 0; i < static_cast<Stride>(n); ++i) {
        z.realp[i * strideZ] = f[i * strideC];
        z.imagp[i * strideZ] = f[i * strideC + 1];
    }
}

void ztoc(const SplitComplex& z, Stride strideZ, Complex* c, Stride strideC, Length n)
{
    float* f = reinterpret_cast<float*>(c);
    // The same float-based stride as in ctoz, in the opposite direction.
    if (strideC == 2 && strideZ == 1) {
        interleave(z, 1, f, static_cast<Stride>(n));
        return;
    }
    for (Stride i = 0; i < static_cast<Stride>(n); ++i) {
        f[i * strideC] = z.realp[i * strideZ];
        f[i * strideC + 1] = z.imagp[i * strideZ];
    }
}

// Treats each element as an ordinary complex value, so 3 and 4 give 5. In a packed spectrum
// element 0 mixes DC and Nyquist, and callers have to handle it themselves.
void zvabs(const SplitComplex& a, Stride strideA, float* c, Stride strideC, Length n)
{
    for (Stride i = 0; i < static_cast<Stride>(n); ++i) {
        const float re = a.realp[i * strideA];
        const float im = a.imagp[i * strideA];
        c[i * strideC] = std::sqrt(re * re + im * im);
    }
}

// Angles are in radians from -pi to pi, and a zero element gives 0. Element 0 of a packed spectrum
// has no meaningful phase here either.
void zvphas(const SplitComplex& a, Stride strideA, float* c, Stride strideC, Length n)
{
    for (Stride i = 0; i < static_cast<Stride>(n); ++i)
        c[i * strideC] = std::atan2(a.imagp[i * strideA], a.realp[i * strideA]);
}

// Turns interleaved magnitude and angle pairs into real and imaginary ones. Strides count floats,
// so adjacent pairs use 2.
void rect(const float* a, Stride strideA, float* c, Stride strideC, Length n)
{
    for (Stride i = 0; i < static_cast<Stride>(n); ++i) {
        // Both values are read before either is written, so c may be a itself when the strides are
        // equal.
        const float magnitude = a[i * strideA];
        const float angle = a[i * strideA + 1];
        c[i * strideC] = magnitude * std::cos(angle);
        c[i * strideC + 1] = magnitude * std::sin(angle);
    }
}

} // namespace vdsp
