#include "Reverb/FDNverb/FDNverb.h"

#include "Common/IFxCommon.h"
#include "Common/ParamBounds.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kLoopFactor = 1.025f;

// The matrix by columns, so that a loop over rows runs in lanes while every
// row still sums its twelve products in column order.
struct Columns {
    float m[FDNverb::kLines][FDNverb::kLines];
};

const Columns& columns()
{
    static const Columns c = [] {
        Columns t{};
        for (int r = 0; r < FDNverb::kLines; ++r)
            for (int k = 0; k < FDNverb::kLines; ++k)
                t.m[k][r] = FDNverb::kFeedbackMatrix[static_cast<size_t>(r)][static_cast<size_t>(k)];
        return t;
    }();
    return c;
}

} // namespace

FDNverb::FDNverb()
    : rings_(static_cast<size_t>(2 * kLines * kRingLength), 0.0f)
{
    for (int k = 0; k < kLines; ++k) {
        lines_[static_cast<size_t>(k)].length = kLeftLengths[static_cast<size_t>(k)];
        lines_[static_cast<size_t>(kLines + k)].length = kRightLengths[static_cast<size_t>(k)];
    }
    prepare(kInternalRate, DravikLib::kDefaultMaxBlockSize);
    setParameter(3, 1.0f);
    setParameter(4, 1.0f);
    setParameter(5, 0.4f);
}

void FDNverb::setParameter(int index, float value)
{
    // The derived values are held to the documented ranges (decay times up
    // to the longest an owner asks for): a loop gain above 1, or a negative
    // decay time, would make the network grow without bound.
    switch (index) {
    case 0:
        if (std::round(value * 1000.0f) == 0.0f)
            clear();
        break;
    case 2:
        loopGain_ = boundedValue(0.8f + 0.2f * value, 0.8f, 1.0f, 1.0f);
        break;
    case 3:
        t60Dc_ = boundedValue(0.01f + 9.99f * value, 0.01f, 19.99f, 10.0f);
        redesign();
        break;
    case 4:
        t60Hf_ = boundedValue(0.01f + 5.99f * value, 0.01f, 8.995f, 6.0f);
        redesign();
        break;
    case 5:
        crossover_ = boundedValue(50.0f + 15950.0f * value, 50.0f, 16000.0f, 6430.0f);
        redesign();
        break;
    default:
        break;
    }
}

void FDNverb::clear()
{
    std::fill(rings_.begin(), rings_.end(), 0.0f);
    for (Line& l : lines_)
        l.write = l.read = 0;
}

void FDNverb::designShelf(float* coefficients, int delayLength, float crossoverHz, float t60Dc, float t60Hf)
{
    const float fs = kInternalRate;
    const float a = -60.0f * static_cast<float>(delayLength) / fs;
    const float gDc = std::pow(10.0f, a / (20.0f * t60Dc));
    const float gHf = std::pow(10.0f, a / (20.0f * t60Hf));
    const float wc = std::sqrt(gHf / gDc) * std::tan(kTwoPi * crossoverHz / (2.0f * fs)) * 2.0f * fs;
    const float k = 2.0f * fs / wc;
    coefficients[0] = (gHf * k + gDc) / (1.0f + k);
    coefficients[1] = (gDc - gHf * k) / (1.0f + k);
    coefficients[2] = (1.0f - k) / (1.0f + k);
}

void FDNverb::redesign()
{
    // Left and right filter k share the design of the left line k.
    for (int k = 0; k < kLines; ++k) {
        float c[3];
        designShelf(c, kLeftLengths[static_cast<size_t>(k)], crossover_, t60Dc_, t60Hf_);
        for (int net = 0; net < 2; ++net) {
            DecayFilter& f = filters_[static_cast<size_t>(net * kLines + k)];
            f.b0 = c[0];
            f.b1 = c[1];
            f.a = c[2];
        }
    }
}

void FDNverb::setSampleRate(float hostRate)
{
    prepare(hostRate, longestHostBlock_);
}

void FDNverb::prepare(float hostRate, int maxBlock)
{
    hostRate_ = hostRate;
    longestHostBlock_ = std::max(maxBlock, 1);
    capacity_ = hostRate_ == kInternalRate ? 0 : internalCount(longestHostBlock_, hostRate_) + 2;
    for (auto& s : scratch_)
        s.assign(static_cast<size_t>(capacity_), 0.0f);
}

