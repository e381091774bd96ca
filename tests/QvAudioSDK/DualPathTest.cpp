/*
 * Tests the dual-path section: splitting, mixing, linked effects between the two, and the markers
 * that join and part the paths. Whole chains come from ChainFixture and run through the flow,
 * while single parts get a block or a split frame directly. In a split frame, buffers 8 to 11 hold
 * the inputs and 0 to 3 the outputs, path A's pair before path B's. Routing effects fade in when
 * switched on, so level checks there look at the end of a fourth block.
 */
#include "DualPathFixture.h"

#include "support/AllocationCounter.h"

#include <json/writer.h>

#include <gtest/gtest.h>

using namespace enginetest;
using qv::audioprocessor::ProcessParam;
using qv::audioprocessor::SystemParam;

namespace {

// Runs blocks of constant input through the flow until the power fades of
// the routing and mixing effects are over; returns the last block's output.
std::pair<float, float> settle(qv::LiveSoundFlowImpl& flow, float left, float right, int channels = 2)
{
    // Four blocks of 256 give the fades 1024 samples. The parameters are made anew for each block
    // because processing may change them, as the mixer does with the channel count.
    Block block(256, channels);
    for (int k = 0; k < 4; ++k) {
        block.fill(left, right);
        auto p = block.param();
        EXPECT_TRUE(flow.Process(&p));
    }
    return {block.out[0].data[255], block.out[1].data[255]};
}

ChainLayout gainOnPathA()
{
    ChainLayout layout;
    layout.split = true;
    // Path B stays empty and so passes its input on unchanged.
    layout.pathA = {"a"};
    return layout;
}

} // namespace

TEST(DualPath, ADisabledPathIsSilentAndAnEmptyPathPasses)
{
    ChainFixture chain(gainOnPathA());
    // Group 1, channel 0, index 0 is the first effect on path A; the lookup proves that the
    // recorder is there before its path is exchanged.
    auto* a = dynamic_cast<CFxMidiDeco*>(chain.flow.getFxFromSigPath({1, 0, 0}));
    ASSERT_NE(a, nullptr);
    // Path A: the recorder makes way for a doubling gain.
    auto* path = new qv::audioprocessor::SerialAudioProcessorGroup;
    path->Activate();
    path->PushBack(makeDeco("gain", kGain));
    dynamic_cast<CFxMidiDeco*>(path->at(0))->setParameter(0, 1.0f);
    // Ownership is switched on for the old path and for the splitter before the exchange, not
    // after it. The pointer a is not used again once the old path is out.
    dynamic_cast<qv::audioprocessor::AudioProcessorGroup*>(chain.splitter->at(0))->setOwnsElements(true);
    chain.splitter->setOwnsElements(true);
    chain.splitter->Replace(0, path);

    struct Row {
        bool enabledA, enabledB;
        float expected; // from an input of 0.5 at unity mixer gains
    };
    // Path A doubles 0.5 to 1.0 and path B passes 0.5, and the mixer adds them: 1.5 with both, 0.5
    // or 1.0 with one, 0 with neither.
    for (const Row row : {Row{true, true, 1.5f}, {false, true, 0.5f}, {true, false, 1.0f}, {false, false, 0.0f}}) {
        chain.splitter->setPathEnabled(0, row.enabledA);
        chain.splitter->setPathEnabled(1, row.enabledB);
        const auto [left, right] = settle(chain.flow, 0.5f, 0.5f);
        EXPECT_NEAR(left, row.expected, 1e-5) << row.enabledA << row.enabledB;
        EXPECT_NEAR(right, row.expected, 1e-5);
    }
}

TEST(DualPath, SplitterAndMixerAreOneProcessorEach)
{
    qv::Splitter splitter;
    qv::Mixer mixer(&splitter);
    qv::audioprocessor::AudioProcessor* asSplitter = &splitter;
    qv::audioprocessor::AudioProcessor* asMixer = &mixer;
    // Casting across from the common base must reach the same subobject as the direct upcast,
    // since the chain code moves between the group and effect sides in this way.
    EXPECT_EQ(dynamic_cast<CFx*>(asSplitter), static_cast<CFx*>(&splitter));
    EXPECT_EQ(dynamic_cast<qv::audioprocessor::AudioProcessorGroup*>(asSplitter), &splitter);
    EXPECT_EQ(dynamic_cast<ICFxMidi*>(asMixer), static_cast<ICFxMidi*>(&mixer));
    splitter.Activate();
    EXPECT_TRUE(static_cast<CFx&>(splitter).IsActive()) << "one active flag for the group and the effect sides";
    EXPECT_TRUE(asSplitter->isSplitter());
    EXPECT_TRUE(asMixer->isMixer());
}

