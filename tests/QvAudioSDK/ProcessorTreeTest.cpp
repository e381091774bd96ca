/*
 * Checks how settings reach an audio processor, how a block flows through serial and parallel
 * groups, and how a group's list reports and deletes its items. Stub processors with a known gain
 * and offset make the expected samples plain arithmetic, while counters and a shared string trace
 * record calls and deletions. A group has to be activated before it processes, and children made
 * with new are handed over through setOwnsElements. The last test runs a nested tree and counts
 * allocations.
 */
#include "EngineTestSupport.h"

#include "QvAudioSDK/fundamental/AudioProcessorGroup.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace qv::audioprocessor;
using enginetest::Block;

namespace {

// out = in * gain + offset on every channel of the block; may widen a mono
// block to stereo, or produce nothing.
class FakeProcessor : public AudioProcessor {
public:
    explicit FakeProcessor(float gain = 1.0f, float offset = 0.0f) : gain_(gain), offset_(offset) {}
    // Logs the deletion so a test can check its order; the vector behind trace therefore has to
    // outlive the processor.
    ~FakeProcessor() override
    {
        if (trace != nullptr)
            trace->push_back("delete " + tag);
    }
    bool Process(ProcessParam* p) override
    {
        ++processed;
        if (!produce)
            return false;
        for (int c = 0; c < p->channels; ++c)
            for (int i = 0; i < p->in[0].size; ++i)
                p->out[c].data[i] = p->in[c].data[i] * gain_ + offset_;
        // Widening is reported by writing to p->channels. Output channel 1 needs storage here even
        // though the block came in as mono.
        if (widen && p->channels == 1) {
            std::copy_n(p->out[0].data, p->out[0].size, p->out[1].data);
            p->channels = 2;
        }
        return true;
    }
    std::string name() const override { return "fake"; }
    void onSystemParamChanged(const SystemParam& s) override
    {
        ++settingsCalls;
        received = s;
        m_systemParam = s;
    }

    bool produce = true;
    bool widen = false;
    int processed = 0;
    int settingsCalls = 0;
    SystemParam received;
    std::vector<std::string>* trace = nullptr;
    std::string tag;

private:
    float gain_, offset_;
};

// Writes into the same kind of trace as the deletions, so both can be compared as one sequence.
// trace has no default and has to be set before the first notification.
struct Recorder : IVectorObserver<AudioProcessor*> {
    void EntryReplaced(int index, AudioProcessor*) override { trace->push_back("replaced " + std::to_string(index)); }
    void EntriesExchanged(int a, int b) override { trace->push_back("exchanged"); }
    void EntryInserted(int index, AudioProcessor*) override { trace->push_back("inserted " + std::to_string(index)); }
    void EntryRemoved(int index, AudioProcessor*) override { trace->push_back("removed " + std::to_string(index)); }
    std::vector<std::string>* trace;
};

} // namespace

