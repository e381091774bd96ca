#include "Common/pitch/PvPitchDetector.h"
#include "Common/pitch/NoteTable440.h"
#include "platform/ScopedFlushToZero.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

void feed(PvPitchDetector& d, const std::vector<float>& x, int block)
{
    for (size_t at = 0; at < x.size(); at += static_cast<size_t>(block))
        d.detect_process(x.data() + at, static_cast<int>(std::min(x.size() - at, static_cast<size_t>(block))));
}

void feedCycling(PvPitchDetector& d, const std::vector<float>& x, std::initializer_list<int> lengths)
{
    size_t at = 0;
    for (size_t call = 0; at < x.size(); ++call) {
        const int n = static_cast<int>(std::min(x.size() - at, static_cast<size_t>(lengths.begin()[call % lengths.size()])));
        d.detect_process(x.data() + at, n);
        at += static_cast<size_t>(n);
    }
}

TEST(PvPitchDetector, SensitivitySetsTheLevelThreshold)
{
    PvPitchDetector d;
    EXPECT_EQ(d.levelThreshold(), 2.0f);
    for (auto [s, threshold] : {std::pair{1.0f, 0.5f}, {0.0f, 3.5f}, {0.5f, 2.0f}}) {
        d.setSensitivity(s);
        EXPECT_FLOAT_EQ(d.levelThreshold(), threshold) << s;
    }
}

TEST(PvPitchDetector, ASineGivesTheNearestTableNoteAfterThreeAgreeingAnalyses)
{
    platform::ScopedFlushToZero ftz;
    for (auto [hz, note] : {std::pair{110.0f, 110.0f}, {440.0f, 440.0f}, {1000.0f, 987.7666f}}) {
        SCOPED_TRACE(hz);
        PvPitchDetector d;
        const auto x = testsig::sine(hz, 0.5f, 128 * 40, 44100.0f);
        int agreeing = 0;
        for (int h = 0; h < 40; ++h) {
            d.detect_process(x.data() + 128 * h, 128);
            agreeing = d.candidate() == note ? agreeing + 1 : 0;
            if (agreeing < 3)
                ASSERT_EQ(d.getDetectedPitchFreq(), 0.0f) << "hop " << h;
            else if (d.getDetectedPitchFreq() != 0.0f)
                break;
        }
        EXPECT_NEAR(d.getDetectedPitchFreq(), note, 0.01f);
        EXPECT_GT(d.acfPeak(), 0.7f);
    }
}

// A steady note in the rectangular frame still moves the spectrum by more
// than the flux threshold at loud levels; held quietly (the most sensitive
// setting still hears it) it changes too little to count as an attack.
TEST(PvPitchDetector, AHeldNoteThatDriftsIsNotFollowedUntilANewAttack)
{
    platform::ScopedFlushToZero ftz;
    PvPitchDetector d;
    d.setSensitivity(1.0f);
    // Struck loud, then held quiet while it glides a semitone up.
    const int n = 128 * 340;
    std::vector<float> x(static_cast<size_t>(n));
    double phase = 0.0;
    for (int i = 0; i < n; ++i) {
        const int hop = i / 128;
        const double hz = hop < 60 ? 440.0 : 440.0 + (466.1638 - 440.0) * std::min(1.0, (hop - 60) / 240.0);
        x[static_cast<size_t>(i)] = static_cast<float>((hop < 30 ? 0.5 : 0.002) * std::sin(phase));
        phase += 2.0 * M_PI * hz / 44100.0;
    }
    for (int h = 0; h < 340; ++h) {
        d.detect_process(x.data() + 128 * h, 128);
        if (h < 30)
            continue;
        ASSERT_EQ(d.getDetectedPitchFreq(), 440.0f) << "hop " << h;
        // Once the loud part has left the frame.
        if (h >= 50) {
            ASSERT_LE(d.spectralFlux(), 8.0f) << "hop " << h;
        }
        ASSERT_GT(d.level(), d.levelThreshold()) << "hop " << h;
    }
    EXPECT_NEAR(d.lastResult(), 466.1638f, 0.01f);
    // Struck again: now it is taken.
    feed(d, testsig::sine(466.1638f, 0.5f, 128 * 20, 44100.0f), 128);
    EXPECT_NEAR(d.getDetectedPitchFreq(), 466.1638f, 0.01f);
}

TEST(PvPitchDetector, SilenceAndTooLowNotesGiveNoCandidate)
{
    platform::ScopedFlushToZero ftz;
    PvPitchDetector d;
    feed(d, std::vector<float>(128 * 20, 0.0f), 128);
    EXPECT_EQ(d.acfPeak(), 0.0f);
    EXPECT_EQ(d.lastResult(), 0.0f);
    EXPECT_EQ(d.candidate(), 0.0f);
    EXPECT_EQ(d.getDetectedPitchFreq(), 0.0f);
    // 50 Hz lies more than 50 cents below B1: the candidate stays the last
    // result, so no note is ever taken.
    feed(d, testsig::sine(50.0f, 0.5f, 128 * 60, 44100.0f), 128);
    EXPECT_EQ(d.getDetectedPitchFreq(), 0.0f);
    EXPECT_TRUE(std::isfinite(d.spectralFlux()));
}

// The state survives block-length changes: blocks that change length at
// every call find the note the steady blocks find, at 44.1 and 48 kHz.
TEST(PvPitchDetector, BlockLengthsChangingEveryCallFindTheSameNote)
{
    platform::ScopedFlushToZero ftz;
    for (float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        const auto x = testsig::sine(196.0f, 0.5f, static_cast<int>(rate * 0.3f), rate);
        PvPitchDetector steady, changing;
        for (PvPitchDetector* d : {&steady, &changing}) {
            d->setSampleRate(rate);
            d->reset();
        }
        feed(steady, x, 256);
        feedCycling(changing, x, {1, 7, 128, 4096, 33});
        EXPECT_NEAR(steady.getDetectedPitchFreq(), 195.9977f, 0.01f);
        EXPECT_EQ(changing.getDetectedPitchFreq(), steady.getDetectedPitchFreq());
    }
}

TEST(PvPitchDetector, ResetClearsTheHistoryButKeepsTheNote)
{
    platform::ScopedFlushToZero ftz;
    PvPitchDetector d;
    feed(d, testsig::sine(440.0f, 0.5f, 128 * 20, 44100.0f), 128);
    ASSERT_EQ(d.getDetectedPitchFreq(), 440.0f);
    d.reset();
    EXPECT_EQ(d.history(), (std::array<float, 3>{}));
    EXPECT_EQ(d.getDetectedPitchFreq(), 440.0f);
    EXPECT_EQ(d.stableFreq(), 440.0f);
    d.updateTargetFreq(220.0f);
    EXPECT_EQ(d.getDetectedPitchFreq(), 220.0f);
    EXPECT_NEAR(PvPitchDetector::estimate_cent_diff(880.0f, 440.0f), 1200.0f, 1e-3f);
}

} // namespace
