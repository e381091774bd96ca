#include "Common/resamplers/FixedRateBridge.h"

#include "Common/resamplers/BlendRun.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <numeric>

namespace {

constexpr int kHistory = 2;
// Longer cycles (host rates that share few factors with the inner one) step
// their fractions instead of keeping a table of them.
constexpr std::int64_t kLongestCycle = 4096;

// A position num = whole d + rest (0 <= rest < d) moving by step at a time,
// carried as its quotient and remainder.
struct Steps {
    Steps(std::int64_t num, std::int64_t step, std::int64_t d)
        : whole(num / d), rest(num % d), stepWhole(step / d), stepRest(step % d), divisor(d)
    {
        if (rest < 0) {
            rest += d;
            --whole;
        }
    }
    void next()
    {
        whole += stepWhole;
        rest += stepRest;
        if (rest >= divisor) {
            rest -= divisor;
            ++whole;
        }
    }

    std::int64_t whole, rest;
    std::int64_t stepWhole, stepRest, divisor;
};

} // namespace

void FixedRateBridge::Cycle::make(std::int64_t step, std::int64_t period, float invPeriod)
{
    frac.clear();
    whole.clear();
    if (period > kLongestCycle)
        return;
    frac.resize(static_cast<size_t>(period));
    whole.resize(static_cast<size_t>(period));
    for (std::int64_t t = 0; t < period; ++t) {
        const std::int64_t position = t * step;
        frac[static_cast<size_t>(t)] = static_cast<float>(position % period) * invPeriod;
        whole[static_cast<size_t>(t)] = static_cast<std::int32_t>(position / period);
    }
    stride = step;
    // The rates are coprime, so step has an inverse modulo period.
    inverse = 0;
    while ((inverse * step) % period != 1 % period)
        ++inverse;
}

void FixedRateBridge::interpolate(const Cycle& cycle, std::int64_t num, const float* src, int available, float* out,
                                  int count)
{
    // Nothing to make: the position may still lie before the source (a
    // block whose inner samples all fell before its first host sample).
    if (count <= 0)
        return;
    const auto period = static_cast<std::int64_t>(cycle.frac.size());
    const std::int64_t rest = num % period;
    std::int64_t t = (rest * cycle.inverse) % period;
    // Whole position of the cycle's start that t lies in.
    std::ptrdiff_t base = static_cast<std::ptrdiff_t>(num / period) - cycle.whole[static_cast<size_t>(t)];
    for (int k = 0; k < count;) {
        if (t == 0) {
            // The fraction is 0 only here: the sample itself, and no sample
            // after it is needed (at a block's end there is none).
            out[k++] = src[base];
            t = 1;
        } else {
            const int len = static_cast<int>(std::min<std::int64_t>(count - k, period - t));
            const auto at = static_cast<size_t>(t);
            blendRun(cycle.frac.data() + at, cycle.whole.data() + at, static_cast<int>(base), src, available, out + k,
                     len);
            k += len;
            t += len;
        }
        if (t == period) {
            t = 0;
            base += static_cast<std::ptrdiff_t>(cycle.stride);
        }
    }
}

void FixedRateBridge::prepare(float hostRateHz, float innerRateHz, int maxHostBlock)
{
    const std::int64_t host = std::max<std::int64_t>(1, std::llround(hostRateHz));
    const std::int64_t inner = std::max<std::int64_t>(1, std::llround(innerRateHz));
    const std::int64_t g = std::gcd(host, inner);
    P_ = host / g;
    Q_ = inner / g;
    invP_ = 1.0f / static_cast<float>(P_);
    invQ_ = 1.0f / static_cast<float>(Q_);
    // A block of n host samples holds at most floor((n - 1) Q / P) + 1 inner
    // sample times, whatever its start.
    const std::int64_t most = (static_cast<std::int64_t>(std::max(maxHostBlock, 1)) * Q_) / P_ + 2;
    maxInner_ = static_cast<int>(most);
    inner_.assign(static_cast<size_t>(maxInner_ + kHistory), 0.0f);
    down_.make(P_, Q_, invQ_);
    up_.make(Q_, P_, invP_);
    reset();
}

void FixedRateBridge::reset()
{
    downNum_ = 0;
    heldHost_ = 0.0f;
    std::fill(inner_.begin(), inner_.end(), 0.0f);
    made_ = 0;
    // The first output reads inner time -1, the second history slot.
    upNum_ = static_cast<std::int64_t>(kHistory - 1) * P_;
}

void FixedRateBridge::clearHistory()
{
    heldHost_ = 0.0f;
    std::fill_n(inner_.begin(), std::min<size_t>(inner_.size(), kHistory), 0.0f);
}

