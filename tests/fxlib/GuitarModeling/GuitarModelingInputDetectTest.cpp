#include "GuitarModeling/GuitarModelingInputDetect.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

constexpr float kRate = 44100.0f;
constexpr double kFrameSeconds = 256.0 / 5512.5;

struct Pluck {
    double startSeconds;
    float amplitude = 0.3f;
    float decaySeconds = 0.3f;
    float hz = 330.0f;
};

// Picked notes: a sharp attack, three harmonics, an exponential decay; each
// note adds to what still rings.
std::vector<float> plucks(const std::vector<Pluck>& notes, double seconds, float rate)
{
    std::vector<float> s(static_cast<size_t>(seconds * rate), 0.0f);
    for (const auto& n : notes) {
        const size_t start = static_cast<size_t>(n.startSeconds * rate);
        // Twelve decay times take a note below -100 dB.
        const size_t end = std::min(s.size(), start + static_cast<size_t>(12.0f * n.decaySeconds * rate));
        for (size_t i = start; i < end; ++i) {
            const double t = static_cast<double>(i - start) / rate;
            const double w = 2.0 * 3.141592653589793 * n.hz * t;
            const double tone = std::sin(w) + 0.5 * std::sin(2.0 * w) + 0.25 * std::sin(3.0 * w);
            s[i] += static_cast<float>(n.amplitude / 1.75 * std::exp(-t / n.decaySeconds) * tone);
        }
    }
    return s;
}

std::vector<Pluck> everySecond(int count, double from = 0.5)
{
    std::vector<Pluck> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back({from + i});
    return notes;
}

std::unique_ptr<GuitarModelingInputDetect> detector(int mode, float rate = kRate)
{
    auto d = std::make_unique<GuitarModelingInputDetect>();
    d->setSampleRate(rate);
    d->setLevelCheckMode(mode);
    d->reset();
    return d;
}

// Feeds s in blocks and calls watch(detector, samples fed so far) after each.
template <class Watch>
void feed(GuitarModelingInputDetect& d, const std::vector<float>& s, int block, Watch watch)
{
    for (size_t start = 0; start < s.size(); start += static_cast<size_t>(block)) {
        const int n = static_cast<int>(std::min(s.size() - start, static_cast<size_t>(block)));
        d.analyze(s.data() + start, n);
        watch(d, start + static_cast<size_t>(n));
    }
}

void feed(GuitarModelingInputDetect& d, const std::vector<float>& s, int block = 128)
{
    feed(d, s, block, [](GuitarModelingInputDetect&, size_t) {});
}

} // namespace

TEST(GuitarModelingInputDetect, SixCloseNotesHoldSuccessForTwoSecondsThenSucceed)
{
    for (float rate : {44100.0f, 48000.0f}) {
        auto d = detector(0, rate);
        int maxCountBeforeTwo = 0;
        size_t atTwo = 0, atThree = 0;
        feed(*d, plucks(everySecond(6), 9.0, rate), 128, [&](GuitarModelingInputDetect& x, size_t fed) {
            if (x.getInputStatus() == 2 && atTwo == 0)
                atTwo = fed;
            if (x.getInputStatus() == 3 && atThree == 0)
                atThree = fed;
            if (atTwo == 0)
                maxCountBeforeTwo = std::max(maxCountBeforeTwo, x.getInputNoteCnt());
            EXPECT_NE(x.getInputStatus(), 4) << rate;
        });
        EXPECT_EQ(maxCountBeforeTwo, 5) << rate;
        EXPECT_EQ(d->getInputNoteCnt(), 6) << rate;
        // The sixth note at 5.5 s, its onset within a few frames.
        EXPECT_NEAR(static_cast<double>(atTwo) / rate, 5.5, 0.25) << rate;
        // 11025 analysis samples, counted in whole resampled blocks (128
        // host samples give 16 at 44.1 kHz, 15 at 48 kHz).
        const int perBlock = static_cast<int>(std::lround(128.0f * (5512.5f / rate)));
        const int hold = static_cast<int>((atThree - atTwo) / 128) * perBlock;
        EXPECT_GE(hold, 11025) << rate;
        EXPECT_LT(hold, 11025 + perBlock) << rate;
        EXPECT_EQ(d->getInputDetectionFailedReason(), 0) << rate;
    }
}

