/*
 * Tests the grapher, which arranges a signal chain in groups and gives each effect an address of
 * group, channel and position. A split chain reads as a group ending in the splitter, then dual
 * and middle-effect groups, then a group starting with the mixer. The tests edit the chain through
 * the grapher and compare the addresses with the names expected, or with the order found by
 * walking the real processors. Fixed layouts cover single edits; a seeded run of random edits then
 * checks addresses after each step and regularly sends audio through the chain.
 */
#include "DualPathFixture.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <random>

using namespace enginetest;
using qv::FxIndex;
using qv::SigpathGroup;
using Names = std::vector<std::string>;

namespace {

// Catches an edit that changes the groups but not the processors behind them, or the reverse. The
// second argument serves the failure message.
void expectAddressesMatchTheChains(ChainFixture& chain, const std::string& after)
{
    EXPECT_EQ(realOrder(*chain.flow.rootChain()), grapherOrder(chain.flow)) << "after " << after;
}

// Gives three groups: A, B and the splitter; C beside D and E; then the mixer and F.
ChainLayout fixtureChain()
{
    ChainLayout layout;
    layout.before = {"A", "B"};
    layout.split = true;
    layout.pathA = {"C"};
    layout.pathB = {"D", "E"};
    layout.after = {"F"};
    return layout;
}

} // namespace

TEST(Grapher, GroupsAFixtureChainAndWalksItInOrder)
{
    ChainFixture chain(fixtureChain());
    const auto* grapher = chain.flow.grapher();
    ASSERT_EQ(grapher->GetGroupSize(), 3);
    EXPECT_EQ(grapher->GetGroup(0)->Type(), SigpathGroup::kSingle);
    EXPECT_EQ(grapher->GetGroup(1)->Type(), SigpathGroup::kDual);
    EXPECT_EQ(grapher->GetGroup(2)->Type(), SigpathGroup::kSingle);
    EXPECT_EQ(chain.addresses(),
              (Names{"0:0:0=A", "0:0:1=B", "0:0:2=Splitter", "1:0:0=C", "1:1:0=D", "1:1:1=E", "2:0:0=Mixer", "2:0:1=F"}));
    EXPECT_EQ(grapher->GetGroup(1)->GetFxSize(1), 2);
    // A dual group has channels 0 and 1, so asking for channel 2 gives -1 and not a size of 0.
    EXPECT_EQ(grapher->GetGroup(1)->GetFxSize(2), -1);
    EXPECT_FALSE(chain.flow.grapher()->Remove({2, 0, 0}, false, true)) << "the mixer is not removed through its group";
    expectAddressesMatchTheChains(chain, "building");
}

TEST(Grapher, BuildsOneGroupForUnsplitAndEmptyChains)
{
    ChainFixture empty(ChainLayout{});
    ASSERT_EQ(empty.flow.grapher()->GetGroupSize(), 1);
    EXPECT_TRUE(empty.flow.grapher()->GetGroup(0)->IsEmpty());

    ChainLayout three;
    three.before = {"a", "b", "c"};
    ChainFixture plain(three);
    EXPECT_EQ(plain.addresses(), (Names{"0:0:0=a", "0:0:1=b", "0:0:2=c"}));
    // Deleting the last effect keeps the first group, now empty.
    for (int i = 2; i >= 0; --i) {
        // Goes from the back so that the positions still to be removed do not shift.
        EXPECT_TRUE(plain.flow.grapher()->Remove({0, 0, i}, false, true));
        // Refused each time: first because effects remain, at the end because this is the first
        // group.
        EXPECT_FALSE(plain.flow.grapher()->RemoveGroupWhenEmpty(0));
    }
    EXPECT_EQ(plain.flow.grapher()->GetGroupSize(), 1);

    ChainLayout bare;
    bare.split = true;
    ChainFixture split(bare);
    EXPECT_EQ(split.addresses(), (Names{"0:0:0=Splitter", "1:0:0=Mixer"})) << "no dual group over two empty paths";
}

