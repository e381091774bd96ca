#include "Common/pitch/NoteTable440.h"
#include "Common/pitch/PvPitchShiftWhammy.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

namespace {

TEST(NoteTable440, SixtyOneNotesFromB1ToB6)
{
    const NoteTable& notes = NoteTable_440();
    const struct {
        int row;
        const char* name;
        float hz;
        int pitchClass;
    } given[] = {{0, "B     1", 61.7354f, 11}, {2, "C#/Db 2", 69.2957f, 1}, {34, "A     4", 440.0f, 9},
                 {60, "B     6", 1975.5332f, 11}};
    for (const auto& g : given) {
        const NoteRow& row = notes[static_cast<size_t>(g.row)];
        EXPECT_EQ(std::string(row.name.data()), g.name);
        EXPECT_NEAR(row.frequencyHz, g.hz, 1e-4f * g.hz);
        EXPECT_EQ(row.pitchClass, g.pitchClass);
    }
    for (int n = 0; n < kNoteTableRows; ++n) {
        const NoteRow& row = notes[static_cast<size_t>(n)];
        EXPECT_EQ(row.frequencyHz, static_cast<float>(440.0 * std::pow(2.0, (n - 34) / 12.0))) << n;
        EXPECT_EQ(row.pitchClass, (n + 11) % 12) << n;
        EXPECT_EQ(row.name[6], '0' + (n + 11) / 12 + 1) << n;
        EXPECT_EQ(std::string(row.name.data()).size(), 7u) << n;
    }
}

// The pitch class of any frequency is the one of the nearest row found by
// testing every row: near the half-semitone boundaries, off both ends of the
// table and for frequencies that are no pitch.
TEST(PvPitchShiftWhammy, PitchClassIsTheNearestOfAllRows)
{
    const NoteTable& notes = NoteTable_440();
    const auto nearestOfAll = [&](float hz) {
        int row = 0;
        float nearest = 10000.0f;
        for (int r = 0; r < kNoteTableRows; ++r) {
            const float d =
                std::fabs(PvPitchShiftWhammy::estimate_cent_diff(hz, notes[static_cast<size_t>(r)].frequencyHz));
            if (d < nearest) {
                nearest = d;
                row = r;
            }
        }
        return notes[static_cast<size_t>(row)].pitchClass;
    };
    std::vector<float> frequencies = {0.0f, -5.0f, 1e-30f, 3.0f, 30.0f, 30.8677f, 4000.0f, 3951.1f, 1e6f, 1e30f,
                                      std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN()};
    for (float hz = 20.0f; hz < 5000.0f; hz *= 1.0007f)
        frequencies.push_back(hz);
    // Both sides of every boundary between rows, a few floats apart.
    for (int r = 0; r + 1 < kNoteTableRows; ++r) {
        float boundary = std::sqrt(notes[static_cast<size_t>(r)].frequencyHz * notes[static_cast<size_t>(r + 1)].frequencyHz);
        for (int step = 0; step < 4; ++step)
            boundary = std::nextafter(boundary, 0.0f);
        for (int step = 0; step < 8; ++step, boundary = std::nextafter(boundary, 1e9f))
            frequencies.push_back(boundary);
    }
    PvPitchShiftWhammy shifter;
    shifter.setHarmonizerMode(PvPitchShiftWhammy::slave);
    shifter.setHarmonizer(0, 0, 3, 0, 0.0f);
    for (float hz : frequencies) {
        shifter.setHarmonizerSlaveFreq(hz);
        shifter.updateCurrentPitchClass();
        ASSERT_EQ(shifter.currentPitchClass(), nearestOfAll(hz)) << hz << " Hz";
    }
}

// Voices run as one give, bit for bit, what each gives on its own, with and
// without the bridge to the core rate, across a key change, a reset and
// blocks of every length.
TEST(PvPitchShiftWhammy, VoicesRunAsOneMatchVoicesRunAlone)
{
    platform::ScopedFlushToZero ftz;
    const int intervals[] = {3, -3, -5, -8};
    const int octaves[] = {0, 0, 0, -1};
    for (float rate : {44100.0f, 48000.0f}) {
        SCOPED_TRACE(rate);
        std::array<PvPitchShiftWhammy, 4> alone, together;
        std::array<PvPitchShiftWhammy*, 4> voices{};
        for (size_t k = 0; k < 4; ++k) {
            voices[k] = &together[k];
            for (PvPitchShiftWhammy* s : {&alone[k], &together[k]}) {
                s->setSampleRate(rate);
                s->setMaxBlockSize(300);
                s->reset();
                s->setHarmonizerMode(k == 0 ? PvPitchShiftWhammy::master : PvPitchShiftWhammy::slave);
                s->setHarmonizer(4, 0, intervals[k], octaves[k], 0.0f);
            }
        }
        GuitarSignal guitar(rate, 3);
        std::array<std::vector<float>, 4> a, b;
        for (auto* outputs : {&a, &b})
            for (auto& o : *outputs)
                o.assign(700, 0.0f);
        int length = 1;
        for (int block = 0; block < 240; ++block, length = length * 7 % 701) {
            if (block == 80)
                for (size_t k = 0; k < 4; ++k)
                    for (PvPitchShiftWhammy* s : {&alone[k], &together[k]})
                        s->setHarmonizer(9, 1, intervals[k], octaves[k], 0.0f);
            if (block == 160)
                for (size_t k = 0; k < 4; ++k) {
                    alone[k].reset();
                    together[k].reset();
                }
            std::vector<float> in(static_cast<size_t>(length));
            guitar.fill(in.data(), length);
            for (size_t k = 1; k < 4; ++k) {
                alone[k].setHarmonizerSlaveFreq(alone[0].getHarmonizerMasterFreq());
                together[k].setHarmonizerSlaveFreq(together[0].getHarmonizerMasterFreq());
            }
            for (size_t k = 0; k < 4; ++k) {
                std::vector<float> copy = in;
                alone[k].process(copy.data(), a[k].data(), length);
            }
            std::array<float*, 4> out = {b[0].data(), b[1].data(), b[2].data(), b[3].data()};
            PvPitchShiftWhammy::processVoices(voices, in.data(), out.data(), length);
            for (size_t k = 0; k < 4; ++k)
                for (int i = 0; i < length; ++i)
                    ASSERT_EQ(b[k][static_cast<size_t>(i)], a[k][static_cast<size_t>(i)])
                        << "voice " << k << ", block " << block << ", sample " << i;
        }
        EXPECT_EQ(together[0].getHarmonizerMasterFreq(), alone[0].getHarmonizerMasterFreq());
        EXPECT_GT(together[0].getHarmonizerMasterFreq(), 0.0f);
    }
}

TEST(PvPitchShiftWhammy, SetHarmonizerTakesTheIntervalAtOnce)
{
    PvPitchShiftWhammy e;
    // C minor, a third above, threshold 0.5.
    e.setHarmonizer(0, 1, 3, 0, 0.5f);
    EXPECT_TRUE(e.harmonizerOn());
    EXPECT_EQ(e.getSemitone(), 3.0f);
    EXPECT_EQ(e.getCurrentSemitone(), 3.0f);
    EXPECT_EQ(e.levelThreshold(), 30.5f);
    // Octave 5 is held to 2: 3 + 24 = 27, held to 24.
    e.setHarmonizer(0, 1, 3, 5, 0.5f);
    EXPECT_EQ(e.octave(), 2);
    EXPECT_EQ(e.getSemitone(), 24.0f);
    // The major scale starts from no shift.
    e.setHarmonizer(0, 0, 3, 0, 0.5f);
    EXPECT_EQ(e.getSemitone(), 0.0f);
    e.setSemitone(-30.0f);
    EXPECT_FALSE(e.harmonizerOn());
    EXPECT_EQ(e.getSemitone(), -24.0f);
}

// A slave handed the frequency of a played note takes the interval's shift
// for that note's degree once a loud onset arrives.
float slaveShiftFor(float noteHz, int key, int scale, int interval)
{
    PvPitchShiftWhammy e;
    e.setHarmonizerMode(PvPitchShiftWhammy::slave);
    e.setHarmonizer(key, scale, interval, 0, 0.0f);
    e.setHarmonizerSlaveFreq(noteHz);
    auto onset = testsig::sine(440.0f, 0.5f, 4096, 44100.0f);
    e.process(onset.data(), onset.data(), 4096);
    return e.getSemitone();
}

TEST(PvPitchShiftWhammy, ThirdAboveInCMajorFollowsTheScaleDegree)
{
    const struct {
        const char* note;
        float hz;
        float shift;
    } rows[] = {{"E", 329.63f, 3.0f}, {"F", 349.23f, 4.0f}, {"C#", 277.18f, 3.5f}, {"C", 261.63f, 4.0f},
                {"B", 493.88f, 3.0f}};
    for (const auto& row : rows)
        EXPECT_EQ(slaveShiftFor(row.hz, 0, 0, 3), row.shift) << row.note;
    // In A minor a fifth below E (degree 7) is -7; an octave up is 12 on every degree.
    EXPECT_EQ(slaveShiftFor(329.63f, 9, 1, -5), -7.0f);
    EXPECT_EQ(slaveShiftFor(329.63f, 9, 1, 8), 12.0f);
}

// The onset test reaches past the resynthesised bins (below 5512.5 Hz) when
// those stay steady: a new note handed to a slave during a held tone waits
// for an onset, and one that only a rising 10 kHz partial brings starts it.
TEST(PvPitchShiftWhammy, OnsetAboveTheResynthesisedBinsStartsTheNewNote)
{
    constexpr float kRate = 44100.0f;
    constexpr int kPart = 8192;
    PvPitchShiftWhammy e;
    e.setHarmonizerMode(PvPitchShiftWhammy::slave);
    e.setHarmonizer(0, 0, 3, 0, 0.0f);
    e.setHarmonizerSlaveFreq(329.63f); // E: a third up is 3 in C major
    std::vector<float> x = testsig::sine(440.0f, 0.5f, 3 * kPart, kRate);
    for (int i = 2 * kPart; i < 3 * kPart; ++i) {
        const float fade = std::min(1.0f, static_cast<float>(i - 2 * kPart) / 4096.0f);
        x[static_cast<size_t>(i)] += 0.1f * fade * std::sin(2.0f * 3.14159265f * 10000.0f * static_cast<float>(i) / kRate);
    }
    std::vector<float> y(x.size());
    e.process(x.data(), y.data(), kPart);
    ASSERT_EQ(e.getSemitone(), 3.0f);
    e.setHarmonizerSlaveFreq(349.23f); // F: 4
    e.process(x.data() + kPart, y.data() + kPart, kPart);
    EXPECT_EQ(e.getSemitone(), 3.0f) << "a held tone brings no onset";
    e.process(x.data() + 2 * kPart, y.data() + 2 * kPart, kPart);
    EXPECT_EQ(e.getSemitone(), 4.0f);
}

TEST(PvPitchShiftWhammy, DegreesAndKeysOutsideTheOctaveAreReduced)
{
    PvPitchShiftWhammy e;
    e.setHarmonizer(0, 0, 3, 0, 0.5f);
    e.updateHarmonizer(-7); // degree 5
    EXPECT_EQ(e.getSemitone(), 4.0f);
    e.updateHarmonizer(16); // degree 4
    EXPECT_EQ(e.getSemitone(), 3.0f);
    // Key -3 is A: E is degree 7 there, the major third above it 4.
    EXPECT_EQ(slaveShiftFor(329.63f, -3, 0, 3), 4.0f);
}

TEST(PvPitchShiftWhammy, NoPitchKeepsPitchClassB)
{
    PvPitchShiftWhammy e;
    e.setHarmonizerMode(PvPitchShiftWhammy::slave);
    e.setHarmonizer(2, 0, 3, 0, 0.5f);
    e.setHarmonizerSlaveFreq(0.0f);
    e.updateCurrentPitchClass();
    EXPECT_EQ(e.getHarmonizerMasterFreq(), 0.0f);
    EXPECT_EQ(e.currentPitchClass(), 11);
    EXPECT_EQ(e.currentDegree(), 9);
}

TEST(PvPitchShiftWhammy, MasterDetectsThePlayedNote)
{
    platform::ScopedFlushToZero ftz;
    const struct {
        float hz;
        int pitchClass;
    } notes[] = {{220.0f, 9}, {329.63f, 4}, {146.83f, 2}};
    for (const auto& note : notes) {
        PvPitchShiftWhammy e;
        e.setHarmonizer(0, 0, 3, 0, 0.2f);
        auto x = testsig::sine(note.hz, 0.5f, 16384, 44100.0f);
        for (int t = 0; t < 16384; t += 256)
            e.process(x.data() + t, x.data() + t, 256);
        e.updateCurrentPitchClass();
        EXPECT_NEAR(e.getHarmonizerMasterFreq(), note.hz, 0.02f * note.hz);
        EXPECT_EQ(e.currentPitchClass(), note.pitchClass) << note.hz;
    }
}

TEST(PvPitchShiftWhammy, TwoOctavesDownUsesTheLongestCrossfade)
{
    platform::ScopedFlushToZero ftz;
    PvPitchShiftWhammy e;
    // C minor, an octave below, one octave lower still: -24.
    e.setHarmonizer(0, 1, -8, -1, 0.5f);
    EXPECT_EQ(e.getCurrentSemitone(), -24.0f);
    e.updatePitchShiftStatus();
    EXPECT_EQ(e.synthesisHop(), 16);
    EXPECT_EQ(e.overlap(), 1008);
    auto x = testsig::sine(440.0f, 0.5f, 44100, 44100.0f);
    for (int t = 0; t + 128 <= 44100; t += 128)
        e.process(x.data() + t, x.data() + t, 128);
    EXPECT_NEAR(testsig::peakFrequency(x, 44100.0f, 50.0f, 500.0f, 0.5f, 22050), 110.0f, 1.5f);
}

TEST(PvPitchShiftWhammy, BlockLengthChangesKeepTheHarmony)
{
    PvPitchShiftWhammy e;
    e.setHarmonizerMode(PvPitchShiftWhammy::slave);
    e.setHarmonizer(0, 0, 3, 0, 0.0f);
    e.setHarmonizerSlaveFreq(329.63f);
    auto x = testsig::sine(440.0f, 0.5f, 16384, 44100.0f);
    for (int t = 0; t < 12288; t += 4096)
        e.process(x.data() + t, x.data() + t, 4096);
    ASSERT_EQ(e.getCurrentSemitone(), 3.0f);
    // A reset would glide in again from 0.
    for (int n : {100, 7, 1, 33})
        e.process(x.data() + 12288, x.data() + 12288, n);
    EXPECT_EQ(e.getCurrentSemitone(), 3.0f);
}

} // namespace
