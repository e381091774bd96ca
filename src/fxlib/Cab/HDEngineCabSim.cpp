/*
 * Turns a mono input into the sound of one microphone in front of one cabinet by convolving it
 * with stored responses, crossfading them by position and equalising the result for distance. Row,
 * microphone type or rate changes go through setType, which picks tables, fits them to the host
 * rate and hands the convolvers a new set of responses when something differs from the last load.
 * Each audio block then runs in three steps: startBlock chooses which responses are needed, the
 * convolver computes them, and endBlock mixes, scales and equalises. The gliding position_ ties
 * the steps together: startBlock only looks ahead at it, and endBlock moves it on.
 */
#include "Cab/HDEngineCabSim.h"

#include "Cab/CabSection.h"
#include "Cab/HDEngineCabSimTables.h"
#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Indexed by microphone type minus 1, then by row 0 to 50; type 0 has no entry, so the type must
// be checked before indexing.
const CabDatabaseRow* const kCenterDatabases[4] = {s_CabCenterDatabase_O_SM57_44, s_CabCenterDatabase_O_MD421_44,
                                                   s_CabCenterDatabase_O_R_121_44, s_CabCenterDatabase_O_C414_44};
const CabDatabaseRow* const kDiffDatabases[4] = {s_CabDiffDatabase_O_SM57_44, s_CabDiffDatabase_O_MD421_44,
                                                 s_CabDiffDatabase_O_R_121_44, s_CabDiffDatabase_O_C414_44};
const CabDatabaseRow* const kDiffCapDatabases[4] = {s_CabDiffCapDatabase_O_SM57_44, s_CabDiffCapDatabase_O_MD421_44,
                                                    s_CabDiffCapDatabase_O_R_121_44, s_CabDiffCapDatabase_O_C414_44};

// setType clamps rows to this, which keeps each lookup by row_ in bounds.
constexpr unsigned kLastRow = 50;
// Applied to the microphone signal in endBlock; the room output does not pass through it.
constexpr float kOutputScale = 0.2f;
// The share of the remaining way covered per sample: after 100 samples about 37 percent of a jump
// is left. It counts samples, so the glide takes less time at higher host rates.
constexpr float kPositionSmoothing = 0.01f;
// Beyond this no host runs; it keeps a nonsense rate from sizing huge responses.
constexpr float kHighestRate = 768000.0f;

// NaN fails the first comparison, so it is refused like zero and negative rates.
bool usableRate(float rate)
{
    return rate > 0.0f && rate <= kHighestRate;
}

// Resamples a table of n samples to m, then keeps at most the buffer's length, scaled.
void loadResampled(Resample& resample, const float* table, int n, int m, float scale, AutoBuffer& coefficients)
{
    std::vector<float> resampled(static_cast<size_t>(m));
    resample.process_endpoint_inclusive(table, resampled.data(), n, m);
    // The buffer is usually longer than the response, and the rest must be silence: at 48 kHz 2229
    // resampled values go into 2304 places, leaving 75 zeros.
    std::fill(coefficients.data, coefficients.data + coefficients.size, 0.0f);
    const int kept = std::min(coefficients.size, m);
    for (int i = 0; i < kept; ++i)
        coefficients.data[i] = resampled[static_cast<size_t>(i)] * scale;
}

void copyTable(const float* table, int n, AutoBuffer& coefficients)
{
    std::fill(coefficients.data, coefficients.data + coefficients.size, 0.0f);
    std::memcpy(coefficients.data, table, sizeof(float) * static_cast<size_t>(std::min(n, coefficients.size)));
}

} // namespace

// 5512.5 is an eighth of 44100, so 44.1 kHz gives 8 steps of 256. At 48 kHz the quotient is 8.71,
// rounded up to 9, hence 2304. Rounding up is what guarantees room for the 2048 table values
// stretched by the same rate ratio.
int HDEngineCabSim::firLengthForRate(float rate)
{
    return 256 * static_cast<int>(std::ceil(static_cast<double>(rate) / 5512.5));
}

