// Every delay with a loop, its feedback at the top and a guitar playing into
// it for ten minutes: the loop limiter holds the repeats, so the output
// never passes +20 dBFS.
#include "Lib/FxRegistry.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "fxlib/Delay/DelayKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

// One case per key, so each runs (and is timed) on its own.
class DelayFeedback : public ::testing::TestWithParam<delaykeys::Key> {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_P(DelayFeedback, TopFeedbackStaysBelowTwentyDecibelsOverFullScaleForTenMinutes)
{
    DravikLib::initFactories();
    const delaykeys::Key& key = GetParam();
    const float rate = 48000.0f;
    const int block = 512;
    DravikLib::MultiChannelFx fx(key.key);
    fx.setChannels(2);
    fx.setSampleRate(rate);
    fx.setBpm(120.0f);
    delaykeys::apply(fx, key.topFeedback);
    fx.powerOn(true);
    GuitarSignal left(rate, 3), right(rate, 9);
    std::vector<float> in[2] = {std::vector<float>(block), std::vector<float>(block)};
    std::vector<float> out[2] = {in[0], in[1]};
    float peak = 0.0f;
    for (long done = 0; done < static_cast<long>(rate) * 600; done += block) {
        left.fill(in[0].data(), block);
        right.fill(in[1].data(), block);
        float* ins[2] = {in[0].data(), in[1].data()};
        float* outs[2] = {out[0].data(), out[1].data()};
        fx.process(DravikLib::IFxCommon::ProcessParam{2, block, ins, outs, ins});
        for (const auto& channel : out)
            for (float v : channel)
                peak = std::max(peak, std::fabs(v));
    }
    EXPECT_LT(20.0f * std::log10(peak), 20.0f) << "peak " << peak;
}

std::vector<delaykeys::Key> keysWithLoops()
{
    std::vector<delaykeys::Key> keys;
    for (const delaykeys::Key& key : delaykeys::keys())
        if (!key.topFeedback.empty())
            keys.push_back(key);
    return keys;
}

std::string keyName(const ::testing::TestParamInfo<delaykeys::Key>& info)
{
    return info.param.key;
}

INSTANTIATE_TEST_SUITE_P(Delays, DelayFeedback, ::testing::ValuesIn(keysWithLoops()), keyName);

} // namespace