TEST(DualPath, AnUnpairedSplitterPassesItsInputOn)
{
    qv::Splitter splitter;
    splitter.Activate();
    Block block(64);
    block.fill(0.3f, 0.3f);
    std::fill_n(block.out[0].data, 64, 9.0f);
    auto p = block.param();
    // With no mixer set there is nothing to route to: the call reports no output and the 9 stays
    // in place.
    EXPECT_FALSE(splitter.Process(&p));
    EXPECT_EQ(block.out[0].data[0], 9.0f);
}

TEST(DualPath, SplitterParametersReachTheRoutingEffectAndReadAsTexts)
{
    qv::Splitter splitter;
    // The choices are stored in steps of a thousandth: 0 is the first, 0.001 the second and 0.002
    // the third.
    EXPECT_EQ(splitter.getParameter(0), 0.0f);
    EXPECT_EQ(splitter.getParameter(1), 0.001f);
    const std::wstring texts[] = {L"Signal", L"LeftRightOut", L"100Hz", L"-60.0dB"};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(splitter.getParameterText(i), texts[i]) << i;

    splitter.setParameter(0, 0.002f);
    EXPECT_EQ(splitter.getParameter(0), 0.002f) << "a preset's split type is no longer dropped";
    EXPECT_EQ(splitter.getParameterText(0), L"Level");

    // Controller 21 has to be bound to parameter 0 before its values count. The rows sit on the
    // edges of the three ranges: 41 still gives the first choice, 42 to 85 the second, and 86
    // begins the third.
    splitter.setMidiForParam(21, 0);
    struct Row {
        int value;
        float choice;
    };
    for (const Row row : {Row{41, 0.0f}, {42, 0.001f}, {85, 0.001f}, {86, 0.002f}}) {
        splitter.process_midi(21, row.value);
        EXPECT_EQ(splitter.getParameter(0), row.choice) << row.value;
    }
}

TEST(DualPath, MixerLinksGainsAndWritesItsEntryAtFullPrecision)
{
    qv::Splitter splitter;
    splitter.PushBack(new qv::audioprocessor::SerialAudioProcessorGroup);
    splitter.PushBack(new qv::audioprocessor::SerialAudioProcessorGroup);
    qv::Mixer mixer(&splitter);
    mixer.PushBack(new qv::audioprocessor::SerialAudioProcessorGroup);

    const Json::Value entry = mixer.serialize();
    // The gain 0.76 is held as a float, and its nearest float reads 0.7599999904632568 as a
    // double. The entry must carry that value and not a rounded 0.76.
    const double expected[] = {0.0, 0.7599999904632568, 0.5, 0.7599999904632568, 0.5, 0.0};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(entry["Parameters"][i]["value"].asDouble(), expected[i]) << i;
    EXPECT_EQ(entry["channels"].size(), 2u);
    EXPECT_EQ(entry["channels"][1]["gain"].asDouble(), 0.7599999904632568);
    EXPECT_FALSE(entry["linked"].asBool());
    Json::StreamWriterBuilder writer;
    // Seventeen significant digits are enough to bring any double back exactly, so the float's
    // tail is still visible in the text.
    writer["precision"] = 17;
    EXPECT_NE(Json::writeString(writer, entry).find("0.75999999046325684"), std::string::npos);

    // Parameter 1 is path A's gain, 3 is path B's and 5 is the link. The gain is set before
    // linking, so the copy at the moment of linking is tested apart from the later following.
    mixer.setParameter(1, 0.3f);
    mixer.setParameter(5, 1.0f);
    EXPECT_EQ(mixer.getParameter(3), 0.3f) << "linking copies path A's gain to path B";
    mixer.setParameter(1, 0.5f);
    EXPECT_EQ(mixer.getParameter(3), 0.5f);
    mixer.setParameter(5, 0.0f);
    EXPECT_EQ(mixer.getParameter(3), 0.5f) << "unlinking changes no gain";
    // A gain of 1.2 is out of range and is refused, not clamped to 1, so the 0.5 remains. The
    // stereo mode likewise stays at 0 when given 0.7.
    mixer.setParameter(1, 1.2f);
    mixer.setParameter(0, 0.7f);
    EXPECT_EQ(mixer.getParameter(1), 0.5f);
    EXPECT_EQ(mixer.getParameter(0), 0.0f);
    EXPECT_EQ(mixer.getParameterText(5), L"Link Channel");
    EXPECT_EQ(mixer.getParameterText(6), L"");
    EXPECT_EQ(mixer.getParameterText(0), L"Stereo Mode");
}

