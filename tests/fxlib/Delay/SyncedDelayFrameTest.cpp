/*
 * Runs one set of tempo-sync checks over ten different delays, using a table that hides their
 * differences. Each Row builds its effect, names its time and sync parameters and reads the
 * resulting delay in samples, so the tests see only FxCommon and the row. The tests cover the
 * switch clearly on, at 0.5 and set to NaN. In each the knob stays at 0.5, and the delay is
 * compared with the dotted eighth at 120 or 80 BPM, or with a twin effect.
 */
#include "Delay/FxDelayBasic.h"
#include "Delay/FxDelayDM3.h"
#include "Delay/FxMegaTapDelay.h"
#include "Delay/FxPingPongDelay.h"
#include "Delay/FxReverseDelay.h"
#include "Delay/fxDelayEchoplex.h"
#include "Delay/fxDelayMemoryMan.h"
#include "Delay/fxThermae.h"
#include "Delay/fxTimelineIce.h"
#include "Delay/fxVintageEchotape.h"

#include "fxlib/Delay/DelayTestSupport.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>

namespace {

using delaytest::makeOn;

constexpr float kRate = 44100.0f;

// The synced delays differ in where their switch puts its middle (0.5):
// whether it already sets note values, and whether the texts read them.
// A tempo change moves none of them at the middle.
struct Row {
    const char* name;
    std::function<std::unique_ptr<FxCommon>()> make;
    // Parameter indices of the time knob and the sync switch, in the effect's own numbering.
    int time, sync;
    float on;                                        // a switch value that is clearly on
    std::function<float(FxCommon&)> delaySamples;    // the delay the time knob set
    bool notesAtHalf, textNotesAtHalf;
};

// Gives every effect the same factory type. Ownership moves from the concrete pointer to one of
// the base class, so the effect is later deleted through FxCommon.
template <class Fx>
std::function<std::unique_ptr<FxCommon>()> maker()
{
    return [] { return std::unique_ptr<FxCommon>(makeOn<Fx>(kRate).release()); };
}

// Wraps a reader of the concrete type for use on the base class. The static_cast is unchecked, so
// a row must name the same Fx in its maker and its reader.
template <class Fx, class Read>
std::function<float(FxCommon&)> reader(Read read)
{
    return [read](FxCommon& fx) { return read(static_cast<Fx&>(fx)); };
}

// Built anew on each call. Three rows have switches that work the other way round, with note
// values at 0 (TimelineIce, MegaTap, VintageEchotape), hence their on value. MegaTap reports
// milliseconds, which its reader turns into samples; PingPong is tested on its right side only.
std::vector<Row> rows()
{
    return {
        {"DM3", maker<FxDelayDM3>(), FxDelayDM3::kTime, FxDelayDM3::kTempoSync, 1.0f,
         reader<FxDelayDM3>([](FxDelayDM3& fx) { return fx.targetDelay(); }), false, false},
        {"MemoryMan", maker<fxDelayMemoryMan>(), fxDelayMemoryMan::kTime, fxDelayMemoryMan::kTempoSync, 1.0f,
         reader<fxDelayMemoryMan>([](fxDelayMemoryMan& fx) { return fx.targetDelay(); }), false, false},
        {"Reverse", maker<FxReverseDelay>(), FxReverseDelay::kTime, FxReverseDelay::kTempoSync, 1.0f,
         reader<FxReverseDelay>([](FxReverseDelay& fx) { return fx.targetDelay(); }), true, false},
        {"Thermae", maker<fxThermae>(), fxThermae::kTime, fxThermae::kTempoSync, 1.0f,
         reader<fxThermae>([](fxThermae& fx) { return fx.delayTime(); }), false, false},
        {"TimelineIce", maker<fxTimelineIce>(), fxTimelineIce::kTime, fxTimelineIce::kTimeMode, 0.0f,
         reader<fxTimelineIce>([](fxTimelineIce& fx) { return fx.targetDelay(); }), true, false},
        {"Basic", maker<FxDelayBasic>(), FxDelayBasic::kTime, FxDelayBasic::kTempoSync, 1.0f,
         reader<FxDelayBasic>([](FxDelayBasic& fx) { return fx.targetDelay(); }), true, false},
        {"PingPong", maker<FxPingPongDelay>(), FxPingPongDelay::kRightTime, FxPingPongDelay::kTempoSync, 1.0f,
         reader<FxPingPongDelay>([](FxPingPongDelay& fx) { return fx.targetDelay(1); }), true, true},
        {"MegaTap", maker<FxMegaTapDelay>(), FxMegaTapDelay::kTotalTime, FxMegaTapDelay::kTempoSync, 0.0f,
         reader<FxMegaTapDelay>([](FxMegaTapDelay& fx) { return fx.totalTimeMs() / 1000.0f * kRate; }), true, true},
        {"Echoplex", maker<fxDelayEchoplex>(), fxDelayEchoplex::kTime, fxDelayEchoplex::kTempoSync, 1.0f,
         reader<fxDelayEchoplex>([](fxDelayEchoplex& fx) { return fx.targetDelay(); }), true, false},
        {"VintageEchotape", maker<fxVintageEchotape>(), fxVintageEchotape::kTime, fxVintageEchotape::kFreeTime, 0.0f,
         reader<fxVintageEchotape>([](fxVintageEchotape& fx) { return fx.targetDelay(); }), true, false},
    };
}

// Time knob 0.5 picks "1/8d": 0.375 s at 120 BPM, 0.5625 s at 80 BPM.
constexpr float kKnob = 0.5f;
// A dotted eighth is three quarters of a beat: 0.75 * 0.5 s = 0.375 s, or 16537.5 samples.
constexpr float kNoteAt120 = 0.375f * kRate;
// At 80 BPM the beat is 0.75 s, so the same note takes 0.5625 s, or 24806.25 samples.
constexpr float kNoteAt80 = 0.5625f * kRate;

// Needs the exact note name; a time in milliseconds or another note counts as not reading it.
bool readsNote(const std::wstring& text)
{
    return text == L"1/8d";
}

class SyncedDelayFrameTest : public ::testing::Test {
protected:
    platform::ScopedFlushToZero ftz_;
};

TEST_F(SyncedDelayFrameTest, SwitchOnPicksNotesFollowsTheTempoAndReadsNoteNames)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        auto fx = row.make();
        // The effect starts from a known tempo, so that the delay measured below depends only on
        // the switch and the knob.
        fx->setBpm(120.0f);
        fx->setParameter(row.sync, row.on);
        fx->setParameter(row.time, kKnob);
        EXPECT_NEAR(row.delaySamples(*fx), kNoteAt120, 0.01f);
        EXPECT_TRUE(readsNote(fx->getParameterText(row.time)));
        // Asks for the text of a given knob value; the line before asks for that of the stored
        // one. Both must follow the switch.
        EXPECT_TRUE(readsNote(fx->getParameterText(row.time, kKnob)));
        fx->setBpm(80.0f);
        EXPECT_NEAR(row.delaySamples(*fx), kNoteAt80, 0.01f);
    }
}