HDEngineCabSim::HDEngineCabSim()
{
    for (AutoBuffer* b : {&centerCoef_, &roomCoef_})
        b->resizeTo(kCabCenterLength)[0] = 1.0f;
    for (AutoBuffer* b : {&diffCoef_, &diffCapCoef_})
        b->resizeTo(kCabDiffLength)[0] = 1.0f;
    setFirLength(2048);
    // loaded_ still has rate 0 here, which matches no usable selection, so this first call does
    // load and leaves the convolvers with responses.
    setType(1, 1);
    setPosition(0.0f, 0.0f, 0.0f);
    positionTarget_ = 0.0f;
    position_ = 0.0f;
}

// The placement filters get a quarter of the center length, in the proportion of their tables (512
// to 2048); at 48 kHz that is 576 to 2304. This only sizes the buffers, the values come from
// loadCoefficients.
void HDEngineCabSim::setFirLength(int length)
{
    firLength_ = length;
    quarterLength_ = length / 4;
    centerCoef_.resizeTo(firLength_);
    roomCoef_.resizeTo(firLength_);
    diffCoef_.resizeTo(quarterLength_);
    diffCapCoef_.resizeTo(quarterLength_);
}

void HDEngineCabSim::setType(unsigned row, unsigned micType)
{
    row_ = std::min(row, kLastRow);
    micType_ = micType;
    // Row 0 or type 0 means no cabinet: endBlock then uses the input in place of the convolved
    // placements.
    active_ = row_ != 0 && micType_ != 0;
    // Type 0 leaves the three placement tables as they were, as nothing plays them while active_
    // is false.
    if (micType_ >= 1 && micType_ <= 4) {
        tables_.center = kCenterDatabases[micType_ - 1][row_].response;
        tables_.diff = kDiffDatabases[micType_ - 1][row_].response;
        tables_.diffCap = kDiffCapDatabases[micType_ - 1][row_].response;
    }
    // The room table depends on the row alone, so it is chosen even when the microphone type is 0.
    tables_.room = s_CabRoomDatabase_O_TLM_107_44[row_].response;
    // A row without a room response of its own would hand the room
    // microphone the amp without any cabinet: it hears the row's cabinet as
    // the center placement does (the SM57's when the microphone is off).
    if (tables_.room == HD_BYPASS_Center_44)
        tables_.room = micType_ >= 1 && micType_ <= 4 ? tables_.center : s_CabCenterDatabase_O_SM57_44[row_].response;
    // The choice stays in tables_ and the previous coefficients keep playing; the next call with a
    // usable rate compares against loaded_ and catches up.
    if (!usableRate(hostRate_))
        return;
    // Every host rate gets its own length, so no response is cut short or
    // left at another rate's length.
    setFirLength(firLengthForRate(hostRate_));
    // The same responses at the same rate load to the same coefficients:
    // owners re-send their settings often, and a reload costs FFTs.
    const LoadedResponses loading{tables_, hostRate_, firLength_};
    if (loading == loaded_)
        return;
    loadCoefficients();
    // Recorded only after the load has finished, so a load that throws is tried again.
    loaded_ = loading;
}

// The FFT setup is a raw handle with this object as its one owner, which is why the class cannot
// be copied.
HDEngineCabSim::~HDEngineCabSim()
{
    vdsp::destroy_fftsetup(combineFft_);
}

void HDEngineCabSim::loadCoefficients()
{
    if (hostRate_ == responseRate_) {
        scale_ = 1.0f;
        copyTable(tables_.center, kCabCenterLength, centerCoef_);
        copyTable(tables_.room, kCabRoomLength, roomCoef_);
        copyTable(tables_.diff, kCabDiffLength, diffCoef_);
        copyTable(tables_.diffCap, kCabDiffLength, diffCapCoef_);
    } else {
        // At a higher rate the response has more samples to sum, so each is made smaller to keep
        // the level: at 88.2 kHz there are twice as many, each times 0.5.
        scale_ = responseRate_ / hostRate_;
        const float ratio = hostRate_ / responseRate_;
        // At 48 kHz c is 2229 and d is 557, within the 2304 and 576 that setFirLength gave the
        // buffers.
        const int c = static_cast<int>(std::round(2048.0f * ratio));
        const int d = static_cast<int>(std::round(512.0f * ratio));
        loadResampled(resamplers_[0], tables_.center, kCabCenterLength, c, scale_, centerCoef_);
        loadResampled(resamplers_[1], tables_.room, kCabRoomLength, c, scale_, roomCoef_);
        loadResampled(resamplers_[2], tables_.diff, kCabDiffLength, d, scale_, diffCoef_);
        loadResampled(resamplers_[3], tables_.diffCap, kCabDiffLength, d, scale_, diffCapCoef_);
    }
    loadConvolvers();
}