TEST(DualPath, AMonoBlockLeavesTheMixerAsStereo)
{
    qv::Mixer mixer(nullptr);
    mixer.PushBack(new qv::audioprocessor::SerialAudioProcessorGroup);
    SystemParam mono;
    mono.inChannels = 1;
    qv::audioprocessor::applySystemParam(mono, mixer);
    Block block(32, 1);
    // The right input is emptied, so the 0.25 on the right output can only come from the left one.
    block.in[1].resizeTo(0);
    std::fill_n(block.in[0].data, 32, 0.25f);
    auto p = block.param();
    ASSERT_TRUE(mixer.Process(&p));
    EXPECT_EQ(p.channels, 2);
    EXPECT_EQ(block.out[0].data[31], 0.25f);
    EXPECT_EQ(block.out[1].data[31], 0.25f);
}

TEST(DualPath, ALinkedEffectMakesBothPathsAlike)
{
    registerTestEffects();
    auto* deco = makeDeco("linked", kGain);
    auto linked = qv::MiddleFxFactory().Create(deco);
    ASSERT_TRUE(linked);
    auto* concrete = dynamic_cast<qv::detail::ConcreteMiddleFx*>(linked.get());
    linked->setParameter(0, 1.0f);
    // The twin for path B follows a setting made through the linked effect, without being
    // addressed itself.
    EXPECT_EQ(concrete->interLink()->getParameter(0), 1.0f);

    qv::SplitProcessingFrame frame;
    frame.header.channels = 2;
    for (const int b : {0, 1, 2, 3, 8, 9, 10, 11})
        frame.clear(b, 16);
    std::fill_n(frame.buffer(8).data, 16, 0.5f);
    std::fill_n(frame.buffer(10).data, 16, 0.25f);
    ASSERT_TRUE(linked->ProcessSplitFrame(frame));
    // The gain at 1.0 doubles: path A's 0.5 becomes 1.0 and path B's 0.25 becomes 0.5. Two
    // different inputs show that the paths are not mixed.
    EXPECT_EQ(frame.buffer(0).data[15], 1.0f);
    EXPECT_EQ(frame.buffer(2).data[15], 0.5f) << "path B runs through the twin with the same setting";

    // One channel per path: path A left and path B right of one stereo pass.
    frame.header.channels = 1;
    // Just the outputs are cleared; inputs 8 and 10 keep their values from the first pass, so the
    // same results are due again.
    for (const int b : {0, 2})
        frame.clear(b, 16);
    ASSERT_TRUE(linked->ProcessSplitFrame(frame));
    EXPECT_EQ(frame.buffer(0).data[3], 1.0f);
    EXPECT_EQ(frame.buffer(2).data[3], 0.5f);

    EXPECT_FALSE(qv::MiddleFxFactory().Create(nullptr));
    // The bare effect inside the twin is still owned there, so a refused Create must leave it
    // alone.
    auto* plain = dynamic_cast<CFxMidiDeco*>(concrete->interLink().get())->wrapped().get();
    EXPECT_FALSE(qv::MiddleFxFactory().Create(plain)) << "only decorators are linked";
}

