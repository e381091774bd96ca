#include "Delay/FxDelayBasic.h"
#include "Delay/FxDelayDM3.h"
#include "Delay/FxJHSPantherCubV2.h"
#include "Delay/fxDelayMemoryMan.h"
#include "Delay/fxThermae.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

using delaytest::makeOn;

// The delays whose read glides toward its time. The host wrapper hands a
// second channel's instance the tempo when it creates it, at whatever rate
// the library then had; after the rate change both channels must echo
// alike, so a delay carries the time its glide had reached, not its samples.
struct Row {
    const char* name;
    std::function<std::unique_ptr<FxCommon>()> make;
    int time, sync;
    std::function<double(FxCommon&)> current;
};

template <class Fx>
Row row(const char* name, int time, int sync)
{
    return {name, [] { return std::unique_ptr<FxCommon>(makeOn<Fx>(44100.0f).release()); }, time, sync,
            [](FxCommon& fx) { return static_cast<double>(static_cast<Fx&>(fx).currentDelay()); }};
}

class GlidingDelayRateChange : public ::testing::Test {
protected:
    // setSampleRate sets the library-wide rate too: the tests after this
    // one build their effects at 44.1 kHz.
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    platform::ScopedFlushToZero ftz_;
};

TEST_F(GlidingDelayRateChange, RateChangeKeepsTheTimeTheGlideHadReached)
{
    const Row rows[] = {
        row<FxDelayBasic>("Basic", FxDelayBasic::kTime, FxDelayBasic::kTempoSync),
        row<FxDelayDM3>("DM3", FxDelayDM3::kTime, FxDelayDM3::kTempoSync),
        row<fxDelayMemoryMan>("MemoryMan", fxDelayMemoryMan::kTime, fxDelayMemoryMan::kTempoSync),
        row<fxThermae>("Thermae", fxThermae::kTime, fxThermae::kTempoSync),
        // Synced, its time is one beat (the subdivision stays a quarter).
        row<FxJHSPantherCubV2>("PantherCub", FxJHSPantherCubV2::kTime, FxJHSPantherCubV2::kTempoSync),
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        auto fx = r.make();
        fx->setParameter(r.sync, 1.0f);
        fx->setParameter(r.time, 7.5f / 13.0f); // "1/4"
        fx->setBpm(60.0f);                      // jumps to one second
        ASSERT_NEAR(r.current(*fx), 44100.0, 1e-3);
        fx->prepare(48000.0f, fx->maxBlockSize());
        EXPECT_NEAR(r.current(*fx), 48000.0, 1e-2);
    }
}

} // namespace