TEST(Grapher, RemovingTheDualPathKeepsThePathAndTheSectionsInOrder)
{
    ChainLayout layout;
    layout.before = {"x"};
    layout.split = true;
    layout.pathA = {"a", "b"};
    layout.pathB = {"c", "d"};
    layout.sections = {Section{{"m"}, {"e"}, {"f"}}};
    layout.after = {"g"};
    ChainFixture chain(layout);
    expectAddressesMatchTheChains(chain, "building");
    ASSERT_TRUE(chain.flow.grapher()->RemoveSplitterMixer(SigpathGroup::kPath1));
    // Keeping path 1 keeps c and d, the shared m and the section's f. The other side, a, b and e,
    // goes along with the splitter and mixer.
    EXPECT_EQ(chain.rootNames(), (Names{"x", "c", "d", "m", "f", "g"}));
    EXPECT_EQ(chain.flow.grapher()->GetGroupSize(), 1);
    expectAddressesMatchTheChains(chain, "removing the dual path");
}

TEST(Grapher, InsertsTheDualPathOverAnUnsplitChain)
{
    ChainLayout layout;
    layout.before = {"x", "y"};
    ChainFixture chain(layout);
    auto* splitter = new qv::Splitter;
    splitter->Activate();
    for (const char* name : {"a", "b"}) {
        auto* path = new qv::audioprocessor::SerialAudioProcessorGroup;
        path->Activate();
        path->PushBack(makeDeco(name));
        splitter->PushBack(path);
    }
    // Splitter and mixer must know each other: the mixer takes the splitter here, and the splitter
    // gets the mixer below.
    auto* mixer = new qv::Mixer(splitter);
    auto* after = new qv::audioprocessor::SerialAudioProcessorGroup;
    after->Activate();
    mixer->PushBack(after);
    splitter->setMixer(mixer);
    // Position 2 is the end of the root chain, behind x and y.
    ASSERT_TRUE(chain.flow.grapher()->InsertSplitterMixer(2, splitter, mixer));
    EXPECT_EQ(chain.addresses(), (Names{"0:0:0=x", "0:0:1=y", "0:0:2=Splitter", "1:0:0=a", "1:1:0=b", "2:0:0=Mixer"}));
    // Position 0 of the last group is the mixer, so 1 is the first place an effect can take.
    ASSERT_TRUE(chain.flow.grapher()->Insert(makeDeco("z"), {2, 0, 1}));
    EXPECT_EQ(chain.addresses().back(), "2:0:1=z");
    expectAddressesMatchTheChains(chain, "inserting the dual path");
}

TEST(Grapher, SplittingAtTheHeadOfTheFirstSectionMovesEverythingBehindTheNewMiddleEffect)
{
    ChainLayout layout;
    layout.split = true;
    layout.pathA = {"a", "b"};
    layout.pathB = {"c"};
    layout.after = {"g"};
    ChainFixture chain(layout);
    // Takes a out of path 0 and cuts the other path at 0, so b and c both end up behind it.
    ASSERT_TRUE(chain.flow.grapher()->SplitMiddleFxOrMoveGroup({1, 0, 0}, 0));
    // The first path still exists in the splitter but is empty, which is why no dual group comes
    // before a. A missing path would show as -1.
    EXPECT_EQ(chain.splitter->at(0) != nullptr ? dynamic_cast<qv::audioprocessor::AudioProcessorGroup*>(chain.splitter->at(0))->size() : -1, 0);
    EXPECT_EQ(chain.addresses(),
              (Names{"0:0:0=Splitter", "1:0:0=a", "2:0:0=b", "2:1:0=c", "3:0:0=Mixer", "3:0:1=g"}));
    expectAddressesMatchTheChains(chain, "the head split");
}

TEST(Grapher, DeletingTheLastMiddleEffectMergesTheSectionsAroundIt)
{
    ChainLayout layout;
    layout.split = true;
    layout.pathA = {"a"};
    layout.pathB = {"b"};
    layout.sections = {Section{{"m"}, {"c"}, {"d"}}};
    ChainFixture chain(layout);
    ASSERT_EQ(chain.addresses(), (Names{"0:0:0=Splitter", "1:0:0=a", "1:1:0=b", "2:0:0=m", "3:0:0=c", "3:1:0=d", "4:0:0=Mixer"}));
    ASSERT_TRUE(chain.flow.grapher()->Remove({2, 0, 0}, false, true));
    // With m gone, the dual groups 1 and 3 become neighbours and are joined path by path: c
    // follows a, d follows b, and the mixer moves from group 4 to group 2.
    ASSERT_TRUE(chain.flow.grapher()->RemoveGroupWhenEmpty(2));
    EXPECT_EQ(chain.addresses(), (Names{"0:0:0=Splitter", "1:0:0=a", "1:0:1=c", "1:1:0=b", "1:1:1=d", "2:0:0=Mixer"}));
    EXPECT_TRUE(chain.splitter->middleFxGroup().list().empty());
    expectAddressesMatchTheChains(chain, "merging");
}

