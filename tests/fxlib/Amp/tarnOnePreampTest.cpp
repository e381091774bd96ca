/*
 * Checks tarnOnePreamp from its parameters and texts down to the settings in its chains and
 * multiband block, and then the sound it makes. The fixture's running() prepares a preamp at a
 * rate and plays out its power fade, and run() passes one block through it. Type changes get the
 * closest look: they load a table row over the type parameters, must not allocate, and can also be
 * staged outside a lock and installed under it. Constructing or preparing a preamp writes the
 * global LibCommon::sampleRate, so the order in which instances are made matters to several tests.
 */
#include "Amp/tarnOnePreamp.h"
#include "Amp/tarnOnePreampTypes.h"
#include "Common/LibCommon.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/AllocationCounter.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using preamptypes::kTubeStageTypes;

namespace {

// Both hooks set 44100 Hz, the rate the preamp's constructor leaves behind, so a test that
// prepares at another rate does not pass it on.
class tarnOnePreampTest : public ::testing::Test {
protected:
    void SetUp() override { LibCommon::sampleRate = 44100.0f; }
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    // A preamp as the audio engine makes one: the running rate, switched on,
    // past its power fade.
    static std::unique_ptr<tarnOnePreamp> running(float rate = 44100.0f)
    {
        auto fx = std::make_unique<tarnOnePreamp>();
        // The constructor sets the library rate to 44100, so the wanted rate has to be given after
        // it. The library rate then stays at this value once running() returns, which some tests
        // rely on.
        fx->prepare(rate, fx->maxBlockSize());
        fx->powerOn(true);
        std::vector<float> silence(512, 0.0f), out(512);
        // Four blocks of 512 make 2048 samples of silence, about 46 ms at 44.1 kHz.
        for (int i = 0; i < 4; ++i)
            run(*fx, silence, out);
        return fx;
    }

    // Passes the whole of in as a single block, so out must be at least as long. The input is not
    // const because the preamp may filter it in place; see TightFiltersTheCallersInputInPlace.
    static void run(tarnOnePreamp& fx, std::vector<float>& in, std::vector<float>& out)
    {
        float* ins[1] = {in.data()};
        float* outs[1] = {out.data()};
        fx.process(ins, outs, static_cast<int>(in.size()));
    }

    // Builds its generator on each call, so equal arguments give equal samples.
    static std::vector<float> guitar(int n, float rate = 44100.0f)
    {
        GuitarSignal signal(rate, 3);
        std::vector<float> x(static_cast<size_t>(n));
        signal.fill(x.data(), n);
        return x;
    }

