/*
 * Checks a tuner that gathers its input into frames of 2048 samples, analyses a decimated history
 * and reports note, octave, cents and whether there is a signal. Most tests feed a steady sine
 * through SineFeed and feed, then compare the reading with the note table. The scale in NOTES is
 * shared by the tuners: setting A4, temperament or transposition on one rewrites it for the
 * others, which is why the fixture restores it after each test. The last test checks the Gaussian
 * smoothing on its own.
 */
#include "Tuner/Tuner.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A steady sine fed to a tuner in blocks of one size.
class SineFeed {
public:
    // The phase is kept in double and carried from one fill to the next, so block boundaries leave
    // no jump that could disturb the reading.
    SineFeed(float hz, float rate, float amplitude = 0.5f)
        : step_(2.0 * 3.14159265358979 * hz / rate), amplitude_(amplitude)
    {
    }

    void fill(float* out, int n)
    {
        for (int i = 0; i < n; ++i) {
            out[i] = static_cast<float>(amplitude_ * std::sin(phase_));
            phase_ += step_;
        }
    }

private:
    double step_, phase_ = 0.0;
    float amplitude_;
};

// Feeds seconds of a sine in blocks; returns the number of calls made.
int feed(ITuner& tuner, SineFeed& sine, float rate, float seconds, int block)
{
    std::vector<float> buffer(static_cast<size_t>(block));
    // A remainder shorter than a block is dropped: 1.5 s at 44100 Hz in blocks of 64 is 66150 / 64
    // = 1033 calls.
    const int calls = static_cast<int>(rate * seconds) / block;
    for (int c = 0; c < calls; ++c) {
        sine.fill(buffer.data(), block);
        tuner.process(buffer.data(), block);
    }
    return calls;
}

float equalTempered(int semitonesFromA4)
{
    // Index 57 of the table is A4, so table entry i corresponds to i - 57 semitones here.
    return 440.0f * std::pow(2.0f, static_cast<float>(semitonesFromA4) / 12.0f);
}

class TunerTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        // The scale is shared by every tuner: leave it as the next test expects.
        Tuner t;
        t.setA4Freq(440.0f);
        t.setTemperament(0);
        t.setTransposition(0);
    }

    std::unique_ptr<Tuner> make(float rate = 44100.0f)
    {
        auto t = std::make_unique<Tuner>();
        t->setSampleRate(rate);
        return t;
    }

    // The reading of a steady sine after the history has filled (16 analyses
    // at 44.1 kHz, 68 at 192 kHz) and the phase average has forgotten the
    // start (30 more).
    std::unique_ptr<Tuner> listen(float hz, float rate = 44100.0f, int block = 512)
    {
        auto t = make(rate);
        SineFeed sine(hz, rate);
        // Above a factor of 8 the history takes more frames to fill: 68 + 30 = 98 fits in 110, and
        // 16 + 30 = 46 fits in 64. The extra block in the length keeps the last frame complete if
        // float rounding costs feed one call.
        const int frames = t->decimationFactor() > 8 ? 110 : 64;
        feed(*t, sine, rate, static_cast<float>(frames * 2048 + block) / rate, block);
        return t;
    }
};

TEST_F(TunerTest, NoteTableHoldsTheDocumentedRowsAndEqualTemperamentEverywhere)
{
    struct Row {
        int index;
        float freq;
    };
    for (const Row r : {Row{0, 16.3515f}, Row{9, 27.5f}, Row{12, 32.703f}, Row{48, 261.63f}, Row{57, 440.0f},
                        Row{83, 1975.54f}})
        EXPECT_EQ(ORIGINAL_NOTE_TABLE[static_cast<size_t>(r.index)].freq, r.freq) << "entry " << r.index;
    const float reference[12] = {261.63f, 277.18f, 293.66f, 311.13f, 329.63f, 349.23f,
                                 369.99f, 392.0f,  415.3f,  440.0f,  466.16f, 493.88f};
    for (int n = 0; n < 12; ++n)
        EXPECT_EQ(ORIGINAL_NOTE_TABLE[static_cast<size_t>(48 + n)].freq, reference[n]);
    for (int i = 0; i < kNumNoteEntries; ++i) {
        const NoteEntry& e = ORIGINAL_NOTE_TABLE[static_cast<size_t>(i)];
        EXPECT_EQ(e.note, i % 12);
        EXPECT_EQ(e.octave, i / 12);
        // The table holds rounded frequencies, so they are compared by ratio; 1e-4 is about 0.17
        // cent, the same tightness in low and high octaves.
        EXPECT_NEAR(e.freq / equalTempered(i - 57), 1.0f, 1e-4f) << "entry " << i;
        if (i > 0) {
            EXPECT_GT(e.freq, ORIGINAL_NOTE_TABLE[static_cast<size_t>(i - 1)].freq);
        }
    }
}