TEST(Grapher, ClearAndMergeJoinsDualGroupsLeftNextToEachOther)
{
    ChainLayout layout;
    layout.split = true;
    layout.pathA = {"a"};
    layout.pathB = {"b"};
    layout.sections = {Section{{}, {"c"}, {"d"}}};
    ChainFixture chain(layout);
    // The middle section without effects still counts as a group here: splitter, a beside b, the
    // empty one, c beside d, mixer.
    ASSERT_EQ(chain.flow.grapher()->GetGroupSize(), 5);
    chain.flow.grapher()->ClearAndMergeGroup();
    EXPECT_EQ(chain.addresses(), (Names{"0:0:0=Splitter", "1:0:0=a", "1:0:1=c", "1:1:0=b", "1:1:1=d", "2:0:0=Mixer"}));
    EXPECT_EQ(chain.splitter->middleFxGroup().list().size(), 2u) << "the dropped section's mix and split stay";
}

TEST(Grapher, RefusesToMergeASingleGroupWithTheMixerGroup)
{
    ChainLayout layout;
    layout.split = true;
    layout.pathA = {"a"};
    layout.after = {"g"};
    ChainFixture chain(layout);
    ASSERT_EQ(chain.flow.grapher()->GetGroupSize(), 3);
    // The dual group empties; its neighbours run over different chains.
    EXPECT_TRUE(chain.flow.grapher()->Remove({1, 0, 0}, false, false));
    EXPECT_EQ(chain.flow.grapher()->GetGroupSize(), 3) << "both neighbours kept, nothing merged";
    // The emptied group keeps its number, so the mixer is still addressed as group 2.
    EXPECT_EQ(chain.addresses(), (Names{"0:0:0=Splitter", "2:0:0=Mixer", "2:0:1=g"}));
    // The root chain ends with the mixer; g lives in the chain inside it.
    EXPECT_EQ(chain.rootNames(), (Names{"Splitter", "Mixer"}));
}

TEST(Grapher, MovesMiddleEffectsIntoPathsAndSplitsSections)
{
    ChainLayout layout;
    layout.split = true;
    layout.pathA = {"a"};
    layout.pathB = {"b"};
    layout.sections = {Section{{"m1", "m2", "m3"}, {"c"}, {"d"}}};
    ChainFixture chain(layout);
    // m2 sits inside its section: the section splits around it.
    ASSERT_TRUE(chain.flow.grapher()->SplitDualPathOrMoveFxGroup({2, 0, 1}, 1));
    EXPECT_EQ(chain.addresses(), (Names{"0:0:0=Splitter", "1:0:0=a", "1:1:0=b", "2:0:0=m1", "3:1:0=m2", "4:0:0=m3", "5:0:0=c",
                                        "5:1:0=d", "6:0:0=Mixer"}));
    expectAddressesMatchTheChains(chain, "splitting the section");
    // m1 is first after a dual group: it joins the end of that group's path.
    ASSERT_TRUE(chain.flow.grapher()->SplitDualPathOrMoveFxGroup({2, 0, 0}, 0));
    EXPECT_EQ(chain.addresses()[1], "1:0:0=a");
    EXPECT_EQ(chain.addresses()[2], "1:0:1=m1");
    expectAddressesMatchTheChains(chain, "moving into the previous dual group");
}