void HDEngineCabSim::loadConvolvers()
{
    // The placement filters act on the center signal; convolution being
    // associative, they run as the center response convolved with each of
    // them, all four responses on the input. So one set of input spectra
    // serves every response, and a response nobody hears is not computed.
    const int length = firLength_ + quarterLength_ - 1;
    // Brings the center and room responses to the length of the combined ones, so all five handed
    // to the convolver are equally long.
    auto padded = [length](const AutoBuffer& b) {
        std::vector<float> v(static_cast<size_t>(length), 0.0f);
        std::copy(b.data, b.data + std::min(b.size, length), v.begin());
        return v;
    };
    // The center response convolved with a placement filter, through the FFT.
    int log2n = 1;
    // The transform must hold the whole linear convolution, or its end would wrap round onto its
    // start. At 44.1 kHz the length is 2048 + 512 - 1 = 2559, so log2n becomes 12 for 4096 points.
    while ((1 << log2n) < length)
        ++log2n;
    // A setup also serves transforms smaller than the one it was made for, so it is replaced only
    // when a longer one is needed.
    if (log2n > combineFftLog2_) {
        vdsp::destroy_fftsetup(combineFft_);
        combineFft_ = vdsp::create_fftsetup(static_cast<vdsp::Length>(log2n), vdsp::kFFTRadix2);
        combineFftLog2_ = log2n;
    }
    const size_t half = size_t{1} << (log2n - 1);
    // The in-place real transform takes its input split, even samples in the real half and odd
    // ones in the imaginary half, and gives its result back the same way.
    auto spectrum = [&](const AutoBuffer& b, std::vector<float>& re, std::vector<float>& im) {
        re.assign(half, 0.0f);
        im.assign(half, 0.0f);
        for (int i = 0; i < b.size; ++i)
            (i % 2 == 0 ? re : im)[static_cast<size_t>(i / 2)] = b.data[i];
        vdsp::fft_zrip(combineFft_, vdsp::SplitComplex{re.data(), im.data()}, 1, static_cast<vdsp::Length>(log2n),
                       vdsp::kFFTDirectionForward);
    };
    std::vector<float> centerRe, centerIm;
    spectrum(centerCoef_, centerRe, centerIm);
    auto combined = [&](const AutoBuffer& placement) {
        std::vector<float> re, im;
        spectrum(placement, re, im);
        // Bin 0 packs the real DC and Nyquist values.
        re[0] *= centerRe[0];
        im[0] *= centerIm[0];
        for (size_t k = 1; k < half; ++k) {
            // Held in r because the next line still needs the old real part.
            const float r = re[k] * centerRe[k] - im[k] * centerIm[k];
            im[k] = re[k] * centerIm[k] + im[k] * centerRe[k];
            re[k] = r;
        }
        vdsp::fft_zrip(combineFft_, vdsp::SplitComplex{re.data(), im.data()}, 1, static_cast<vdsp::Length>(log2n),
                       vdsp::kFFTDirectionInverse);
        // Forward twice and back give 4N times the convolution.
        const float scale = 1.0f / (4.0f * static_cast<float>(2 * half));
        std::vector<float> out(static_cast<size_t>(length));
        for (int i = 0; i < length; ++i)
            out[static_cast<size_t>(i)] = (i % 2 == 0 ? re : im)[static_cast<size_t>(i / 2)] * scale;
        return out;
    };
    const auto center = padded(centerCoef_);
    const auto room = padded(roomCoef_);
    const auto far = combined(diffCoef_);
    const auto cap = combined(diffCapCoef_);
    const std::vector<float> mix(static_cast<size_t>(length), 0.0f);
    // The order fixes the slot numbers used by startBlock: 0 center, 1 far, 2 cap, 3 room, and 4
    // the mix, which is kMixResponse.
    microphone_.setResponses({center, far, cap, room, mix});
    // The mix slot now holds only zeros, so startBlock must combine it again before it is played,
    // even if the weights are unchanged.
    mixValid_ = false;
    room_.setResponse(std::span<const float>(roomCoef_.data, static_cast<size_t>(roomCoef_.size)));
}