TEST_F(TunerTest, BeforeTheFirstAnalysisItShowsC1AndNoSignal)
{
    auto t = make();
    EXPECT_EQ(t->note(), 0);
    EXPECT_EQ(t->scale(), 1.0f);
    EXPECT_EQ(t->freq(), 32.703f);
    EXPECT_EQ(t->cent(), 0.0f);
    EXPECT_FALSE(t->hasSignal());
    EXPECT_EQ(t->getParameterName(0), L"Note");
    EXPECT_EQ(t->getParameterName(2), L"Scale");
    EXPECT_EQ(t->getParameterName(3), L"");
    EXPECT_EQ(t->getParameterText(1), L"Cent");
    EXPECT_EQ(t->getParameter(7), -1.0f);
    EXPECT_EQ(t->getNumParameters(), 1);
}

TEST_F(TunerTest, DecimationBringsEveryRateNearElevenAndAHalfKilohertz)
{
    struct Row {
        float rate;
        int factor;
    };
    // The factor is the whole number nearest to rate / 11500, but at least 1: 176400 gives 15.3
    // and so 15, 192000 gives 16.7 and so 17, and 4000 gives 0.35, which is raised to 1.
    for (const Row r : {Row{44100, 4}, Row{48000, 4}, Row{88200, 8}, Row{96000, 8}, Row{176400, 15}, Row{192000, 17},
                        Row{22050, 2}, Row{32000, 3}, Row{8000, 1}, Row{4000, 1}}) {
        Tuner t;
        t.setSampleRate(r.rate);
        EXPECT_EQ(t.decimationFactor(), r.factor) << r.rate;
    }
}

TEST_F(TunerTest, SteadyA440ReadsA4AtZeroCentsInSixtyFourSampleBlocks)
{
    auto t = make();
    SineFeed sine(440.0f, 44100.0f);
    feed(*t, sine, 44100.0f, 1.5f, 64);
    // Results change only when a call completes a frame: every 32nd call.
    std::vector<float> block(64);
    int changes = 0;
    float last = t->freq();
    // 256 calls of 64 samples are 16384 samples, or eight frames, so at most eight changes can
    // show. At least one is required to prove that the reading is still being refreshed.
    for (int c = 0; c < 64 * 4; ++c) {
        sine.fill(block.data(), 64);
        t->process(block.data(), 64);
        if (t->freq() != last)
            ++changes;
        last = t->freq();
    }
    EXPECT_LE(changes, 8);
    EXPECT_GE(changes, 1);
    EXPECT_TRUE(t->hasSignal());
    EXPECT_EQ(t->note(), 9);
    EXPECT_EQ(t->scale(), 4.0f);
    EXPECT_NEAR(t->freq(), 440.0f, 0.25f);
    EXPECT_NEAR(t->cent(), 0.0f, 1.0f);
    EXPECT_EQ(t->getParameterText(0), L"A");
    EXPECT_EQ(t->getParameter(3), 0.0f);
}

TEST_F(TunerTest, AnalysisAllocatesNothing)
{
    auto t = make();
    SineFeed sine(110.0f, 44100.0f);
    std::vector<float> block(4096);
    sine.fill(block.data(), 4096);
    // Opened after the tuner and the buffer exist, so that their own allocations are not counted.
    // Each 4096-sample call completes two frames, which puts sixteen analyses inside the scope.
    AllocationScope scope;
    for (int c = 0; c < 8; ++c)
        t->process(block.data(), 4096);
    EXPECT_EQ(scope.count(), 0u);
}

TEST_F(TunerTest, NoUsablePitchAboveTwoKilohertzOrInSilence)
{
    auto high = listen(2500.0f);
    EXPECT_FALSE(high->hasSignal());

    auto t = listen(440.0f);
    ASSERT_TRUE(t->hasSignal());
    SineFeed silence(440.0f, 44100.0f, 0.0f);
    // 0.1 s is 4410 samples, which feed turns into two calls of 2048. Two silent frames are enough
    // to drop the signal, though the history takes sixteen analyses to fill.
    feed(*t, silence, 44100.0f, 0.1f, 2048);
    EXPECT_FALSE(t->hasSignal());
    EXPECT_EQ(t->getParameter(3), 1.0f);
    EXPECT_EQ(t->getParameter(0), 440.0f) << "the frequency of a failed analysis reads as 440";
    // 34 calls of 64 samples make 2176, enough to complete one more silent frame; after it the
    // note and cents have gone back to zero.
    feed(*t, silence, 44100.0f, 0.05f, 64);
    EXPECT_EQ(t->note(), 0);
    EXPECT_EQ(t->cent(), 0.0f);
}

