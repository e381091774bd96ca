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
#include <vector>

namespace {

TEST(DelayFeedback, TopFeedbackStaysBelowTwentyDecibelsOverFullScaleForTenMinutes)
{
    platform::ScopedFlushToZero ftz;
    DravikLib::initFactories();
    const float rate = 48000.0f;
    const int block = 512;
    for (const delaykeys::Key& key : delaykeys::keys()) {
        if (key.topFeedback.empty())
            continue;
        SCOPED_TRACE(key.key);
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
}

} // namespace
