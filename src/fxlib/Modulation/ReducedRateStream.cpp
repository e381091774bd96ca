#include "Modulation/ReducedRateStream.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace {

// A rate no host or reducer runs at is held to these bounds, so the sizes
// worked out from it stay bounded.
float usableRate(float rate)
{
    return std::isnan(rate) ? 44100.0f : std::clamp(rate, 1000.0f, 768000.0f);
}

} // namespace

void ReducedRateStream::prepare(float hostRate, float lowestRate, float highestRate)
{
    hostRate_ = usableRate(hostRate);
    highestRate_ = usableRate(highestRate);
    lowestRate_ = std::min(usableRate(lowestRate), highestRate_);
    // Every gap between reduced samples is shorter than the latency, so the
    // sample after the one being played has always been made.
    latency_ = static_cast<int>(stepFor(lowestRate_) >> 32) + 1;
    // Waiting: the reduced samples of the latency, one host sample more and
    // those a piece makes ahead of its outputs.
    const double perHostSample = static_cast<double>(highestRate_) / static_cast<double>(hostRate_);
    const auto waiting = static_cast<uint32_t>(std::ceil((latency_ + 2 + kPiece) * perHostSample)) + 4;
    ring_.assign(std::bit_ceil(waiting), Stamped{0, 0.0f});
    mask_ = static_cast<uint32_t>(ring_.size()) - 1;
    step_ = stepFor(highestRate_);
    reset();
}

int64_t ReducedRateStream::stepFor(float rate) const
{
    return std::llround(static_cast<double>(hostRate_) / static_cast<double>(rate) * static_cast<double>(kOne));
}

void ReducedRateStream::setRate(float rate)
{
    step_ = stepFor(std::clamp(usableRate(rate), lowestRate_, highestRate_));
}

void ReducedRateStream::reset()
{
    // The first reduced sample sits on the host sample before the stream,
    // which is silence; the way back starts from silence before it.
    next_ = -kOne;
    held_ = 0.0f;
    if (ring_.empty())
        return;
    read_ = 0;
    write_ = 1;
    entry(0) = {-(static_cast<int64_t>(latency_) + 1) * kOne, 0.0f};
}

void ReducedRateStream::process(const float* in, float* out, int n)
{
    if (n <= 0 || ring_.empty())
        return;
    // The stream's state in locals for the block: the stores to out could
    // alias the members, which would have every sample reload and store them.
    Stamped* const ring = ring_.data();
    const uint32_t mask = mask_;
    const int64_t step = step_;
    const int latency = latency_;
    int64_t next = next_;
    float held = held_;
    uint32_t read = read_, write = write_;
    // The pair being played between, a = the reduced sample at read and b
    // the one after it (where it has been made), held in registers with the
    // pair's span and step of value: it changes at the reduced rate, not at
    // every host sample. b's slot is not written while b exists (the ring
    // never overtakes read), so the held copy stays the ring's.
    Stamped a = ring[read & mask], b{};
    bool haveB = write - read > 1;
    float span = 0.0f, rise = 0.0f;
    const auto takeB = [&] {
        b = ring[(read + 1) & mask];
        span = static_cast<float>(b.time - a.time);
        rise = b.value - a.value;
    };
    if (haveB)
        takeB();
    // A piece of the block at a time: first the reduced samples its inputs
    // make, then its outputs, a run of them per pair. The reduced samples
    // a piece makes ahead of its outputs are all later than anything those
    // outputs play (every gap is shorter than the latency), and the ring
    // has room for them; the piece's inputs are read before its outputs are
    // written, as in and out may be the same buffer.
    for (int i0 = 0; i0 < n; i0 += kPiece) {
        const int i1 = std::min(n, i0 + kPiece);
        // A reduced sample at time t lies between the inputs at floor(t) and
        // the one after it; the piece makes those before its last input.
        for (const int64_t end = static_cast<int64_t>(i1 - 1) * kOne; next < end; next += step) {
            const int i = static_cast<int>(next >> 32) + 1;
            const float x = in[i];
            const float h = i == i0 ? held : in[i - 1];
            const int64_t previous = static_cast<int64_t>(i - 1) * kOne;
            const float fraction = static_cast<float>(next - previous) * 0x1p-32f;
            if (write - read <= mask)
                ring[write++ & mask] = {next, h + fraction * (x - h)};
        }
        held = in[i1 - 1];
        if (!haveB && write - read > 1) {
            haveB = true;
            takeB();
        }
        for (int i = i0; i < i1;) {
            int64_t at = static_cast<int64_t>(i - latency) * kOne;
            while (haveB && b.time <= at) {
                ++read;
                a = b;
                haveB = write - read > 1;
                if (haveB)
                    takeB();
            }
            if (!haveB) {
                out[i++] = a.value;
                continue;
            }
            // The outputs before b's time play between a and b.
            const int64_t ceilB = (b.time + (kOne - 1)) >> 32;
            const int last = static_cast<int>(std::min<int64_t>(i1, latency + ceilB));
            const float base = a.value;
            for (; i < last; ++i, at += kOne) {
                const float fraction = static_cast<float>(at - a.time) / span;
                out[i] = base + fraction * rise;
            }
        }
    }
    const int64_t shift = static_cast<int64_t>(n) * kOne;
    next_ = next - shift;
    held_ = held;
    read_ = read;
    write_ = write;
    for (uint32_t k = read; k != write; ++k)
        ring[k & mask].time -= shift;
}

bool ReducedRateStream::holdsBeyond(float limit) const
{
    if (!(std::fabs(held_) <= limit))
        return true;
    for (uint32_t k = read_; k != write_; ++k)
        if (!(std::fabs(entry(k).value) <= limit))
            return true;
    return false;
}