// The first argument of each band grows in proportion to d and the others stay fixed: at 0.5 the
// six are -2, -0.5, 1, -1.5, 1 and -4, and at 0 all are zero. The design depends on hostRate_, so
// setSampleRate repeats it.
void HDEngineCabSim::designEqualiser(float d)
{
    equaliser_[0].setLS(-4.0f * d, 350.0f, 3.0f, hostRate_);
    equaliser_[1].setHS(-d, 4500.0f, 2.5f, hostRate_);
    equaliser_[2].setPK(2.0f * d, 500.0f, 1.0f, hostRate_);
    equaliser_[3].setPK(-3.0f * d, 1000.0f, 1.2f, hostRate_);
    equaliser_[4].setPK(2.0f * d, 2200.0f, 1.2f, hostRate_);
    equaliser_[5].setHS(-8.0f * d, 12000.0f, 4.5f, hostRate_);
}

void HDEngineCabSim::setPosition(float position, float, float distance)
{
    // Both are 0 to 1. Far outside, the crossfade's weights overflow while
    // the glide is still on its way back, and the equaliser's gains with them.
    position = boundedUnit(position);
    distance = boundedUnit(distance);
    lastPosition_ = position;
    lastDistance_ = distance;
    // Only the target moves here; position_ follows sample by sample while blocks run, whereas the
    // equaliser takes the new distance at once.
    positionTarget_ = position;
    designEqualiser(distance);
}

void HDEngineCabSim::reserveBlock(int samples)
{
    for (AutoBuffer* b : {&centerOut_, &diffOut_, &diffCapOut_})
        b->reserve(samples);
}

void HDEngineCabSim::setSampleRate(float rate)
{
    // Must come first, since both the equaliser design and setType read hostRate_.
    hostRate_ = rate;
    positionTarget_ = lastPosition_;
    designEqualiser(lastDistance_);
    setType(row_, micType_);
}

// These rows crossfade straight from center at 0 to far at 1 and never use the cap response.
// Position 0.25 gives them 0.75 center and 0.25 far, where other rows get half cap and half
// center.
bool HDEngineCabSim::twoWayRow() const
{
    return row_ == 18 || row_ == 44 || row_ == 46 || row_ == 47 || row_ == 50;
}

const char* HDEngineCabSim::getName() const
{
    if (micType_ < 1 || micType_ > 4)
        return "No HDEngineCab Data";
    return kCenterDatabases[micType_ - 1][row_].name;
}

void HDEngineCabSim::reset()
{
    microphone_.reset();
    room_.reset();
    for (AutoBuffer* b : {&centerOut_, &diffOut_, &diffCapOut_})
        if (b->size > 0)
            std::fill(b->data, b->data + b->size, 0.0f);
    // The equaliser's memory is part of the tail too.
    for (auto& section : equaliser_)
        section.clearHistory();
    // The position glide keeps its place, unless an infinite position left it
    // where no glide can come back from.
    if (!std::isfinite(position_))
        position_ = std::isfinite(positionTarget_) ? positionTarget_ : 0.0f;
}

// This convolver has its own history, fed only by calls made here, not by the microphone pass.
void HDEngineCabSim::vDSP_RoomProcess(float* in, float* out, unsigned n)
{
    room_.process(in, out, static_cast<int>(n));
}

// Runs the glide ahead without storing it and reports the range it covers, including the starting
// value. The step must stay identical to the one in endBlock, or startBlock could drop a response
// that the crossfade still uses.
float HDEngineCabSim::positionAfter(unsigned n, float& lowest, float& highest) const
{
    float p = position_;
    lowest = highest = p;
    // Settled means that a step no longer changes the float, not that the target is reached:
    // gliding up to 1, p stops roughly three millionths short.
    if (p + (positionTarget_ - p) * kPositionSmoothing == p)
        return p; // settled
    for (unsigned k = 0; k < n; ++k) {
        p += (positionTarget_ - p) * kPositionSmoothing;
        lowest = std::min(lowest, p);
        highest = std::max(highest, p);
    }
    return p;
}