TEST_F(TunerTest, OctaveIsThatOfTheNoteNamed)
{
    auto t = listen(520.0f); // just under C5: the upper neighbour of B4 is named
    EXPECT_EQ(t->note(), 0);
    // 520 Hz lies about 10.8 cents below C5 and above B4. Taking the octave from the lower
    // neighbour would give C4 here, a whole octave off.
    EXPECT_EQ(t->scale(), 5.0f);
    EXPECT_NEAR(t->cent(), 1200.0f * std::log2(520.0f / 523.25f), 1.0f);
}

TEST_F(TunerTest, SweepFromLowEToHighEReadsWithinOneCent)
{
    // E2 (82.41 Hz) to E6 (1318.5 Hz), every semitone.
    for (int m = -29; m <= 19; ++m) {
        const float hz = equalTempered(m);
        auto t = listen(hz);
        const int index = m + 57;
        // Measured against the rounded table entry rather than taken as zero. The first step, m =
        // -29, is index 28: note 4, octave 2.
        const float expected = 1200.0f * std::log2(hz / ORIGINAL_NOTE_TABLE[static_cast<size_t>(index)].freq);
        ASSERT_TRUE(t->hasSignal()) << hz;
        EXPECT_EQ(t->note(), index % 12) << hz;
        EXPECT_EQ(t->scale(), static_cast<float>(index / 12)) << hz;
        EXPECT_NEAR(t->cent(), expected, 1.0f) << hz;
    }
}

TEST_F(TunerTest, ReadsWithinOneCentAtEveryHostRate)
{
    for (float rate : {22050.0f, 32000.0f, 48000.0f, 96000.0f, 176400.0f, 192000.0f, 8000.0f}) {
        auto t = listen(196.0f, rate, 512);
        ASSERT_TRUE(t->hasSignal()) << rate;
        EXPECT_EQ(t->note(), 7) << rate;
        EXPECT_NEAR(t->cent(), 0.0f, 1.0f) << rate;
    }
}

TEST_F(TunerTest, LongHostBlocksAreAnalysedFrameByFrame)
{
    auto framed = make();
    auto whole = make();
    // Two generators, because each tuner needs its own running phase; both produce the same
    // samples, so the frequencies can be compared for exact equality.
    SineFeed a(330.0f, 44100.0f), b(330.0f, 44100.0f);
    std::vector<float> frame(2048), block(8192);
    for (int call = 0; call < 12; ++call) {
        b.fill(block.data(), 8192);
        whole->process(block.data(), 8192);
        for (int f = 0; f < 4; ++f) {
            a.fill(frame.data(), 2048);
            framed->process(frame.data(), 2048);
        }
        ASSERT_EQ(whole->freq(), framed->freq()) << "call " << call;
    }
    EXPECT_EQ(whole->note(), 4);
    whole->process(block.data(), 0); // an empty block changes nothing
    EXPECT_EQ(whole->freq(), framed->freq());
}

TEST_F(TunerTest, TemperamentsMoveTheReferenceOctaveAroundA)
{
    Tuner t;
    t.setA4Freq(440.0f);
    t.setTemperament(1);
    EXPECT_NEAR(NOTES[48].freq.load(), 440.0f * 16.0f / 27.0f, 1e-3f); // 260.74
    // A4 is the anchor: a temperament moves the other notes of the reference octave around it, and
    // the remaining octaves are then derived from that one.
    EXPECT_EQ(NOTES[57].freq.load(), 440.0f);
    t.setTemperament(3);
    EXPECT_NEAR(NOTES[48].freq.load(), 264.0f, 1e-3f);
    EXPECT_NEAR(NOTES[55].freq.load(), 396.0f, 1e-3f);
    t.setTemperament(2);
    EXPECT_NEAR(NOTES[48].freq.load(), 2.0f * 440.0f / 3.3437018f, 1e-3f);
    EXPECT_NEAR(NOTES[52].freq.load(), 1.25f * 2.0f * 440.0f / 3.3437018f, 1e-3f);
    // An unknown temperament leaves the reference octave and rebuilds from it.
    t.setTemperament(7);
    EXPECT_NEAR(NOTES[48].freq.load(), 2.0f * 440.0f / 3.3437018f, 1e-3f);
    EXPECT_NEAR(NOTES[36].freq.load(), 440.0f / 3.3437018f, 1e-3f);
    for (int temperament = 0; temperament <= 3; ++temperament) {
        t.setTemperament(temperament);
        t.setA4Freq(442.0f);
        // The chosen temperament survives a new A4, which is again met exactly. Octaves are exact
        // as well, since halving and doubling a float loses nothing: 442 / 2 = 221 and 442 * 4 =
        // 1768.
        EXPECT_EQ(NOTES[57].freq.load(), 442.0f) << temperament;
        EXPECT_EQ(NOTES[45].freq.load(), 221.0f) << temperament;
        EXPECT_EQ(NOTES[81].freq.load(), 1768.0f) << temperament;
        t.setA4Freq(440.0f);
    }
    t.setTemperament(0);
    EXPECT_NEAR(NOTES[48].freq.load(), 261.6256f, 1e-3f);
}