TEST(SystemParamUpdate, TellsAChildOnlyWhatDiffers)
{
    struct Row {
        const char* what;
        SystemParam source;
        int expectedMask; // 0: the child is not told
    };
    SystemParam base;
    // 35 lies below the lower tempo limit of 40, so a row can change the tempo without changing
    // its clamped value.
    base.bpm = 35.0;
    auto with = [&](auto change) {
        SystemParam s = base;
        change(s);
        return s;
    };
    // Expected masks combine one bit per changed setting: 1 for the sample rate, 2 and 4 for the
    // two channel counts, 8 for the tempo, 16 for the maximum block. Changing both channel counts
    // thus gives 2 + 4 = 6.
    const Row rows[] = {
        {"equal", base, 0},
        {"tempo 30 and 35 both clamp to 40", with([](SystemParam& s) { s.bpm = 30.0; }), 0},
        {"mask bit 8 forces a tempo change", with([](SystemParam& s) { s.changeMask = 8; }), 8},
        {"bits 1, 2, 4 of the source mask are ignored", with([](SystemParam& s) { s.changeMask = 7; }), 0},
        {"sample rate", with([](SystemParam& s) { s.sampleRate = 48000; }), 1},
        {"channels", with([](SystemParam& s) { s.inChannels = 1; s.outChannels = 1; }), 6},
        {"tempo", with([](SystemParam& s) { s.bpm = 90.0; }), 8},
        {"tempo not a number", with([](SystemParam& s) { s.bpm = std::numeric_limits<double>::quiet_NaN(); }), 8},
        {"maximum block", with([](SystemParam& s) { s.maxBlockSize = 512; }), 16},
    };
    for (const Row& row : rows) {
        FakeProcessor child;
        // Starts the child at the tempo of base; otherwise its default tempo would differ and bit
        // 8 would show up in rows about other settings.
        child.systemParam().bpm = 35.0;
        const SystemParam& source = row.source;
        const bool told = applySystemParam(source, child);
        EXPECT_EQ(told, row.expectedMask != 0) << row.what;
        EXPECT_EQ(child.settingsCalls, row.expectedMask != 0 ? 1 : 0) << row.what;
        if (told) {
            EXPECT_EQ(child.received.changeMask, row.expectedMask) << row.what;
            EXPECT_EQ(child.received.sampleRate, source.sampleRate) << row.what;
        }
    }
}

TEST(SystemParamUpdate, StoresTheTempoUnclamped)
{
    FakeProcessor child;
    SystemParam s;
    // 20 is compared as 40 but handed on as 20: clamping serves the comparison, not the stored
    // value.
    s.bpm = 20.0;
    ASSERT_TRUE(applySystemParam(s, child));
    EXPECT_EQ(child.received.bpm, 20.0);
}

TEST(SerialGroup, EmptyInactiveOrSilentGroupsReturnFalseAndLeaveTheOutputAlone)
{
    Block block(16);
    block.fill(0.5f, -0.5f);
    // 9 is a marker that no child here would write (0.5 * 2 = 1), so finding it at the end shows
    // that none of the three groups touched this sample.
    std::fill_n(block.out[0].data, 16, 9.0f);

    SerialAudioProcessorGroup empty;
    empty.Activate();
    auto p = block.param();
    EXPECT_FALSE(empty.Process(&p));

    SerialAudioProcessorGroup silent;
    silent.setOwnsElements(true);
    auto* child = new FakeProcessor(2.0f);
    child->produce = false;
    silent.PushBack(child);
    silent.Activate();
    EXPECT_FALSE(silent.Process(&p));

    SerialAudioProcessorGroup inactive;
    inactive.setOwnsElements(true);
    auto* producer = new FakeProcessor(2.0f);
    inactive.PushBack(producer);
    EXPECT_FALSE(inactive.Process(&p));
    EXPECT_EQ(producer->processed, 0);

    EXPECT_EQ(block.out[0].data[0], 9.0f);
}

TEST(SerialGroup, ChainsProducersThroughTheCallersOutputAndTheScratch)
{
    struct Row {
        int producers;
        bool silentInBetween;
        float expected; // from an input of 1
    };
    // Producers multiply by 2, 3, 5 in turn and add 0.
    for (const Row row : {Row{1, false, 2.0f}, Row{2, false, 6.0f}, Row{3, false, 30.0f}, Row{2, true, 6.0f}}) {
        SerialAudioProcessorGroup group;
        group.setOwnsElements(true);
        // From an input of 1 the results are 2, 2 * 3 = 6 and 6 * 5 = 30. With the silent child in
        // between, 6 means that it was skipped: its 100 never enters the product, and the second
        // producer still gets the first one's result. A product is the same in either order, so
        // order is not checked here.
        const float gains[] = {2.0f, 3.0f, 5.0f};
        for (int i = 0; i < row.producers; ++i) {
            group.PushBack(new FakeProcessor(gains[i]));
            if (row.silentInBetween && i == 0) {
                auto* silent = new FakeProcessor(100.0f);
                silent->produce = false;
                group.PushBack(silent);
            }
        }
        group.Activate();
        Block block(8);
        block.fill(1.0f, 1.0f);
        float* const callerOut = block.out[0].data;
        auto p = block.param();
        ASSERT_TRUE(group.Process(&p));
        EXPECT_EQ(block.out[0].data, callerOut) << "the caller's buffer is written, never replaced";
        EXPECT_EQ(block.out[0].data[7], row.expected) << row.producers;
        EXPECT_EQ(block.out[1].data[0], row.expected) << row.producers;
    }
}

