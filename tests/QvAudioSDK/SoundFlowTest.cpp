/*
 * Checks a live sound flow: walking its effects, selecting them, routing automation and MIDI to
 * them, and setting up its outer chain. Most tests build the same chain with a split and address
 * its effects by FxIndex, whose numbers are the section, the path and the position. The lookups
 * return MIDI decorators around the bare effects, so tests go through wrapped() when they need the
 * effect inside.
 */
#include "DualPathFixture.h"

#include <gtest/gtest.h>

using namespace enginetest;
using qv::FxIndex;

namespace {

// Section 0 lies before the split, 1 is the split and 2 comes after it: {0, 0, 1} is B and {1, 1,
// 1} is E. F is the only effect after the mixer, yet its index is {2, 0, 1}.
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

// Gives null when the index leads to nothing or to something that is not a MIDI decorator.
CFxMidiDeco* decoAt(ChainFixture& chain, FxIndex i)
{
    return dynamic_cast<CFxMidiDeco*>(chain.flow.getFxFromSigPath(i));
}

} // namespace

TEST(SoundFlow, AVisitorStopsTheWalk)
{
    ChainFixture chain(fixtureChain());
    int visited = 0;
    chain.flow.forEachConstProcessor([&](const FxIndex&, const qv::audioprocessor::AudioProcessor*, bool& stop) {
        // The flag becomes true on the second visit; a count of exactly 2 shows that no third call
        // follows.
        stop = ++visited == 2;
    });
    EXPECT_EQ(visited, 2);
}

TEST(SoundFlow, AnInactiveFlowPassesAMonoBlockAsStereo)
{
    // This flow has no global EQ and is never initialised, yet Process must still succeed and turn
    // the channel count from 1 into 2.
    qv::LiveSoundFlowImpl flow(nullptr);
    Block block(16, 1);
    block.fillRamp();
    auto p = block.param();
    ASSERT_TRUE(flow.Process(&p));
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(block.outCopy(0), std::vector<float>(block.in[0].data, block.in[0].data + 16));
    EXPECT_EQ(block.outCopy(1), std::vector<float>(block.in[1].data, block.in[1].data + 16));
}

TEST(SoundFlow, SelectsTheDecoratorOfABareEffectAndFindsPaths)
{
    ChainFixture chain(fixtureChain());
    auto* b = decoAt(chain, {0, 0, 1});
    auto* e = decoAt(chain, {1, 1, 1});
    auto* f = decoAt(chain, {2, 0, 1});
    chain.flow.setSelectedProcessor(b->wrapped().get());
    EXPECT_EQ(chain.flow.selectedProcessor(), b);
    chain.flow.setSelectedProcessor(e->wrapped().get());
    EXPECT_EQ(chain.flow.selectedProcessor(), e);
    // F's bare effect is not matched to its decorator, so the call leaves the previous selection,
    // E, in place. Passing null, by contrast, clears it.
    chain.flow.setSelectedProcessor(f->wrapped().get());
    EXPECT_EQ(chain.flow.selectedProcessor(), e) << "effects after the mixer are passed as their decorators";
    chain.flow.setSelectedProcessor(chain.mixer);
    EXPECT_EQ(chain.flow.selectedProcessor(), chain.mixer);
    chain.flow.setSelectedProcessor(nullptr);
    EXPECT_EQ(chain.flow.selectedProcessor(), nullptr);

    EXPECT_EQ(chain.flow.pathOfProcessor(e), 1);
    EXPECT_EQ(chain.flow.pathOfProcessor(e->wrapped().get()), 1);
    // Path B counts as 1, the mixer as 3, and an effect outside the split gives -1.
    EXPECT_EQ(chain.flow.pathOfProcessor(chain.mixer), 3);
    EXPECT_EQ(chain.flow.pathOfProcessor(f), -1);
    EXPECT_EQ(chain.flow.numOfMixer(), 1);
}

TEST(SoundFlow, AssignsAnAutomationSlotOnlyWhenNoOneElseHoldsIt)
{
    ChainFixture chain(fixtureChain());
    auto* a = decoAt(chain, {0, 0, 0});
    auto* c = decoAt(chain, {1, 0, 0});
    a->setAutomationForParam(9, 1);
    // Slot 4 is requested for parameter 1 of A, which already holds slot 9. A parameter has one
    // slot at a time, so the earlier one is released.
    EXPECT_TRUE(chain.flow.checkAndSetAutomation(4, {0, 0, 0}, 1));
    EXPECT_EQ(a->getParamIndexByAutomation(9), -1) << "the parameter gives up its earlier slot";
    EXPECT_EQ(a->getParamIndexByAutomation(4), 1);
    EXPECT_TRUE(chain.flow.checkAndSetAutomation(4, {0, 0, 0}, 1)) << "already so";
    EXPECT_FALSE(chain.flow.checkAndSetAutomation(4, {1, 0, 0}, 0)) << "held by another effect";
    EXPECT_EQ(c->getParamIndexByAutomation(4), -1);
    EXPECT_FALSE(chain.flow.checkAndSetAutomation(4, {0, 0, 0}, 0)) << "held by another parameter";
    EXPECT_EQ(chain.flow.getAutomationIfFound({0, 0, 0}, 1), 4);

    a->setParameter(1, 0.625f);
    EXPECT_EQ(chain.flow.getFirstAutomationValue(4), 0.625f);
    chain.splitter->setAutomationForParam(6, 1);
    struct Row {
        float stored, reported;
    };
    // The splitter's stored value is reported on a scale of 0 to 1, multiplied by 500: 0.002
    // becomes 1 and 0.001 becomes 0.5.
    for (const Row row : {Row{0.002f, 1.0f}, {0.001f, 0.5f}, {0.0f, 0.0f}}) {
        chain.splitter->setParameter(1, row.stored);
        EXPECT_EQ(chain.flow.getFirstAutomationValue(6), row.reported);
    }
}