TEST(DualPath, TheKeepFlagOutlivesTheLinkedEffect)
{
    // An owner of the decorator that outlives the linked effect still finds
    // the flag when it lets go (run under the address sanitizer).
    auto* kept = makeDeco("kept", kGain);
    auto linked = qv::MiddleFxFactory().Create(kept);
    std::shared_ptr<CFx> owner = linked->DecayToCFx();
    // The flag has to be set while the linked effect exists, yet it is read when the last owner
    // lets go, after that effect has gone.
    linked->SetkeepInstanceWhenRemoved(true);
    linked.reset();
    owner.reset();
    EXPECT_EQ(kept->uniqueId(), "kept") << "kept alive for the caller";
    // With the flag set neither owner deletes the decorator, so the test has to.
    delete kept;

    auto* dropped = makeDeco("dropped", kGain);
    // The same steps without the flag: the owner alone keeps the decorator alive, and its reset
    // ends it.
    linked = qv::MiddleFxFactory().Create(dropped);
    owner = linked->DecayToCFx();
    linked.reset();
    EXPECT_EQ(dynamic_cast<CFxMidiDeco*>(owner.get())->uniqueId(), "dropped");
    owner.reset(); // deleted now
}

TEST(DualPath, MiddleSplitterRefusesAThirdPathAndMiddleMarkersPassSignals)
{
    qv::detail::MiddleFxSplitter split;
    LogCapture log;
    auto* extra = new qv::audioprocessor::SerialAudioProcessorGroup;
    extra->PushBack(makeDeco("x"));
    // The temporary unique_ptr takes the path over, so extra must not be used after this call,
    // even though index 2 is refused.
    split.ReplaceSigPath(2, std::unique_ptr<qv::audioprocessor::SerialAudioProcessorGroup>(extra));
    EXPECT_EQ(log.count(qv::engine::LogLevel::Error, "replace sigpath channel out of bound"), 1);
    EXPECT_EQ(split.size(), 2);

    qv::SplitProcessingFrame frame;
    frame.header.channels = 2;
    for (const int b : {0, 1, 2, 3, 8, 9, 10, 11})
        frame.clear(b, 256);
    // One channel of each path carries a signal: path A's right and path B's left. A swapped or
    // mixed route would show up in output 0 or change outputs 1 and 2.
    std::fill_n(frame.buffer(9).data, 256, 0.75f);
    std::fill_n(frame.buffer(10).data, 256, -0.5f);
    qv::detail::MiddleFxMixer mix;
    for (const qv::SplitFrameProcessor* marker : {static_cast<const qv::SplitFrameProcessor*>(&split),
                                                  static_cast<const qv::SplitFrameProcessor*>(&mix)}) {
        // The routing effects fade in when switched on: look past the fade.
        for (int k = 0; k < 4; ++k) {
            // Outputs are wiped before each pass, so the values checked come from the last pass
            // and not from an earlier one.
            for (const int b : {0, 1, 2, 3})
                frame.clear(b, 256);
            ASSERT_TRUE(marker->ProcessSplitFrame(frame));
        }
        EXPECT_EQ(frame.buffer(1).data[255], 0.75f);
        EXPECT_EQ(frame.buffer(2).data[255], -0.5f);
        EXPECT_EQ(frame.buffer(0).data[255], 0.0f);
    }
}

TEST(DualPath, ASectionAllocatesNothingAtAnyBlockLengthUpToThePreparedMaximum)
{
    ChainLayout layout;
    layout.before = {"x"};
    layout.split = true;
    layout.pathA = {"a"};
    layout.pathB = {"b"};
    layout.sections = {Section{{"m"}, {"c"}, {"d"}}};
    layout.after = {"g"};
    ChainFixture chain(layout);
    SystemParam s;
    s.maxBlockSize = 512;
    qv::audioprocessor::applySystemParam(s, chain.flow);
    // The middle effects get the new settings through a call of their own, besides the one for the
    // flow; both come before the first block, so buffers can be sized for 512.
    chain.flow.onSystemParamChangedForMiddleFx(s);
    for (const int channels : {2, 1}) {
        Block block(512, channels);
        block.fill(0.2f, 0.1f);
        // The lengths jump up and down between 1 and the maximum, so a buffer that shrinks and has
        // to grow again would be caught.
        for (const int n : {512, 3, 200, 1, 511, 64}) {
            for (auto* set : {&block.in, &block.out, &block.group})
                for (auto& b : *set)
                    b.size = n;
            auto p = block.param();
            // The scope opens after the parameters are made. No block is run beforehand to warm
            // up, so the very first call may not allocate either.
            AllocationScope scope;
            ASSERT_TRUE(chain.flow.Process(&p));
            EXPECT_EQ(scope.count(), 0u) << channels << " channels, block of " << n;
        }
        for (auto* set : {&block.in, &block.out, &block.group})
            for (auto& b : *set)
                b.size = 512;
    }
}