TEST(Grapher, AFailedLookupLogsTheGroupAndTheGroupCount)
{
    ChainFixture chain(fixtureChain());
    LogCapture log;
    EXPECT_EQ(chain.flow.getFxFromSigPath({5, 0, 0}), nullptr);
    EXPECT_EQ(log.count(qv::engine::LogLevel::Debug, "group: 5 is out of size: 3"), 1);
    // Group 1 exists and path 1 holds two effects, so position 7 finds nothing, yet the log still
    // has its single line.
    EXPECT_EQ(chain.flow.getFxFromSigPath({1, 1, 7}), nullptr);
    EXPECT_EQ(log.lines.size(), 1u) << "an address inside an existing group logs nothing";
}

namespace {

// Random edits as the page makes them, each followed by the page's own
// clean-up, over a chain of counting effects.
class RandomEdits {
public:
    explicit RandomEdits(unsigned seed) : random_(seed), chain_(start()) {}

    // Static because it runs in the constructor's initializer list, before the object is complete.
    // The layout begins with an empty path in its section, so that case is met from the start.
    static ChainLayout start()
    {
        ChainLayout layout;
        layout.before = {"r0", "r1"};
        layout.split = true;
        layout.pathA = {"r2"};
        layout.pathB = {"r3", "r4"};
        layout.sections = {Section{{"r5"}, {"r6"}, {}}};
        layout.after = {"r7"};
        return layout;
    }

    // Gives 0 to n - 1, and 0 as well when n is zero or less, so callers must rule out an empty
    // range before using the result as a position.
    int pick(int n) { return std::uniform_int_distribution<int>(0, std::max(n - 1, 0))(random_); }

    // Makes one edit and returns its description for the failure message, or "none" when the drawn
    // edit does not suit the chain.
    std::string step()
    {
        auto* grapher = chain_.flow.grapher();
        const int op = pick(6);
        // A group that suits the edit: dual groups for splits, middle-effect
        // groups for moves, any group otherwise.
        std::vector<int> candidates;
        for (int k = 0; k < grapher->GetGroupSize(); ++k) {
            const int type = grapher->GetGroup(k)->Type();
            if ((op == 2 && type == SigpathGroup::kDual) || (op == 3 && type == SigpathGroup::kMiddleFx) || op < 2 || op > 3)
                candidates.push_back(k);
        }
        if (candidates.empty())
            return "none";
        const int g = candidates[static_cast<size_t>(pick(static_cast<int>(candidates.size())))];
        const SigpathGroup* group = grapher->GetGroup(g);
        const int c = pick(group->ChannelCount());
        const int size = group->SizeOfChannel(c);
        const bool split = chain_.flow.numOfMixer() > 0;
        // In a split chain the last group is the one that starts with the mixer.
        const bool mixerGroup = split && g == grapher->GetGroupSize() - 1;
        switch (op) {
        case 0: { // insert a new effect
            // One more than the size, so that appending is possible too.
            int at = pick(size + 1);
            // The size includes the splitter. With r0, r1 and the splitter it is 3, so the highest
            // position is 2, which puts the new effect right before the splitter.
            if (group->Type() == SigpathGroup::kSingle && split && !mixerGroup)
                at = pick(size); // in front of the splitter
            // Skips position 0, which is the mixer. With the mixer and r7 the choice is 1 or 2.
            if (mixerGroup)
                at = 1 + pick(size);
            auto* fx = makeDeco(fmt::format("n{}", next_++));
            // The chain takes over the effect when the insertion succeeds; after a refusal it
            // still belongs to this code.
            if (!grapher->Insert(fx, {g, c, at}))
                delete fx;
            return fmt::format("insert {}:{}:{}", g, c, at);
        }
        case 1: { // delete an effect
            if (size == 0)
                return "none";
            int at = pick(size);
            if (group->Type() == SigpathGroup::kSingle && split && !mixerGroup && at == size - 1)
                return "none"; // the splitter goes only with the whole dual path
            // The mixer, like the splitter, leaves only with the whole dual path.
            if (mixerGroup && at == 0)
                return "none";
            grapher->Remove({g, c, at}, false, true);
            // Removing the effect can leave the group empty, so this second call drops it and lets
            // its neighbours merge where they can.
            grapher->RemoveGroupWhenEmpty(g);
            return fmt::format("delete {}:{}:{}", g, c, at);
        }
        case 2: { // move a path effect into a middle section
            if (group->Type() != SigpathGroup::kDual || size == 0)
                return "none";
            const int at = pick(size);
            // Any cut in the other path is allowed, from 0, where all of it moves behind the new
            // middle effect, to its full size, where none does.
            const int cut = pick(group->SizeOfChannel(1 - c) + 1);
            grapher->SplitMiddleFxOrMoveGroup({g, c, at}, cut);
            // The split may leave empty groups or dual groups side by side; they are cleared
            // before addresses are compared.
            grapher->ClearAndMergeGroup();
            return fmt::format("split {}:{}:{} at {}", g, c, at, cut);
        }
        case 3: { // move a middle effect into a path
            if (group->Type() != SigpathGroup::kMiddleFx || size == 0)
                return "none";
            const int at = pick(size);
            // The second argument picks the path that receives the effect.
            grapher->SplitDualPathOrMoveFxGroup({g, 0, at}, pick(2));
            grapher->ClearAndMergeGroup();
            return fmt::format("move {}:0:{}", g, at);
        }
        case 4: // dual path off, keeping one path
            // Drawn in one of 24 steps on a split chain, against one in 6 for switching back on,
            // so the chain is split about four fifths of the time.
            if (!split || pick(4) != 0)
                return "none";
            grapher->RemoveSplitterMixer(pick(2) == 0 ? SigpathGroup::kPath0 : SigpathGroup::kPath1);
            return "dual path off";
        default: { // dual path on at the end of an unsplit chain
            if (split)
                return "none";
            auto* splitter = new qv::Splitter;
            splitter->Activate();
            for (int p = 0; p < 2; ++p) {
                auto* path = new qv::audioprocessor::SerialAudioProcessorGroup;
                path->Activate();
                // The names r0 to r7 and the running n numbers never collide, so a wrong order
                // cannot hide behind two equal names.
                path->PushBack(makeDeco(fmt::format("n{}", next_++)));
                splitter->PushBack(path);
            }
            auto* mixer = new qv::Mixer(splitter);
            auto* after = new qv::audioprocessor::SerialAudioProcessorGroup;
            after->Activate();
            mixer->PushBack(after);
            mixer->Activate();
            splitter->setMixer(mixer);
            // The root size as position means the end, so no existing effect lies behind the new
            // splitter.
            grapher->InsertSplitterMixer(chain_.flow.rootChain()->size(), splitter, mixer);
            return "dual path on";
        }
        }
    }