TEST(SerialGroup, AChildThatWidensAMonoBlockMakesTheCallerSeeStereo)
{
    for (const bool widen : {true, false}) {
        SerialAudioProcessorGroup group;
        group.setOwnsElements(true);
        auto* child = new FakeProcessor(2.0f);
        child->widen = widen;
        group.PushBack(child);
        group.Activate();
        Block block(8, 1);
        block.fill(1.0f, 0.0f);
        auto p = block.param();
        ASSERT_TRUE(group.Process(&p));
        EXPECT_EQ(p.channels, widen ? 2 : 1);
    }
}

TEST(SerialGroup, ChildrenReadTheGroupsInputAsGroupInput)
{
    struct SideReader : FakeProcessor {
        bool Process(ProcessParam* p) override
        {
            // 0.25 is the group's right input. The output of the gain-4 child would read 0.25 * 4
            // = 1, so the value tells the two apart.
            seen = p->groupInput[1].data[3];
            return FakeProcessor::Process(p);
        }
        float seen = 0.0f;
    };
    SerialAudioProcessorGroup group;
    group.setOwnsElements(true);
    group.PushBack(new FakeProcessor(4.0f));
    auto* reader = new SideReader;
    group.PushBack(reader);
    group.Activate();
    Block block(8);
    block.fill(1.0f, 0.25f);
    auto p = block.param();
    group.Process(&p);
    EXPECT_EQ(reader->seen, 0.25f);
}

TEST(ParallelGroup, SumsItsChildrenAndLeavesOutAChannelOfAnotherLength)
{
    ParallelAudioProcessorGroup group;
    group.setOwnsElements(true);
    group.PushBack(new FakeProcessor(2.0f));
    group.PushBack(new FakeProcessor(3.0f, 1.0f));
    group.Activate();
    Block block(8);
    block.fill(1.0f, 2.0f);
    auto p = block.param();
    ASSERT_TRUE(group.Process(&p));
    // Both children get the original input, not each other's output: left 1 * 2 = 2 plus 1 * 3 + 1
    // = 4, right 2 * 2 = 4 plus 2 * 3 + 1 = 7.
    EXPECT_EQ(block.out[0].data[5], 2.0f + 4.0f);
    EXPECT_EQ(block.out[1].data[5], 4.0f + 7.0f);

    // A child whose right output is of another length adds nothing there.
    struct ShortRight : FakeProcessor {
        bool Process(ProcessParam* p) override
        {
            FakeProcessor::Process(p);
            p->out[1].resizeTo(4);
            return true;
        }
    };
    ParallelAudioProcessorGroup mixed;
    mixed.setOwnsElements(true);
    mixed.PushBack(new ShortRight); // runs last
    mixed.PushBack(new FakeProcessor(2.0f));
    mixed.Activate();
    Block other(8);
    other.fill(1.0f, 1.0f);
    auto q = other.param();
    ASSERT_TRUE(mixed.Process(&q));
    // Lengths are judged per channel: the left still sums to 1 + 2 = 3, while on the right 4
    // samples against 8 leave just the 2 of the other child.
    EXPECT_EQ(other.out[0].data[0], 3.0f);
    EXPECT_EQ(other.out[1].data[0], 2.0f) << "the short right channel is left out of the sum";
}