void HDEngineCabSim::vDSP_Silent(float* in, unsigned n)
{
    // Keeps the input history current, so the next audible block continues with the right tail.
    microphone_.skip(in, static_cast<int>(n));
    float lowest = 0.0f, highest = 0.0f;
    position_ = positionAfter(n, lowest, highest);
}

void HDEngineCabSim::vDSP_Process(float* in, float* out, unsigned n)
{
    vDSP_ProcessWithRoom(in, out, nullptr, n);
}

void HDEngineCabSim::vDSP_ProcessWithRoom(float* in, float* out, float* room, unsigned n)
{
    Block block;
    startBlock(out, room, n, block);
    microphone_.process(in, block.outs.data(), static_cast<int>(n));
    endBlock(block, in, out, n);
}

void HDEngineCabSim::processWithRoomPair(HDEngineCabSim& a, float* inA, float* outA, float* roomA, HDEngineCabSim& b,
                                         float* inB, float* outB, float* roomB, unsigned n)
{
    Block blockA, blockB;
    // Both blocks are prepared before the shared convolution and finished after it; each simulator
    // touches only its own state in these halves.
    a.startBlock(outA, roomA, n, blockA);
    b.startBlock(outB, roomB, n, blockB);
    PartitionedConvolver::processPair(a.microphone_, inA, blockA.outs.data(), b.microphone_, inB, blockB.outs.data(),
                                      static_cast<int>(n));
    a.endBlock(blockA, inA, outA, n);
    b.endBlock(blockB, inB, outB, n);
}

void HDEngineCabSim::startBlock(float* out, float* room, unsigned n, Block& block)
{
    const int count = static_cast<int>(n);
    // A null slot tells the convolver not to compute that response. The room has its slot whatever
    // the microphone does.
    block.outs = {nullptr, nullptr, nullptr, room, nullptr};
    if (out == nullptr) {
        block.ending = Ending::PositionOnly;
        return;
    }
    float* center = centerOut_.resizeTo(count);
    float* far = diffOut_.resizeTo(count);
    float* cap = diffCapOut_.resizeTo(count);

    if (active_ && position_ + (positionTarget_ - position_) * kPositionSmoothing == position_) {
        // The position has settled: the crossfade is one steady mix of the
        // responses, so one response, their weighted sum, gives the signal.
        const float p = position_;
        // At p = 0.2 an ordinary row gets cap 0.6 and center 0.4; at p = 0.75 it gets center 0.5
        // and far 0.5. These must match the crossfade formulas in endBlock, or the sound would
        // change when the glide settles.
        float weights[3] = {0.0f, 0.0f, 0.0f}; // center, far, cap
        if (twoWayRow()) {
            weights[0] = 1.0f - p;
            weights[1] = p;
        } else if (p <= 0.5f) {
            weights[2] = 1.0f - 2.0f * p;
            weights[0] = 2.0f * p;
        } else {
            weights[0] = 1.0f - 2.0f * (p - 0.5f);
            weights[1] = 2.0f * (p - 0.5f);
        }
        // Combining is needed only after new responses or a new resting position; otherwise later
        // blocks reuse the mix.
        if (!mixValid_ || !std::equal(weights, weights + 3, mixWeights_)) {
            std::pair<int, float> terms[3];
            int termCount = 0;
            for (int k = 0; k < 3; ++k)
                if (weights[k] != 0.0f)
                    terms[termCount++] = {k, weights[k]};
            microphone_.combine(kMixResponse, std::span<const std::pair<int, float>>(terms, static_cast<size_t>(termCount)));
            std::copy(weights, weights + 3, mixWeights_);
            mixValid_ = true;
        }
        block.outs[kMixResponse] = out;
        block.ending = Ending::Mixed;
        return;
    }

    // A placement whose weight stays 0 over the whole block is not computed:
    // 0 times it is 0 either way.
    float lowest = 0.0f, highest = 0.0f;
    positionAfter(n, lowest, highest);
    const bool twoWay = twoWayRow();
    // The center weight is 0 only at p = 1 for two-way rows, and at p = 0 or p = 1 for the others.
    // Both ends of the range must sit on that value for the center to be left out.
    block.centerHeard = twoWay ? lowest != 1.0f || highest != 1.0f
                               : !(lowest == 0.0f && highest == 0.0f) && !(lowest == 1.0f && highest == 1.0f);
    block.farHeard = twoWay ? highest != 0.0f || lowest != 0.0f : highest > 0.5f;
    block.capHeard = !twoWay && lowest < 0.5f;
    // Without a cabinet these slots stay null, and endBlock fills the buffers from the input.
    if (active_) {
        block.outs[0] = block.centerHeard ? center : nullptr;
        block.outs[1] = block.farHeard ? far : nullptr;
        block.outs[2] = block.capHeard ? cap : nullptr;
    }
    block.ending = Ending::Crossfade;
}