    // Covers the test's own thread only; a test that starts another thread needs one there as
    // well.
    platform::ScopedFlushToZero ftz_;
};

// Compares the stored parameters with the table row of a type. Entry i of the row belongs to
// parameter kFirstTypeParam + i.
void expectTypeParameters(tarnOnePreamp& fx, int type)
{
    const auto& row = kTubeStageTypes[static_cast<size_t>(type)];
    for (int i = 0; i < preamptypes::kNumTypeParams; ++i)
        EXPECT_EQ(fx.getParameter(preamptypes::kFirstTypeParam + i), row.params[static_cast<size_t>(i)])
            << "type " << type << " parameter " << preamptypes::kFirstTypeParam + i;
}

TEST_F(tarnOnePreampTest, ConstructionSetsTheDefaultsAndLeaves44100)
{
    // Starts from another rate, so that 44100 afterwards can only have been written by the
    // constructor.
    LibCommon::sampleRate = 48000.0f;
    tarnOnePreamp fx;
    EXPECT_EQ(LibCommon::sampleRate, 44100.0f);
    EXPECT_EQ(fx.getNumParameters(), 39);
    const float defaults[] = {0, 0, 0.001f, 0.5f, 0, 0.5f, 0, 0.5f, 0.5f, 0.5f};
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(fx.getParameter(i), defaults[i]) << i;
    expectTypeParameters(fx, 0);
    // One index below the range and one above it: both read as 0.
    EXPECT_EQ(fx.getParameter(-1), 0.0f);
    EXPECT_EQ(fx.getParameter(39), 0.0f);
    EXPECT_EQ(fx.getTubeStageType(), 0);
    EXPECT_EQ(fx.getOverSampling(), 4);
}

TEST_F(tarnOnePreampTest, DefaultTextsOfEveryParameter)
{
    tarnOnePreamp fx;
    const wchar_t* expected[] = {
        L"Single GainKnob", L"PreampNL Custom", L"", L"5.0", L"", L"5.0", L"0.0", L"5.0",
        L"Pregain 0.00f dB", L"Postgain 0.00f dB", L"Algorithm Type 0", L"CleanPre 0.00f dB",
        L"CleanPost -6.00f dB", L"TubePair 4", L"pre DC 40.00f Hz", L"post DC 40.00f Hz", L"x", L"x",
        L"Dyn BiasGain -0.10f", L"Fixed Bias 0.00f", L"MultiBandLow 100.0f Hz", L"MultiBandHigh 8000.0f Hz",
        L"Low Expd Thres -45.0f dB", L"Low Expd Ratio 1.45f", L"Low Comp Thres -34.0f dB", L"Low Comp Lv 2",
        L"Mid Comp Thres -22.5f dB", L"Mid Comp Lv 2", L"Mid Expd Thres -60.0f dB", L"Mid Expd Ratio 1.50f",
        L"x", L"x", L"x", L"x", L"x", L"Dynamic Enhance OFF", L"Dynamic Enhance Max 9.00f dB",
        L"Dynamic Enhance Range 1.00f", L"Tight 0.00f"};
    for (int i = 0; i < 39; ++i)
        EXPECT_EQ(fx.getParameterText(i), expected[i]) << i;
    // An index past the last parameter still gives a text, that of the value 0.
    EXPECT_EQ(fx.getParameterText(40), L"0.0");
    // The given value is formatted and not the stored 0.5, and the two knobs differ in whether an
    // f follows the number.
    EXPECT_EQ(fx.getParameterText(3, 0.25f), L"2.5f");
    EXPECT_EQ(fx.getParameterText(6, 0.25f), L"2.5");
    EXPECT_EQ(fx.getParameterName(7), L"7");
}

TEST_F(tarnOnePreampTest, TextsOfChangedParameters)
{
    struct Case {
        int index;
        float value;
        const wchar_t* text;
    };
    // The level parameters 8 and 9 are (v - 0.5) * 120 dB, so 1.0 gives 60 and 0.0 gives -60.
    // Compressor levels show index + 1, so 0.003 reads as 4; 0.006 has no level and falls back to
    // ten times the value, 0.06 rounded to 0.1. Frequencies are limited in the text: 2.0 shows as
    // 5 Hz and 30000 as 20000.
    const Case cases[] = {
        {0, 0.001f, L"Dual Parallel GainKnob"}, {0, 0.003f, L"TweedDeluxe Style"}, {0, 0.007f, L"TweedDeluxe Style"},
        {0, -0.002f, L"-0.0"},                  {2, 0.009f, L"On"},                 {4, 0.026f, L"Red"},
        {4, -0.001f, L"??"},                    {8, 1.0f, L"Pregain 60.00f dB"},    {9, 0.0f, L"Postgain -60.00f dB"},
        {10, 1.5f, L"Algorithm Type 0"},        {10, 2.0f, L"Algorithm Type 2"},    {10, 9.5f, L"Algorithm Type 0"},
        {10, 8.7f, L"Algorithm Type 9"},        {13, 0.01f, L"TubePair 10"},        {13, 0.011f, L"TubePair default"},
        {14, 2.0f, L"pre DC 5.00f Hz"},         {20, 10.0f, L"MultiBandLow 30.0f Hz"},
        {21, 30000.0f, L"MultiBandHigh 20000.0f Hz"},                                {25, 0.003f, L"Low Comp Lv 4"},
        {25, 0.004f, L"Low Comp Lv 5"},         {25, 0.006f, L"0.1"},               {27, 0.004f, L"Mid Comp Lv 5"},
        {29, 0.5f, L"Mid Expd Ratio 1.00f"},    {35, 0.6f, L"Dynamic Enhance ON"},  {38, 0.5f, L"Tight 0.50f"},
    };
    for (const Case& c : cases) {
        // A new preamp for each case, since a change of one parameter may rewrite others.
        tarnOnePreamp fx;
        fx.setParameter(c.index, c.value);
        EXPECT_EQ(fx.getParameterText(c.index), c.text) << c.index << " at " << c.value;
        // Limits apply to the text and not to the store: the parameter reads back exactly as it
        // was set.
        EXPECT_EQ(fx.getParameter(c.index), c.value);
    }
}

TEST_F(tarnOnePreampTest, ValueListsOfDiscreteParameters)
{
    tarnOnePreamp fx;
    struct Case {
        int index;
        int kind;
        size_t count;
    };
    const Case cases[] = {{0, 1, 4},  {1, 1, 88}, {6, 1, 88}, {2, 1, 86}, {4, 1, 86}, {13, 1, 11},
                          {25, 1, 5}, {27, 1, 5}, {3, 0, 2},  {10, 0, 2}, {38, 0, 2}};
    for (const Case& c : cases) {
        const auto [kind, values] = fx.getParameterTypeAndValueList(c.index);
        EXPECT_EQ(kind, c.kind) << c.index;
        ASSERT_EQ(values.size(), c.count) << c.index;
        // A discrete list of n entries ends at (n - 1) / 1000, so the 88 tube stage types end at
        // 0.087. A continuous parameter lists just two values and ends at 1.
        EXPECT_EQ(values.back(), c.kind == 1 ? static_cast<float>(c.count - 1) / 1000.0f : 1.0f) << c.index;
    }
}

TEST_F(tarnOnePreampTest, TubeStageTypeAbove87LoadsTheLastRow)
{
    tarnOnePreamp fx;
    // 0.09 stands for type 90 and is brought down to 87, the last row. The parameter itself keeps
    // 0.09, so the value read back and the type in use can differ.
    fx.setParameter(1, 0.09f);
    EXPECT_EQ(fx.getTubeStageType(), 87);
    EXPECT_EQ(fx.getParameterText(1), L"PreampNL BE100V2");
    EXPECT_EQ(fx.getParameter(1), 0.09f);
    expectTypeParameters(fx, 87);
    EXPECT_EQ(fx.getOverSampling(), 8);
}

TEST_F(tarnOnePreampTest, DocumentedRowsLoadExactly)
{
    struct Case {
        int type;
        int stages;
        int overSampling;
        std::array<bool, 4> multiband; // low expander, low compressor, mid compressor, mid expander
    };
    const Case cases[] = {{0, 2, 4, {true, true, true, true}},
                          {5, 2, 4, {true, true, true, true}},
                          {77, 3, 4, {false, true, true, true}},
                          {10, 3, 8, {false, false, false, false}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        tarnOnePreamp fx;
        fx.setParameter(1, static_cast<float>(c.type) / 1000.0f);
        EXPECT_EQ(fx.getTubeStageType(), c.type);
        EXPECT_EQ(fx.getChainA().getTubeStagesNum(), c.stages);
        // The type sets the stage count of chain A; chain B has two stages in each of these cases,
        // also when A has three.
        EXPECT_EQ(fx.getChainB().getTubeStagesNum(), 2);
        EXPECT_EQ(fx.getOverSampling(), c.overSampling);
        const auto& mb = fx.getMultiBand();
        EXPECT_EQ(mb.getLowExpd().on, c.multiband[0]);
        EXPECT_EQ(mb.getLowComp().on, c.multiband[1]);
        EXPECT_EQ(mb.getMidComp().on, c.multiband[2]);
        EXPECT_EQ(mb.getMidExpd().on, c.multiband[3]);
        expectTypeParameters(fx, c.type);
    }
    // Type 5's parameters reach the blocks: level 0 pairs and the knees.
    tarnOnePreamp fx;
    fx.setParameter(1, 0.005f);
    const auto& mb = fx.getMultiBand();
    EXPECT_EQ(mb.getLowComp().ratio, 1.5f);
    EXPECT_EQ(mb.getMidComp().ratio, 1.5f);
    EXPECT_EQ(mb.getMidExpd().thresDb, -70.0f);
    EXPECT_EQ(mb.getMidExpd().kneeDb, 70.0f);
    EXPECT_EQ(mb.getLowExpd().kneeDb, 20.0f);
    EXPECT_EQ(mb.getLowExpd().ratio, 1.35f);
}

TEST_F(tarnOnePreampTest, TypeChangeAndRateChangeRestoreParameters10To38)
{
    tarnOnePreamp fx;
    fx.setParameter(1, 0.005f);
    fx.setParameter(11, 6.0f);
    fx.setParameter(28, -40.0f);
    fx.setParameter(38, 0.7f);
    EXPECT_EQ(fx.getParameter(11), 6.0f);
    // Choosing the type that is already set is not skipped: it loads the row again and drops the
    // three edits above.
    fx.setParameter(1, 0.005f);
    expectTypeParameters(fx, 5);

    fx.setParameter(11, 6.0f);
    fx.setParameter(26, -10.0f);
    // A rate change loads the row again too, so edits to type parameters do not survive it here.
    // The power amp keeps such edits.
    fx.prepare(48000.0f, fx.maxBlockSize());
    expectTypeParameters(fx, 5);
    EXPECT_EQ(fx.getTubeStageType(), 5);
    EXPECT_EQ(fx.getChainA().getSampleRate(), 48000.0f);
    // The edit to -10 must be gone from the compressor itself and not only from the stored
    // parameter.
    EXPECT_EQ(fx.getMultiBand().getMidComp().thresDb, -22.5f);
}

// A type change may come from the audio thread (automation, a controller):
// every table it loads, the 8x types' included, was made when the preamp was
// prepared, at every rate.
TEST_F(tarnOnePreampTest, TypeChangesAllocateNothingAtAnyRate)
{
    for (float rate : {22050.0f, 44100.0f, 48000.0f, 96000.0f, 192000.0f}) {
        SCOPED_TRACE(rate);
        LibCommon::sampleRate = rate;
        auto fx = running(rate);
        // Both buffers exist before the scope opens, so their own allocations are not counted.
        std::vector<float> in = guitar(128, rate), out(128);
        for (int type = 0; type < preamptypes::kNumTypes; ++type) {
            // A new scope for each type, so a failure names the type at fault. It takes in the
            // change and the first block after it, which would catch a table made late, on first
            // use.
            AllocationScope scope;
            fx->setParameter(tarnOnePreamp::kTubeStageType, static_cast<float>(type) / 1000.0f);
            run(*fx, in, out);
            ASSERT_EQ(scope.count(), 0u) << "type " << type << " (" << fx->getOverSampling() << "x)";
        }
    }
}

// The wrapper's way with a change: staged before its lock, installed under
// it, and what the install replaced let go of after it.
bool changeAsTheWrapperDoes(DravikLib::IFxCommon& fx, std::mutex& lock, int index, float value,
                            double* heldMicros = nullptr)
{
    // Building the change may take long or allocate, so it happens before the lock is taken.
    std::unique_ptr<DravikLib::IFxCommon::Staged> staged = fx.stageParameter(index, value);
    // Declared after staged on purpose: locals are destroyed in reverse order, so the lock is
    // released first and what the install replaced is freed after it. Swapping the two
    // declarations would put that freeing under the lock.
    const std::lock_guard guard(lock);
    // The clock starts once the lock is held, so time spent waiting for the audio thread does not
    // count.
    const auto start = std::chrono::steady_clock::now();
    // When nothing could be staged, or the install is refused, the plain setParameter runs under
    // the same lock. The result tells the caller which way was taken.
    const bool installed = staged && fx.installStaged(staged);
    if (!installed)
        fx.setParameter(index, value);
    if (heldMicros != nullptr)
        *heldMicros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    return installed;
}

// A type change is built off the wrapper's lock in each channel's spare
// voicing; under the lock only the voicings swap. Applying it under the lock
// held the audio thread for 14 us (4x to 4x) and 29 us (4x to 8x) at 96 kHz.
TEST_F(tarnOnePreampTest, ATypeChangeHoldsTheLockOnlyForAPointerSwap)
{
    const float rate = 96000.0f;
    LibCommon::sampleRate = rate;
    DravikLib::MultiChannelFx fx("Amp.Preamp");
    fx.setChannels(2);
    fx.setSampleRate(rate);
    fx.powerOn(true);
    std::vector<int> fourX, eightX;
    // Sorts the types by oversampling, leaving out type 0, so that the loop below can force a
    // switch between 8x and 4x.
    for (int type = 1; type < preamptypes::kNumTypes; ++type)
        (kTubeStageTypes[static_cast<size_t>(type)].overSampling == 8 ? eightX : fourX).push_back(type);
    // The list's size is used as a divisor below, so it must not be empty.
    ASSERT_FALSE(eightX.empty());

    std::mutex lock;
    std::atomic<bool> stop{false};
    // Needs no atomic: the audio thread writes it before it ends, and it is read only after
    // join().
    std::size_t audioAllocations = 0;
    std::thread audio([&] {
        std::vector<float> l = guitar(128, rate), r = l;
        float* io[2] = {l.data(), r.data()};
        platform::ScopedFlushToZero ftz;
        // Opened after the buffers are made. The count has to be that of this thread alone, since
        // the main thread grows its list of times meanwhile.
        AllocationScope scope;
        while (!stop.load()) {
            {
                const std::lock_guard guard(lock);
                fx.process(DravikLib::IFxCommon::ProcessParam{2, 128, io, io, io});
            }
            // Sleeps outside the lock, which gives the setting thread its chance to take it.
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        audioAllocations = scope.count();
    });
    std::vector<double> held;
    bool allInstalled = true;
    for (size_t i = 0; i < 40; ++i) {
        // Even turns take an 8x type and odd turns a 4x one: turns 0 to 3 use eightX[0], fourX[0],
        // eightX[1] and fourX[1], starting over at the end of a list.
        const int type = i % 2 == 0 ? eightX[i / 2 % eightX.size()] : fourX[i / 2 % fourX.size()];
        const float value = static_cast<float>(type) / 1000.0f;
        double micros = 0.0;
        // The call stands to the left of && so that it runs on every turn; on the right, one
        // failed install would skip the remaining changes.
        allInstalled = changeAsTheWrapperDoes(fx, lock, tarnOnePreamp::kTubeStageType, value, &micros) && allInstalled;
        held.push_back(micros);
        // The audio thread is still processing, so the parameters are read under the lock too.
        const std::lock_guard guard(lock);
        ASSERT_EQ(fx.getParameter(tarnOnePreamp::kTubeStageType), value);
        ASSERT_EQ(fx.getParameter(preamptypes::kFirstTypeParam), kTubeStageTypes[static_cast<size_t>(type)].params[0]);
    }
    // Has to come before join(), as the audio loop ends on nothing else.
    stop.store(true);
    audio.join();
    EXPECT_TRUE(allInstalled);
    EXPECT_EQ(audioAllocations, 0u);
    // The median: a preempted thread on a busy machine may hold a lock
    // longer, whatever it does under it. The swaps take about 0.1 us; a
    // sanitizer's checks make them take some 3 us.
#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    constexpr double kMostMicros = 10.0;
#else
    constexpr double kMostMicros = 2.0;
#endif
    std::sort(held.begin(), held.end());
    EXPECT_LT(held[held.size() / 2], kMostMicros) << "median " << held[held.size() / 2] << " us";
}

// The staged voicing has this one's settings and the new type, and starts
// from silence: it sounds as the plain change followed by a reset, bit for
// bit, at a rate of direct and one of FFT stage filters, and its parameters
// read back the same.
TEST_F(tarnOnePreampTest, AStagedTypeChangeSoundsAsAPlainOneAfterAReset)
{
    for (float rate : {48000.0f, 96000.0f}) {
        SCOPED_TRACE(rate);
        LibCommon::sampleRate = rate;
        auto staged = running(rate), plain = running(rate);
        std::mutex lock;
        for (tarnOnePreamp* fx : {staged.get(), plain.get()}) {
            // The type comes first, since it rewrites the type parameters, Tight among them, that
            // are set after it.
            fx->setParameter(tarnOnePreamp::kTubeStageType, 0.009f); // the tweed voicings
            fx->setParameter(tarnOnePreamp::kTopology, 0.001f);
            fx->setParameter(tarnOnePreamp::kKnobAGain, 0.8f);
            fx->setParameter(tarnOnePreamp::kKnobBType, 0.004f);
            fx->setParameter(tarnOnePreamp::kCompanionType, 0.009f);
            fx->setParameter(tarnOnePreamp::kCompanionGain, 0.3f);
            fx->setParameter(tarnOnePreamp::kTight, 0.6f);
        }
        std::vector<float> in = guitar(4096, rate), a(4096), b(4096);
        // Fills both preamps with signal before the change. A staged voicing that carried over any
        // of that state would differ from the plain one, which is reset.
        run(*staged, in, a);
        run(*plain, in, b);
        int eightX = 1;
        // Finds the first 8x type. The search ends at type 10 at the latest, which
        // DocumentedRowsLoadExactly expects to run at 8x.
        while (kTubeStageTypes[static_cast<size_t>(eightX)].overSampling != 8)
            ++eightX;
        for (int type : {eightX, 5, 9}) {
            SCOPED_TRACE(type);
            EXPECT_TRUE(changeAsTheWrapperDoes(*staged, lock, tarnOnePreamp::kTubeStageType,
                                               static_cast<float>(type) / 1000.0f));
            plain->setParameter(tarnOnePreamp::kTubeStageType, static_cast<float>(type) / 1000.0f);
            plain->reset();
            // Compares every parameter and not just those of the type, so knob and companion
            // settings lost in the swap would show before any sound is compared.
            for (int i = 0; i < tarnOnePreamp::kNumParams; ++i)
                ASSERT_EQ(staged->getParameter(i), plain->getParameter(i)) << "parameter " << i;
            run(*staged, in, a);
            run(*plain, in, b);
            ASSERT_EQ(a, b);
        }
    }
}

// A type change is designed on the setting thread, off the audio lock:
// another preamp prepared at another rate in the meantime must not make it
// design at that rate.
TEST_F(tarnOnePreampTest, ATypeChangeDesignsAtItsOwnRateWhileAnotherIsPreparedAtAnother)
{
    std::mutex lock;
    for (bool staged : {true, false}) {
        SCOPED_TRACE(staged ? "staged" : "plain");
        auto change = [&](tarnOnePreamp& fx, float value) {
            if (staged)
                ASSERT_TRUE(changeAsTheWrapperDoes(fx, lock, tarnOnePreamp::kTubeStageType, value));
            else
                fx.setParameter(tarnOnePreamp::kTubeStageType, value);
        };
        for (int type : {1, 5, 12}) {
            SCOPED_TRACE(type);
            const float value = static_cast<float>(type) / 1000.0f;
            std::vector<float> in = guitar(4096, 48000.0f), alone(4096), beside(4096);
            // The reference is changed while the library rate is still its own 48 kHz, so it shows
            // how the type should sound at that rate.
            auto reference = running(48000.0f);
            change(*reference, value);
            run(*reference, in, alone);

            auto fx = running(48000.0f);
            auto other = running(96000.0f);
            // Makes sure the trap is set: preparing the other preamp has moved the library rate
            // away from that of fx. If both were equal, the test would prove nothing.
            ASSERT_EQ(LibCommon::sampleRate, 96000.0f);
            change(*fx, value);
            run(*fx, in, beside);
            EXPECT_EQ(alone, beside);
            // And the other one, changed now, designs at 96 kHz.
            std::vector<float> in96 = guitar(4096, 96000.0f), out96(4096), ref96(4096);
            auto reference96 = running(96000.0f);
            change(*reference96, value);
            run(*reference96, in96, ref96);
            // The returned preamp is dropped at once; the call is made for its side effect of
            // setting the library rate to 48 kHz before the 96 kHz preamp changes.
            running(48000.0f);
            change(*other, value);
            run(*other, in96, out96);
            EXPECT_EQ(ref96, out96);
        }
    }
}

TEST_F(tarnOnePreampTest, SwitchingFromHighGainToClassicKeepsTheUnusedStage)
{
    tarnOnePreamp fx;
    // Type 10 brings three stages and 8x oversampling, so the 2 and 4 expected after type 5 show
    // that both go down again.
    fx.setParameter(1, 0.010f);
    fx.setParameter(1, 0.005f);
    EXPECT_EQ(fx.getChainA().getTubeStagesNum(), 2);
    EXPECT_EQ(fx.getOverSampling(), 4);
    EXPECT_EQ(fx.getAlgorithmType(), 0);
}

TEST_F(tarnOnePreampTest, NegativeTubeStageTypeOnlyResetsStagesAndOversampling)
{
    tarnOnePreamp fx;
    fx.setParameter(1, 0.010f);
    // Edited after the type is loaded, so 3.0 still standing at the end proves that the negative
    // type loaded no row.
    fx.setParameter(11, 3.0f);
    fx.setParameter(1, -0.002f);
    EXPECT_EQ(fx.getTubeStageType(), -2);
    EXPECT_EQ(fx.getChainA().getTubeStagesNum(), 2);
    EXPECT_EQ(fx.getOverSampling(), 4);
    EXPECT_EQ(fx.getParameter(11), 3.0f);
    EXPECT_EQ(fx.getParameterText(1), L"PreampNL Custom");
}

TEST_F(tarnOnePreampTest, BiasParametersActOnTheLastStageOnly)
{
    tarnOnePreamp fx;
    fx.setParameter(1, 0.077f); // three stages
    fx.setParameter(19, 0.2f);
    fx.setParameter(18, -0.3f);
    // Type 77 has three stages, so 0 and 1 must stay at zero bias and only stage 2 takes the new
    // values.
    for (int s = 0; s < 2; ++s) {
        EXPECT_EQ(fx.getChainA().getStage(s).getFixedBias(), 0.0f) << s;
        EXPECT_EQ(fx.getChainA().getStage(s).getDynamicBiasGain(), 0.0f) << s;
    }
    EXPECT_EQ(fx.getChainA().getStage(2).getFixedBias(), 0.2f);
    EXPECT_EQ(fx.getChainA().getStage(2).getDynamicBiasGain(), -0.3f);
}

TEST_F(tarnOnePreampTest, CompressorLevelsOutsideTheirPairsKeepTheLastPair)
{
    tarnOnePreamp fx;
    // Gives both compressors a known level before the higher ones under test are set.
    fx.setParameter(25, 0.002f);
    fx.setParameter(27, 0.002f);
    fx.setParameter(25, 0.003f);
    fx.setParameter(27, 0.004f);
    EXPECT_EQ(fx.getMultiBand().getLowComp().ratio, 4.0f);
    EXPECT_EQ(fx.getMultiBand().getMidComp().ratio, 5.0f);
    // The makeup is held as a factor and not in dB: 9 dB is 10^(9/20), about 2.82.
    EXPECT_FLOAT_EQ(fx.getMultiBand().getMidComp().makeup, std::pow(10.0f, 9.0f / 20.0f));
}

TEST_F(tarnOnePreampTest, TweedWeightsFollowKnobAOnlyUnderType9)
{
    tarnOnePreamp fx;
    fx.setParameter(3, 0.75f);
    EXPECT_EQ(fx.getMainTweedWeight(), 0.0f);
    EXPECT_EQ(fx.getSecondTweedWeight(), 0.0f);
    fx.setParameter(1, 0.009f);
    // The knob is set again once type 9 is loaded, so the weights come from a knob change made
    // under that type. At 0.75 both weights are 0.5; at 0.25 the main one takes everything.
    fx.setParameter(3, 0.75f);
    EXPECT_FLOAT_EQ(fx.getMainTweedWeight(), 0.5f);
    EXPECT_FLOAT_EQ(fx.getSecondTweedWeight(), 0.5f);
    fx.setParameter(3, 0.25f);
    EXPECT_EQ(fx.getMainTweedWeight(), 1.0f);
    EXPECT_EQ(fx.getSecondTweedWeight(), 0.0f);
}

TEST_F(tarnOnePreampTest, DynamicEnhanceMapsKnobAToTheDetectorGain)
{
    tarnOnePreamp fx;
    fx.setParameter(36, 6.0f);
    fx.setParameter(3, 0.9f);
    EXPECT_EQ(fx.getChainA().getDetectorGainDb(), 0.0f) << "off: the detector gain stays";
    fx.setParameter(35, 1.0f);
    fx.setParameter(36, 6.0f);
    // Only the upper half of the knob counts, stretched to 0 to 1: (0.9 - 0.5) * 2 is 0.8, times
    // the maximum of 6 dB gives 4.8 dB. At 0.4 the knob is below the middle and the gain is 0.
    EXPECT_FLOAT_EQ(fx.getChainA().getDetectorGainDb(), 6.0f * 0.8f);
    fx.setParameter(3, 0.4f);
    EXPECT_EQ(fx.getChainA().getDetectorGainDb(), 0.0f);
}

TEST_F(tarnOnePreampTest, TopologyThreeWithoutTweedWeightsIsSilent)
{
    auto fx = running();
    fx->setParameter(0, 0.003f);
    auto x = guitar(2048);
    // Filled with ones, so the zeros must have been written by the preamp and are not left from
    // the buffer's start.
    std::vector<float> y(2048, 1.0f);
    run(*fx, x, y);
    for (float v : y)
        ASSERT_EQ(v, 0.0f);
}

TEST_F(tarnOnePreampTest, NegativeTopologyPlaysAsTheSingleKnob)
{
    auto single = running();
    auto negative = running();
    negative->setParameter(0, -0.001f);
    auto x = guitar(4096);
    // Each preamp gets its own copy of the signal, because processing may alter the input.
    auto x2 = x;
    // 123 is far from any expected sample, so an output that was never written would not match.
    std::vector<float> a(4096), b(4096, 123.0f);
    run(*single, x, a);
    run(*negative, x2, b);
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(a[i], b[i]) << i;
}

TEST_F(tarnOnePreampTest, TightFiltersTheCallersInputInPlace)
{
    auto fx = running();
    auto x = guitar(1024);
    const auto dry = x;
    std::vector<float> y(1024);
    run(*fx, x, y);
    // With Tight at its default of 0 the input is left alone, which ties the change seen below to
    // the parameter.
    EXPECT_EQ(x, dry);
    fx->setParameter(38, 1.0f);
    run(*fx, x, y);
    EXPECT_NE(x, dry);
}

TEST_F(tarnOnePreampTest, ResetLeavesNoTailRinging)
{
    // Between them these types cover two stages at 4x, three stages at 8x and three stages at 4x.
    for (int type : {0, 10, 77}) {
        auto fx = running();
        fx->setParameter(1, static_cast<float>(type) / 1000.0f);
        fx->setParameter(0, 0.001f); // the clarity path too
        auto x = guitar(4096);
        std::vector<float> y(4096);
        run(*fx, x, y);
        fx->reset();
        // The tail starts as ones and must be exactly zero in the end, so a decaying remainder
        // fails as well as a block that was not written.
        std::vector<float> silence(512, 0.0f), tail(512, 1.0f);
        run(*fx, silence, tail);
        for (float v : tail)
            ASSERT_EQ(v, 0.0f) << "type " << type;
    }
}

TEST_F(tarnOnePreampTest, BlockOfZeroSamplesWritesNothing)
{
    auto fx = running();
    std::vector<float> x(4, 0.5f), y(4, 9.0f);
    float* ins[1] = {x.data()};
    float* outs[1] = {y.data()};
    fx->process(ins, outs, 0);
    EXPECT_EQ(y[0], 9.0f);
}

TEST_F(tarnOnePreampTest, EveryTypeAndTopologyMakesFiniteSound)
{
    // Every row through each topology, at the rates where the chain changes
    // its tables; the output must be finite and not silent.
    for (float rate : {44100.0f, 48000.0f}) {
        auto fx = running(rate);
        // These settings provide the tweed weights. Without them topology 3 would be silent, as
        // TopologyThreeWithoutTweedWeightsIsSilent shows, and would fail the energy check.
        fx->setParameter(6, 0.009f);
        fx->setParameter(1, 0.009f); // tweed weights for topology 3
        fx->setParameter(3, 0.75f);
        for (int type = 0; type < preamptypes::kNumTypes; ++type) {
            fx->setParameter(1, static_cast<float>(type) / 1000.0f);
            // Types divisible by 4 step through topologies 0 to 3; the others step by 4 and so
            // play topology 0 only.
            for (int topology = 0; topology < 4; topology += (type % 4 == 0 ? 1 : 4)) {
                fx->setParameter(0, static_cast<float>(topology) / 1000.0f);
                // Set again after each change of type and topology, so that whatever depends on
                // knob A follows the new type.
                fx->setParameter(3, 0.75f);
                auto x = guitar(1024, rate);
                std::vector<float> y(1024);
                run(*fx, x, y);
                double energy = 0.0;
                for (float v : y) {
                    // The energy check alone would let an infinite sample through, since infinity
                    // is also above the limit.
                    ASSERT_TRUE(std::isfinite(v)) << "type " << type << " topology " << topology;
                    energy += static_cast<double>(v) * v;
                }
                EXPECT_GT(energy, 1e-6) << "type " << type << " topology " << topology;
            }
        }
    }
}

} // namespace