TEST(ObservableList, NotifiesReplacesAndDeletesInTheDocumentedOrder)
{
    // Declared outside the block because the group's destructor deletes the children, and those
    // still write to it.
    std::vector<std::string> trace;
    {
        SerialAudioProcessorGroup group;
        group.setOwnsElements(true);
        Recorder observer;
        observer.trace = &trace;
        for (const char* tag : {"a", "b", "c"}) {
            auto* child = new FakeProcessor;
            child->trace = &trace;
            child->tag = tag;
            group.PushBack(child);
        }
        group.addObserver(&observer);
        trace.clear();

        group.Exchange(1, 1);
        EXPECT_TRUE(trace.empty()) << "exchanging an item with itself is silent";

        auto* d = new FakeProcessor;
        d->trace = &trace;
        d->tag = "d";
        // The observer hears of the replacement while b still exists; b is deleted afterwards.
        group.Replace(1, d);
        EXPECT_EQ(trace, (std::vector<std::string>{"replaced 1", "delete b"}));
        // The observer is declared after the group and so is destroyed before it; unregistering
        // keeps the group from holding a pointer to a dead observer.
        group.removeObserver(&observer);
        trace.clear();
    }
    EXPECT_EQ(trace, (std::vector<std::string>{"delete c", "delete d", "delete a"}));
}

TEST(ObservableList, InsertBringsTheChildToTheGroupsSettings)
{
    SerialAudioProcessorGroup group;
    group.setOwnsElements(true);
    SystemParam s;
    s.sampleRate = 48000;
    s.bpm = 90.0;
    // Settings go in before there is a child, so the one call the child receives comes from
    // PushBack. Its mask is 1 | 8 = 9, as only rate and tempo differ from its defaults.
    ASSERT_TRUE(applySystemParam(s, group));
    auto* child = new FakeProcessor;
    group.PushBack(child);
    EXPECT_EQ(child->settingsCalls, 1);
    EXPECT_EQ(child->received.sampleRate, 48000);
    EXPECT_EQ(child->received.changeMask, 1 | 8);
}

TEST(SerialGroup, AllocatesNothingAtAnyBlockLengthUpToThePreparedMaximum)
{
    SerialAudioProcessorGroup outer;
    outer.setOwnsElements(true);
    auto* inner = new SerialAudioProcessorGroup;
    inner->setOwnsElements(true);
    inner->PushBack(new FakeProcessor(2.0f));
    inner->PushBack(new FakeProcessor(0.5f));
    inner->Activate();
    auto* parallel = new ParallelAudioProcessorGroup;
    parallel->setOwnsElements(true);
    parallel->PushBack(new FakeProcessor(1.0f));
    parallel->PushBack(new FakeProcessor(1.0f));
    parallel->Activate();
    outer.PushBack(inner);
    outer.PushBack(parallel);
    outer.Activate();
    // Applied once the tree is complete, so the new maximum can reach the nested groups before the
    // first block.
    SystemParam s;
    s.maxBlockSize = 1024;
    applySystemParam(s, outer);

    Block block(1024);
    block.fill(0.25f, 0.25f);
    // The lengths jump down and up again, so a buffer that shrank for 7 or 1 samples and had to
    // reallocate for 512 or 1000 would be counted.
    for (const int n : {1024, 7, 512, 1, 1000, 64}) {
        for (auto* set : {&block.in, &block.out, &block.group})
            for (auto& b : *set)
                b.size = n; // the host's views shrink within the same storage
        auto p = block.param();
        AllocationScope scope;
        ASSERT_TRUE(outer.Process(&p));
        EXPECT_EQ(scope.count(), 0u) << "block of " << n;
        // The serial pair gives 2 * 0.5 = 1 and the parallel pair adds two copies, so 0.25 becomes
        // 0.5; n - 1 is the last sample of the current length.
        EXPECT_EQ(block.out[1].data[n - 1], 0.5f);
    }
    for (auto* set : {&block.in, &block.out, &block.group})
        for (auto& b : *set)
            b.size = 1024;
}
