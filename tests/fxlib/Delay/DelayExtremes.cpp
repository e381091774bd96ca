// The delays at their extremes, under the sanitizers too: the longest free
// time and a whole note at 40 BPM, at 96, 48, 192 and 44.1 kHz in turn on one
// instance (lines grow and shrink under running indices), in blocks of 1, 37
// and 4096 samples. No read or write leaves a line, and the output stays
// finite and bounded.
#include "Lib/FxRegistry.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "fxlib/Delay/DelayKeys.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool reducedGrid()
{
    const char* grid = std::getenv("LUMORA_CONFORMANCE_GRID");
    return grid != nullptr && std::string(grid) == "reduced";
}

class DelayExtremes : public ::testing::TestWithParam<delaykeys::Key> {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_P(DelayExtremes, LongestTimesAndWholeNotesAtEveryRateAndBlockLength)
{
    DravikLib::initFactories();
    const delaykeys::Key& key = GetParam();
    const float seconds = reducedGrid() ? 0.1f : 0.3f;
    for (const auto* settings : {&key.longestFreeTime, &key.wholeNote}) {
        for (int block : {1, 37, 4096}) {
            SCOPED_TRACE(::testing::Message() << (settings == &key.wholeNote ? "whole note" : "longest time")
                                              << ", blocks of " << block);
            DravikLib::MultiChannelFx fx(key.key);
            fx.setChannels(2);
            fx.setBpm(40.0f);
            delaykeys::apply(fx, *settings);
            fx.powerOn(true);
            for (float rate : {96000.0f, 48000.0f, 192000.0f, 44100.0f}) {
                SCOPED_TRACE(rate);
                fx.setSampleRate(rate);
                GuitarSignal left(rate, 1), right(rate, 7);
                std::vector<float> in[2] = {std::vector<float>(static_cast<size_t>(block)),
                                            std::vector<float>(static_cast<size_t>(block))};
                std::vector<float> out[2] = {in[0], in[1]};
                float peak = 0.0f;
                for (long done = 0; done < static_cast<long>(rate * seconds); done += block) {
                    left.fill(in[0].data(), block);
                    right.fill(in[1].data(), block);
                    float* ins[2] = {in[0].data(), in[1].data()};
                    float* outs[2] = {out[0].data(), out[1].data()};
                    fx.process(DravikLib::IFxCommon::ProcessParam{2, block, ins, outs, ins});
                    for (const auto& channel : out)
                        for (float v : channel) {
                            ASSERT_TRUE(std::isfinite(v));
                            peak = std::max(peak, std::fabs(v));
                        }
                }
                EXPECT_LT(peak, 10.0f);
            }
        }
    }
}

std::string keyName(const ::testing::TestParamInfo<delaykeys::Key>& info)
{
    return info.param.key;
}

INSTANTIATE_TEST_SUITE_P(Delays, DelayExtremes, ::testing::ValuesIn(delaykeys::keys()), keyName);

} // namespace