void HDEngineCabSim::endBlock(const Block& block, float* in, float* out, unsigned n)
{
    if (block.ending == Ending::PositionOnly) {
        float lowest = 0.0f, highest = 0.0f;
        position_ = positionAfter(n, lowest, highest);
        return;
    }
    // position_ is left alone, as a settled glide would not move it.
    if (block.ending == Ending::Mixed) {
        for (unsigned k = 0; k < n; ++k)
            out[k] *= kOutputScale;
        for (auto& section : equaliser_)
            runCabSection(section, out, n);
        return;
    }
    float* center = centerOut_.data;
    float* far = diffOut_.data;
    float* cap = diffCapOut_.data;
    if (active_) {
        // The mixing below reads all the buffers it names, and a skipped one still holds old data.
        // Zeros are needed even at weight 0, because 0 times an infinity or NaN is not 0.
        if (!block.centerHeard)
            std::fill(center, center + n, 0.0f);
        if (!block.farHeard)
            std::fill(far, far + n, 0.0f);
        if (!block.capHeard)
            std::fill(cap, cap + n, 0.0f);
    } else {
        // No cabinet: every placement is the input itself.
        for (float* b : {center, far, cap})
            std::memcpy(b, in, sizeof(float) * n);
    }
    const bool twoWay = twoWayRow();

    float p = position_;
    const float target = positionTarget_;
    // Reached only without a cabinet, since startBlock sends a settled active block to the mix.
    if (p + (target - p) * kPositionSmoothing == p) {
        // Settled: the same weights for every sample.
        if (twoWay) {
            for (unsigned k = 0; k < n; ++k)
                out[k] = ((1.0f - p) * center[k] + p * far[k]) * kOutputScale;
        } else if (p <= 0.5f) {
            const float t = 2.0f * p;
            for (unsigned k = 0; k < n; ++k)
                out[k] = ((1.0f - t) * cap[k] + t * center[k]) * kOutputScale;
        } else {
            const float t = 2.0f * (p - 0.5f);
            for (unsigned k = 0; k < n; ++k)
                out[k] = ((1.0f - t) * center[k] + t * far[k]) * kOutputScale;
        }
    } else if (twoWay) {
        for (unsigned k = 0; k < n; ++k) {
            p += (target - p) * kPositionSmoothing;
            out[k] = ((1.0f - p) * center[k] + p * far[k]) * kOutputScale;
        }
    } else {
        for (unsigned k = 0; k < n; ++k) {
            // Stepped before use, in the same order as positionAfter, so the first sample already
            // has the moved position.
            p += (target - p) * kPositionSmoothing;
            float y;
            // Chosen per sample because a glide can cross 0.5 within a block. Both formulas give
            // pure center there, so the crossing makes no jump.
            if (p <= 0.5f) {
                const float t = 2.0f * p;
                y = (1.0f - t) * cap[k] + t * center[k];
            } else {
                const float t = 2.0f * (p - 0.5f);
                y = (1.0f - t) * center[k] + t * far[k];
            }
            out[k] = y * kOutputScale;
        }
    }
    position_ = p;

    // The six bands run in series on the scaled signal, each working in place on the output of the
    // one before.
    for (auto& section : equaliser_)
        runCabSection(section, out, n);
}