TEST(SoundFlow, RoutesMidiToEffectsAndReportsWhatChanged)
{
    ChainFixture chain(fixtureChain());
    auto* a = decoAt(chain, {0, 0, 0});
    auto* d = decoAt(chain, {1, 1, 0});
    // Both effects listen to controller 7, A with its power switch and D with an ordinary
    // parameter, so a single message must reach both.
    a->setMidiForParam(7, kPowerParamIndex);
    d->setMidiForParam(7, 1);
    std::vector<std::tuple<FxIndex, int, float>> reports;
    chain.flow.processMidi(7, 64, [&](const FxIndex& i, int parameter, float value) { reports.emplace_back(i, parameter, value); });
    EXPECT_FALSE(a->IsActive());
    EXPECT_EQ(d->getParameter(1), static_cast<float>(64.0 / 127.0));
    ASSERT_EQ(reports.size(), 2u);
    // The power switch is reported as 0.0, the state A ends in, and not as 64/127 as for D. The
    // reports follow the order of the chain.
    EXPECT_EQ(reports[0], std::make_tuple(FxIndex{0, 0, 0}, kPowerParamIndex, 0.0f));
    EXPECT_EQ(reports[1], std::make_tuple(FxIndex{1, 1, 0}, 1, static_cast<float>(64.0 / 127.0)));
}

TEST(SoundFlow, MidiOnALinkedEffectMovesBothInstances)
{
    ChainLayout layout;
    layout.split = true;
    layout.sections = {Section{{"m"}, {}, {}}};
    ChainFixture chain(layout);
    auto* m = decoAt(chain, {1, 0, 0});
    ASSERT_NE(m, nullptr);
    m->setMidiForParam(12, 0);
    // No callback is given; the message must still be applied, and 127 maps to 1.0.
    chain.flow.processMidi(12, 127, nullptr);
    // This lookup returns the linked effect itself instead of its decorator, which is needed to
    // reach the second instance through interLink.
    auto* linked = dynamic_cast<qv::detail::ConcreteMiddleFx*>(chain.flow.getFxFromSigPathNoDecay({1, 0, 0}));
    ASSERT_NE(linked, nullptr);
    EXPECT_EQ(m->getParameter(0), 1.0f);
    EXPECT_EQ(linked->interLink()->getParameter(0), 1.0f);
}

TEST(SoundFlow, ForAllSigpathVisitsPathAThenPathBOfADualGroup)
{
    ChainFixture chain(fixtureChain());
    std::vector<std::string> names;
    qv::sigpath::SigpathOperator::ForAllSigpath(&chain.flow, [&](CFx* fx) { names.push_back(chain.nameOf(fx)); });
    // The splitter and the mixer are visited like effects, and path A is finished before path B
    // begins.
    EXPECT_EQ(names, (std::vector<std::string>{"A", "B", "Splitter", "C", "D", "E", "Mixer", "F"}));
}

TEST(SoundFlow, BuildsTheOuterChainAroundTheRootChain)
{
    registerTestEffects();
    // The descriptor is declared before the flow and so outlives the EQ built from it.
    FxDescriptor eq(L"EQ4");
    auto flow = std::make_unique<qv::LiveSoundFlowImpl>(std::make_unique<GlobalEQ>(eq));
    flow->initProcessorAndTopology();
    EXPECT_TRUE(flow->IsActive());
    EXPECT_TRUE(flow->globalEQ()->IsActive());
    ASSERT_EQ(flow->outerChain().size(), 2);
    // The outer chain starts with the root chain, and the system parameters applied below must
    // also reach the global EQ's effect.
    EXPECT_EQ(flow->outerChain().at(0), flow->rootChain());
    qv::audioprocessor::SystemParam s;
    s.sampleRate = 48000;
    qv::audioprocessor::applySystemParam(s, *flow);
    EXPECT_EQ(flow->globalEQ()->effect()->sampleRate(), 48000.0f);
}