TEST_F(TunerTest, ReferenceA442NamesA442AtZeroCents)
{
    auto t = make();
    t->setA4Freq(442.0f);
    SineFeed sine(442.0f, 44100.0f);
    feed(*t, sine, 44100.0f, 2.0f, 256);
    EXPECT_EQ(t->note(), 9);
    EXPECT_NEAR(t->cent(), 0.0f, 1.0f);
    // The running tuner picks up the new reference without a restart: the same 442 Hz tone now
    // reads about 7.85 cents sharp.
    t->setA4Freq(440.0f);
    feed(*t, sine, 44100.0f, 0.5f, 256);
    EXPECT_NEAR(t->cent(), 1200.0f * std::log2(442.0f / 440.0f), 1.0f);
}

TEST_F(TunerTest, TranspositionRelabelsNotesAndOctaves)
{
    Tuner t;
    t.setTransposition(-2);
    // The label of entry i is that of i minus the transposition: 58 + 2 = 60 is note 0 of octave
    // 5. The frequencies stay where they are, so the octave has to follow the label across the C
    // boundary.
    EXPECT_EQ(NOTES[58].note.load(), 0); // a sounding A#4 reads C5
    EXPECT_EQ(NOTES[58].octave.load(), 5);
    EXPECT_EQ(NOTES[57].note.load(), 11); // a sounding A4 reads B4
    EXPECT_EQ(NOTES[57].octave.load(), 4);
    EXPECT_EQ(NOTES[48].note.load(), 2);
    EXPECT_EQ(NOTES[48].octave.load(), 4);

    t.setTransposition(2);
    EXPECT_EQ(NOTES[48].note.load(), 10); // a sounding C4 reads A#3
    EXPECT_EQ(NOTES[48].octave.load(), 3);
    EXPECT_EQ(NOTES[50].note.load(), 0); // a sounding D4 reads C4
    EXPECT_EQ(NOTES[50].octave.load(), 4);

    t.setTransposition(7); // ignored
    // The labels from the transposition of 2 must still stand; applying 7 would have turned entry
    // 50 into note 7.
    EXPECT_EQ(NOTES[50].note.load(), 0);
    t.setTransposition(0);
    for (int i = 0; i < kNumNoteEntries; ++i) {
        EXPECT_EQ(NOTES[static_cast<size_t>(i)].note.load(), i % 12);
        EXPECT_EQ(NOTES[static_cast<size_t>(i)].octave.load(), i / 12);
    }
}

TEST_F(TunerTest, TransposedTunerNamesASoundingASharpAsC5)
{
    auto t = make();
    t->setTransposition(-2);
    SineFeed sine(466.3f, 44100.0f); // at or just above A#4's table frequency
    feed(*t, sine, 44100.0f, 2.0f, 512);
    EXPECT_EQ(t->note(), 0);
    EXPECT_EQ(t->scale(), 5.0f);
}

TEST(TunerSmoothing, GaussianKernelOfFiveTapsHasTheDocumentedWeights)
{
    AutoBuffer buf, scratch;
    buf.resizeTo(11);
    scratch.resizeTo(11);
    buf.data[5] = 1.0f;
    applyGaussianSmoothing(buf, 11, 5, 1.0f, scratch);
    // The weights are exp(-k * k / 2) for k from -2 to 2, divided by their sum 2.4837, so the
    // middle one is 1 / 2.4837 = 0.40262.
    const float expected[5] = {0.05449f, 0.24420f, 0.40262f, 0.24420f, 0.05449f};
    for (int i = 0; i < 5; ++i)
        EXPECT_NEAR(buf.data[3 + i], expected[i], 1e-5f);
    EXPECT_EQ(buf.data[2], 0.0f);
    // The edge bins are repeated beyond either end.
    buf.resizeTo(11);
    std::fill_n(buf.data, 11, 0.0f);
    buf.data[0] = 1.0f;
    applyGaussianSmoothing(buf, 11, 5, 1.0f, scratch);
    // Bin 0 sees the 1 three times, in its own place and in the two repeated bins to its left,
    // hence the three weights. Treating the outside as zero would give 0.40262.
    EXPECT_NEAR(buf.data[0], 0.05449f + 0.24420f + 0.40262f, 1e-5f);
}

} // namespace