TEST_F(SyncedDelayFrameTest, SwitchAtItsMiddleKeepsEachDelaysReadingAndIgnoresTempoChanges)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        auto fx = row.make();
        fx->setBpm(120.0f);
        fx->setParameter(row.sync, 0.5f);
        fx->setParameter(row.time, kKnob);
        const float delay = row.delaySamples(*fx);
        // Delays that already use notes at the middle must land on 16537.5 samples. The others
        // take a free time from the knob, which only has to be more than a sample away from the
        // note.
        if (row.notesAtHalf)
            EXPECT_NEAR(delay, kNoteAt120, 0.01f);
        else
            EXPECT_GT(std::fabs(delay - kNoteAt120), 1.0f);
        // Kept apart from the delay check because text and sound can disagree at 0.5: Reverse, for
        // instance, plays the note but does not show its name.
        EXPECT_EQ(readsNote(fx->getParameterText(row.time, kKnob)), row.textNotesAtHalf);
        fx->setBpm(80.0f);
        // Exact equality: even a delay that sits on a note keeps its 120 BPM length here and does
        // not move to 24806.25.
        EXPECT_EQ(row.delaySamples(*fx), delay);
    }
}

// Every comparison with NaN is false, so its meaning would otherwise hang on how each effect words
// its test of the switch. A twin set to 0 serves as reference because 0 means notes in some rows
// and free time in others.
TEST_F(SyncedDelayFrameTest, NanSwitchActsAsZero)
{
    for (const Row& row : rows()) {
        SCOPED_TRACE(row.name);
        auto zero = row.make();
        auto nan = row.make();
        for (FxCommon* fx : {zero.get(), nan.get()}) {
            fx->setBpm(120.0f);
            fx->setParameter(row.time, kKnob);
        }
        // The switch is written after tempo and knob, so this write alone has to bring the delay
        // up to date.
        zero->setParameter(row.sync, 0.0f);
        nan->setParameter(row.sync, std::numeric_limits<float>::quiet_NaN());
        EXPECT_EQ(row.delaySamples(*nan), row.delaySamples(*zero));
        EXPECT_EQ(nan->getParameterText(row.time), zero->getParameterText(row.time));
    }
}

} // namespace