TEST(GuitarModelingInputDetect, TwoNotesThenSilenceFailWithReasonOneReadOnce)
{
    auto d = detector(0);
    int statusBeforeSilence = -1;
    feed(*d, plucks(everySecond(2), 4.0, kRate), 128, [&](GuitarModelingInputDetect& x, size_t fed) {
        if (fed <= static_cast<size_t>(2.0 * kRate))
            statusBeforeSilence = x.getInputStatus();
    });
    EXPECT_EQ(statusBeforeSilence, 1);
    EXPECT_EQ(d->getInputStatus(), 4);
    EXPECT_EQ(d->getInputNoteCnt(), 2);
    EXPECT_EQ(d->getInputDetectionFailedReason(), 1);
    EXPECT_EQ(d->getInputDetectionFailedReason(), 0);
    // A failed check examines nothing more until the next reset.
    feed(*d, plucks(everySecond(3), 3.0, kRate));
    EXPECT_EQ(d->getInputNoteCnt(), 2);
    d->reset();
    EXPECT_EQ(d->getInputStatus(), 0);
    EXPECT_EQ(d->getInputNoteCnt(), 0);
    EXPECT_EQ(d->getInputDetectionFailedReason(), 0);
}

// A note 51 frames or more after the one before fails the check (reason 2),
// one a little sooner is counted; the earlier note rings all the while.
TEST(GuitarModelingInputDetect, LateNoteFailsWithReasonTwo)
{
    struct Case {
        double framesLate;
        int status, reason;
    } cases[] = {{48.0, 1, 0}, {52.5, 4, 2}};
    for (const auto& c : cases) {
        auto notes = everySecond(3);
        notes[2].decaySeconds = 2.0f;
        notes.push_back({notes[2].startSeconds + c.framesLate * kFrameSeconds});
        auto d = detector(0);
        feed(*d, plucks(notes, notes[3].startSeconds + 0.4, kRate));
        EXPECT_EQ(d->getInputNoteCnt(), 4) << c.framesLate;
        EXPECT_EQ(d->getInputStatus(), c.status) << c.framesLate;
        EXPECT_EQ(d->getInputDetectionFailedReason(), c.reason) << c.framesLate;
    }
}

TEST(GuitarModelingInputDetect, LevelCheckClassifiesLoudInputWithinOneSecondAndNeverSucceeds)
{
    auto d = detector(1);
    std::vector<Pluck> notes;
    for (int i = 0; i < 20; ++i)
        notes.push_back({0.1 + 0.45 * i, 0.9f, 0.5f});
    const auto loud = plucks(notes, 10.0, kRate);
    // 5513 analysis samples are 44104 host samples at 44.1 kHz.
    int classAtOneSecond = -1;
    feed(*d, loud, 128, [&](GuitarModelingInputDetect& x, size_t fed) {
        if (fed <= 44104)
            classAtOneSecond = x.getPreviewStatus();
        EXPECT_LE(x.getInputStatus(), 1);
    });
    EXPECT_EQ(classAtOneSecond, 3);
    EXPECT_GE(d->getInputNoteCnt(), 10);
    EXPECT_EQ(d->getInputDetectionFailedReason(), 0);

    // A new check keeps the last class and the mode.
    d->reset();
    EXPECT_EQ(d->getPreviewStatus(), 3);
    EXPECT_EQ(d->getInputNoteCnt(), 0);
    feed(*d, std::vector<float>(static_cast<size_t>(kRate / 2), 0.0f));
    EXPECT_EQ(d->getPreviewStatus(), 3);
    feed(*d, std::vector<float>(static_cast<size_t>(kRate), 0.0f));
    EXPECT_EQ(d->getPreviewStatus(), 0);
}

TEST(GuitarModelingInputDetect, LevelClassesFollowThePeakEnvelope)
{
    // Input peak amplitude -> class; limits 0.14 and 1.4 on the amplified
    // envelope (-38.3 and -18.3 dBFS at the input).
    struct Case {
        float amplitude;
        int levelClass;
    } cases[] = {{0.0f, 0}, {0.004f, 1}, {0.05f, 2}, {0.6f, 3}};
    for (const auto& c : cases) {
        auto d = detector(1);
        std::vector<Pluck> notes;
        for (int i = 0; i < 6; ++i)
            notes.push_back({0.1 + 0.5 * i, c.amplitude, 2.0f});
        feed(*d, plucks(notes, 3.0, kRate));
        EXPECT_EQ(d->getPreviewStatus(), c.levelClass) << c.amplitude;
    }
}