bool FixedRateBridge::holdsBeyond(float limit) const
{
    const auto beyond = [limit](float v) { return !(std::fabs(v) <= limit); };
    const auto history = inner_.begin() + static_cast<long>(std::min<size_t>(inner_.size(), kHistory));
    return beyond(heldHost_) || std::any_of(inner_.begin(), history, beyond);
}

int FixedRateBridge::innerCount(int n) const
{
    if (n <= 0)
        return 0;
    // Inner times downNum + k P for k = 0, 1, ... up to (n - 1) Q.
    const std::int64_t last = static_cast<std::int64_t>(n - 1) * Q_;
    if (downNum_ > last)
        return 0;
    return static_cast<int>((last - downNum_) / P_ + 1);
}

float* FixedRateBridge::toInner(const float* in, int n)
{
    float* made = inner_.data() + kHistory;
    const int count = innerCount(n);
    std::int64_t num = downNum_;
    int k = 0;
    // Times before the block's first sample lie between the held one and in[0].
    for (; k < count && num < 0; ++k, num += P_) {
        const float f = static_cast<float>(num + Q_) * invQ_;
        made[k] = (1.0f - f) * heldHost_ + f * in[0];
    }
    if (down_.made()) {
        interpolate(down_, num, in, n, made + k, count - k);
    } else {
        // num = whole Q + rest, stepped without a division per sample.
        Steps down(num, P_, Q_);
        for (; k < count; ++k, down.next()) {
            const float f = static_cast<float>(down.rest) * invQ_;
            const auto j = static_cast<size_t>(down.whole);
            // At the block's last sample the fraction is 0: no sample after it is needed.
            made[k] = f == 0.0f ? in[j] : (1.0f - f) * in[j] + f * in[j + 1];
        }
    }
    if (n > 0) {
        downNum_ += static_cast<std::int64_t>(count) * P_ - static_cast<std::int64_t>(n) * Q_;
        heldHost_ = in[n - 1];
    }
    made_ = count;
    return made;
}

void FixedRateBridge::fromInnerAlike(FixedRateBridge* const* bridges, int count, float* const* out, int n)
{
    if (count <= 0)
        return;
    FixedRateBridge& first = *bridges[0];
    if (first.up_.made() && first.upNum_ >= 0) {
        for (int k = 0; k < count; ++k)
            interpolate(first.up_, first.upNum_, bridges[k]->inner_.data(), static_cast<int>(bridges[k]->inner_.size()),
                        out[k], n);
    } else {
        Steps up(first.upNum_, first.Q_, first.P_);
        for (int i = 0; i < n; ++i, up.next()) {
            const float f = static_cast<float>(up.rest) * first.invP_;
            const auto j = static_cast<size_t>(up.whole);
            for (int k = 0; k < count; ++k) {
                const float* buffer = bridges[k]->inner_.data();
                out[k][i] = f == 0.0f ? buffer[j] : (1.0f - f) * buffer[j] + f * buffer[j + 1];
            }
        }
    }
    const std::int64_t num = first.upNum_ + static_cast<std::int64_t>(std::max(n, 0)) * first.Q_;
    for (int k = 0; k < count; ++k) {
        FixedRateBridge& b = *bridges[k];
        std::copy_n(b.inner_.begin() + b.made_, kHistory, b.inner_.begin());
        b.upNum_ = num - static_cast<std::int64_t>(b.made_) * b.P_;
        b.made_ = 0;
    }
}

float* FixedRateBridge::toInnerAs(const FixedRateBridge& other)
{
    float* made = inner_.data() + kHistory;
    made_ = std::min(other.made_, maxInner_);
    std::copy_n(other.inner_.data() + kHistory, made_, made);
    downNum_ = other.downNum_;
    heldHost_ = other.heldHost_;
    return made;
}

void FixedRateBridge::fromInner(float* out, int n)
{
    const float* buffer = inner_.data();
    if (up_.made() && upNum_ >= 0) {
        interpolate(up_, upNum_, buffer, static_cast<int>(inner_.size()), out, n);
    } else {
        Steps up(upNum_, Q_, P_);
        for (int i = 0; i < n; ++i, up.next()) {
            const float f = static_cast<float>(up.rest) * invP_;
            const auto j = static_cast<size_t>(up.whole);
            out[i] = f == 0.0f ? buffer[j] : (1.0f - f) * buffer[j] + f * buffer[j + 1];
        }
    }
    const std::int64_t num = upNum_ + static_cast<std::int64_t>(std::max(n, 0)) * Q_;
    // The last two inner samples become the history of the next block.
    std::copy_n(inner_.begin() + made_, kHistory, inner_.begin());
    upNum_ = num - static_cast<std::int64_t>(made_) * P_;
    made_ = 0;
}