    ChainFixture& chain() { return chain_; }

private:
    std::mt19937 random_;
    ChainFixture chain_;
    int next_ = 0;
};

} // namespace

// Each seed starts from a new chain, and the addresses are compared after each of its 1500 steps,
// so a failure names the very edit that broke them.
TEST(Grapher, RandomEditsKeepEveryAddressOnItsEffectAndEveryEffectInTheSound)
{
    for (const unsigned seed : {1u, 2u, 3u}) {
        RandomEdits edits(seed);
        auto& chain = edits.chain();
        Block block(64);
        std::vector<std::string> history;
        for (int step = 0; step < 1500; ++step) {
            history.push_back(edits.step());
            const auto real = realOrder(*chain.flow.rootChain());
            ASSERT_EQ(real, grapherOrder(chain.flow)) << "seed " << seed << " after " << history.back() << " (step " << step << ")";
            // Audio runs on steps 0, 25, 50 and so on, 60 times per seed.
            if (step % 25 != 0)
                continue;
            // One block reaches every effect instance exactly once.
            const auto instances = allInstances(*chain.flow.rootChain());
            std::vector<int> before;
            // Effects join the chain at different times, so their counts differ and each must be
            // compared with its own earlier value.
            for (const CFx* fx : instances)
                before.push_back(probeOf(*fx).processCount);
            block.fill(0.1f, -0.1f);
            auto p = block.param();
            ASSERT_TRUE(chain.flow.Process(&p));
            // An effect that has dropped out of the sound would show the old count, and one
            // reached twice would show two more.
            for (size_t i = 0; i < instances.size(); ++i)
                ASSERT_EQ(probeOf(*instances[i]).processCount, before[i] + 1)
                    << "seed " << seed << " step " << step << " effect " << chain.nameOf(instances[i]);
        }
    }
}