// A note into a steady louder sound does not lift the envelope fourfold
// within 36 ms, so it does not arm note counting; the same note out of
// silence does.
TEST(GuitarModelingInputDetect, NoteIntoSteadyLouderSoundIsNotCounted)
{
    const int n = static_cast<int>(6.0 * kRate);
    std::vector<float> steady(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        steady[static_cast<size_t>(i)] = 0.3f * std::min(t / 2.0f, 1.0f) * std::sin(6.2831853f * 196.0f * t);
    }
    const auto note = plucks({{3.5, 0.25f, 0.5f, 523.0f}}, 6.0, kRate);
    std::vector<float> mixed(steady);
    for (size_t i = 0; i < mixed.size(); ++i)
        mixed[i] += note[i];

    auto d = detector(0);
    feed(*d, mixed);
    EXPECT_EQ(d->getInputNoteCnt(), 0);
    EXPECT_EQ(d->getInputStatus(), 0);

    auto alone = detector(0);
    feed(*alone, note);
    EXPECT_EQ(alone->getInputNoteCnt(), 1);
}

// The frame number wraps at 32768 frames (about 25 minutes) without
// disturbing the spacing of notes: six close notes across the wrap succeed.
TEST(GuitarModelingInputDetect, NotesAcrossTheFrameWrapStillCount)
{
    auto d = detector(0);
    const float rate = 5512.5f;
    const std::vector<float> silence(256 * 64, 0.0f);
    const int silentFrames = 32768 - 64;
    for (int f = 0; f < silentFrames; f += 64)
        d->core_process(silence.data(), static_cast<int>(silence.size()));
    const auto notes = plucks(everySecond(6, 0.2), 8.0, rate);
    for (size_t i = 0; i < notes.size(); i += 16)
        d->core_process(notes.data() + i, static_cast<int>(std::min<size_t>(16, notes.size() - i)));
    EXPECT_EQ(d->getInputNoteCnt(), 6);
    EXPECT_EQ(d->getInputStatus(), 3);
}

// The 1024-sample ring is fed in pieces, and a status reached in a block
// stands for the rest of it: blocks of 16384 samples count the notes and end
// in the status that 128-sample blocks give, also when the player stops and
// picks again within one block.
TEST(GuitarModelingInputDetect, LongBlocksEndAsShortOnes)
{
    auto stopAndPickAgain = plucks({{0.1}, {0.8}}, 0.98, kRate);
    std::fill(stopAndPickAgain.begin() + static_cast<long>(0.65 * kRate),
              stopAndPickAgain.begin() + static_cast<long>(0.8 * kRate), 0.0f);
    struct Case {
        std::vector<float> signal;
        int notes, status;
    } cases[] = {{plucks(everySecond(4, 0.3), 4.0, kRate), 4, 1}, {stopAndPickAgain, 1, 4}};
    for (const auto& c : cases) {
        // The last 16384 samples go in one block.
        const std::vector<float> head(c.signal.begin(), c.signal.end() - 16384);
        const std::vector<float> tail(c.signal.end() - 16384, c.signal.end());
        auto whole = detector(0);
        whole->setMaxBlockSize(16384);
        auto pieces = detector(0);
        feed(*whole, head);
        whole->analyze(tail.data(), 16384);
        feed(*pieces, c.signal);
        EXPECT_EQ(pieces->getInputNoteCnt(), c.notes);
        EXPECT_EQ(pieces->getInputStatus(), c.status);
        EXPECT_EQ(whole->getInputNoteCnt(), c.notes);
        EXPECT_EQ(whole->getInputStatus(), c.status);
        EXPECT_EQ(whole->getInputDetectionFailedReason(), pieces->getInputDetectionFailedReason());
    }
}

TEST(GuitarModelingInputDetect, AnalysingAllocatesNothingAtAnyPreparedBlockLength)
{
    for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
        for (int mode : {0, 1}) {
            auto d = std::make_unique<GuitarModelingInputDetect>();
            d->setMaxBlockSize(2048);
            d->setSampleRate(rate);
            d->setLevelCheckMode(mode);
            d->reset();
            const auto signal = plucks(everySecond(2, 0.1), 2.0, rate);
            AllocationScope scope;
            size_t at = 0;
            for (int n : {1, 2048, 7, 128, 2047, 333, 2048, 1})
                for (int r = 0; r < 3; ++r, at = (at + static_cast<size_t>(n)) % (signal.size() - 2048))
                    d->analyze(signal.data() + at, n);
            EXPECT_EQ(scope.count(), 0u) << rate << " mode " << mode;
        }
    }
}