int FDNverb::internalCount(int n, float hostRate)
{
    const float ratio = kInternalRate / hostRate;
    return static_cast<int>(std::round(static_cast<float>(n) * ratio));
}

void FDNverb::process_mono(float* in, float* out, int n)
{
    if (hostRate_ == kInternalRate) {
        core_process_mono(in, out, n);
        return;
    }
    for (int done = 0; done < n; done += longestHostBlock_)
        processChannel(0, in + done, out + done, std::min(longestHostBlock_, n - done));
}

void FDNverb::process_stereo(float** in, float** out, int n)
{
    if (hostRate_ == kInternalRate) {
        core_process_stereo(in, out, n);
        return;
    }
    for (int done = 0; done < n; done += longestHostBlock_) {
        const int piece = std::min(longestHostBlock_, n - done);
        processChannel(0, in[0] + done, out[0] + done, piece);
        processChannel(1, in[1] + done, out[1] + done, piece);
    }
}

void FDNverb::core_process_mono(float* in, float* out, int n)
{
    runNetwork(0, in, out, n);
}

void FDNverb::core_process_stereo(float** in, float** out, int n)
{
    runNetwork(0, in[0], out[0], n);
    runNetwork(1, in[1], out[1], n);
}

void FDNverb::processChannel(int network, float* in, float* out, int n)
{
    const int m = internalCount(n, hostRate_);
    lastInternal_ = m;
    if (m < 1) {
        // A block too short to carry one internal sample yields no wet signal.
        std::fill_n(out, std::max(n, 0), 0.0f);
        return;
    }
    const auto side = static_cast<size_t>(2 * network);
    float* internalIn = scratch_[side].data();
    float* internalOut = scratch_[side + 1].data();
    Resample& down = resamplers_[side];
    Resample& up = resamplers_[side + 1];
    down.setParameter(0, 0.0f);
    down.setParameter(1, kInternalRate / hostRate_);
    down.process_fixed_outsize(in, internalIn, n, m);
    runNetwork(network, internalIn, internalOut, m);
    up.setParameter(0, 0.0f);
    up.setParameter(1, hostRate_ / kInternalRate);
    up.process_fixed_outsize(internalOut, out, m, n);
}

void FDNverb::runNetwork(int network, const float* in, float* out, int n)
{
    const Columns& mt = columns();
    Line* lines = lines_.data() + network * kLines;
    DecayFilter* filters = filters_.data() + network * kLines;
    float* rings = rings_.data() + static_cast<size_t>(network) * kLines * kRingLength;
    const float feedback = loopGain_;

    float b0[kLines], b1[kLines], a[kLines], s[kLines];
    int write[kLines], read[kLines], length[kLines];
    for (int k = 0; k < kLines; ++k) {
        b0[k] = filters[k].b0;
        b1[k] = filters[k].b1;
        a[k] = filters[k].a;
        s[k] = filters[k].s;
        write[k] = lines[k].write;
        read[k] = lines[k].read;
        length[k] = lines[k].length;
    }
    for (int i = 0; i < n; ++i) {
        const float x = in[i] * 0.5f;
        float o[kLines];
        for (int k = 0; k < kLines; ++k)
            o[k] = rings[k * kRingLength + read[k]];
        float v[kLines] = {};
        for (int k = 0; k < kLines; ++k)
            for (int r = 0; r < kLines; ++r)
                v[r] += mt.m[k][r] * o[k];
        float sum = 0.0f;
        for (int r = 0; r < kLines; ++r) {
            sum += v[r];
            const float u = v[r] + kInputGain * x;
            const float y = b0[r] * u + s[r];
            s[r] = b1[r] * u - a[r] * y;
            rings[r * kRingLength + write[r]] = y * feedback * kLoopFactor;
        }
        out[i] = sum;
        for (int k = 0; k < kLines; ++k) {
            write[k] = write[k] == kRingLength - 1 ? 0 : write[k] + 1;
            const int r = write[k] - length[k];
            read[k] = r < 0 ? r + kRingLength : r;
        }
    }
    for (int k = 0; k < kLines; ++k) {
        filters[k].s = s[k];
        lines[k].write = write[k];
        lines[k].read = read[k];
    }
}
