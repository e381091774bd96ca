// The neural amp and block: the inner group and the mix, the parameters, the
// settings passed on, and model loads through the installed loader.
#include "core/AudioSDKImpl/NAMAmp.h"
#include "core/AudioSDKImpl/NAMBlock.h"
#include "core/AudioSDKImpl/NeuralModels.h"
#include "core/AudioSDKImpl/TarnSigPathPresetHelper.h"

#include "ProductFixtures.h"
#include "support/AllocationCounter.h"
#include "support/SignalTools.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <random>
#include <vector>

namespace fs = std::filesystem;
using qv::audioprocessor::SystemParam;

namespace {

using Stereo = std::array<std::vector<float>, 2>;

// One block through a chain member; the outputs start as 9.
Stereo run(CFx& fx, const Stereo& in, int channels = 2)
{
    // The left channel sets the length for both. The right one is copied whole into a buffer of n
    // samples, so it must not be longer.
    const int n = static_cast<int>(in[0].size());
    AutoBuffer ins[2], outs[2];
    for (int c = 0; c < 2; ++c) {
        std::copy(in[c].begin(), in[c].end(), ins[c].resizeTo(n));
        // The 9s stay where an effect writes nothing, so untouched output can't pass for silence.
        std::fill_n(outs[c].resizeTo(n), n, 9.0f);
    }
    qv::audioprocessor::ProcessParam p{channels, 2, ins, outs, nullptr};
    fx.Process(&p);
    return {std::vector<float>(outs[0].data, outs[0].data + n), std::vector<float>(outs[1].data, outs[1].data + n)};
}

// A guitar on the left, a sine on the right.
Stereo guitarPair(int n)
{
    return {testsig::guitar(n, 48000.0f), testsig::sine(220.0f, 0.3f, n, 48000.0f)};
}

// A linear model of one tap and a bias: every output sample is the bias.
std::string biasModel(const char* version, double bias)
{
    // The weights list the tap first and then the bias. With the tap at 0.0 the input drops out,
    // so biasModel("0.5.2", 0.5) plays 0.5 for any input.
    return std::string("{\"version\": \"") + version +
           "\", \"architecture\": \"Linear\", \"config\": {\"receptive_field\": 1, \"bias\": true}, "
           "\"weights\": [0.0, " + std::to_string(bias) + "]}";
}

// Gives each test its own model folder and an amp that is active, prepared for 48 kHz and blocks
// of 512, and still without a model. The static makers and the loader are shared by the whole
// binary, so TearDown has to clear them again.
class NeuralBlocks : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The amp catalogue before anything asks for the amplifier list.
        productfixture::prepare();
        // Needed for each test, since TearDown clears the makers and the loader; it comes before
        // makeAmp, which builds its amp through the descriptor.
        installNeuralModels();
        // mkdtemp writes the chosen name over the six X in place, so this must be a writable array
        // and not a pointer to a literal.
        char pattern[] = "/tmp/lumora-neural-XXXXXX";
        root = mkdtemp(pattern);
        folder = root / "nam_models";
        fs::create_directories(folder);
        for (const char* name : {"linear.nam", "wavenet.qvnam"})
            fs::copy_file(fs::path(LUMORA_SOURCE_DIR) / "resources" / "nam_models" / name, folder / name);
        std::ofstream(folder / "half.qvnam") << biasModel("0.5.2", 0.5);
        std::ofstream(folder / "quarter.nam") << biasModel("0.5.4", 0.25);
        // The two bias models that must not load carry 0.75, a level neither of the accepted ones
        // has, so a wrong load would show up in played().
        std::ofstream(folder / "broken.nam") << biasModel("0.4.0", 0.75);
        std::ofstream(root / "outside.nam") << biasModel("0.5.4", 0.75);
        amp = makeAmp();
    }
    void TearDown() override
    {
        amp.reset();
        // Other tests of this binary expect no neural layer.
        NAMBlockDescriptor::setMaker({});
        NAMAmpDescriptor::setMaker({});
        NAMAmpDescriptor::setLoader({});
        fs::remove_all(root);
    }

    std::unique_ptr<NAMAmp> makeAmp()
    {
        // Ownership moves from the CFx pointer to one of the concrete type, which the tests need
        // for loadModel and innerGroup.
        std::unique_ptr<NAMAmp> fx(dynamic_cast<NAMAmp*>(ampDescriptor.createFx().release()));
        SystemParam settings;
        settings.sampleRate = 48000;
        settings.maxBlockSize = 512;
        fx->onSystemParamChanged(settings);
        // The descriptor makes an inactive amp, so it has to be switched on before the settling
        // blocks below.
        fx->Activate(false);
        // The tone control fades out and in again after the rate change.
        for (int i = 0; i < 2; ++i)
            run(*fx, {std::vector<float>(512), std::vector<float>(512)});
        return fx;
    }

    // The constant an amp at default tone plays on silence (the bias models;
    // the flat tone control is flat within 1e-4).
    static float played(CFx& fx) { return run(fx, {std::vector<float>(256), std::vector<float>(256)})[0][255]; }

    // Members are destroyed in reverse order, so the descriptors declared here outlive amp.
    NAMAmpDescriptor ampDescriptor;
    NAMBlockDescriptor blockDescriptor;
    fs::path root, folder;
    std::unique_ptr<NAMAmp> amp;
};

TEST_F(NeuralBlocks, DescriptorsMakeAnInactiveAmpAroundAnActiveGroup)
{
    std::unique_ptr<CFx> fresh = ampDescriptor.createFx();
    EXPECT_FALSE(fresh->IsActive());
    // The cast to a reference throws std::bad_cast on a wrong type, which fails the test at once
    // instead of going on with a null pointer.
    const auto& group = dynamic_cast<NAMAmp&>(*fresh).innerGroup();
    EXPECT_TRUE(group.IsActive());
    ASSERT_EQ(group.size(), 2);
    EXPECT_EQ(group.at(0)->name(), "native.NAMBlock");
    EXPECT_TRUE(group.at(0)->IsActive() && group.at(1)->IsActive());
    EXPECT_EQ(fresh->name(), "native.NAMAmp");
    EXPECT_EQ(fresh->getName(), L"native.NAMAmp");

    // A neural block alone never gets a host: it produces nothing.
    std::unique_ptr<CFx> block = blockDescriptor.createFx();
    ASSERT_NE(dynamic_cast<NAMBlock*>(block.get()), nullptr);
    block->Activate(false);
    EXPECT_EQ(block->getNumParameters(), 0);
    EXPECT_EQ(block->channels(), 1);
    AutoBuffer in[2], out[2];
    in[0].resizeTo(16);
    in[1].resizeTo(16);
    qv::audioprocessor::ProcessParam p{2, 2, in, out, nullptr};
    EXPECT_FALSE(block->Process(&p));
}

TEST_F(NeuralBlocks, ParametersAreTheToneControlsAndTheMix)
{
    // The last two rows are the indexes just past either end: they have an empty name, the value 0
    // and an empty text.
    struct Row {
        int index;
        const wchar_t* name;
        float value;
        const wchar_t* text;
    } rows[] = {{0, L"bass", 0.5f, L"+0.00dB"},  {1, L"mid", 0.5f, L"+0.00dB"}, {2, L"treble", 0.5f, L"+0.00dB"},
                {3, L"mix", 1.0f, L"10.000000"}, {4, L"", 0.0f, L""},          {-1, L"", 0.0f, L""}};
    EXPECT_EQ(amp->getNumParameters(), 4);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.index);
        EXPECT_EQ(amp->getParameterName(row.index), row.name);
        EXPECT_EQ(amp->getParameter(row.index), row.value);
        EXPECT_EQ(amp->getParameterText(row.index), row.text);
    }
    // The tone text is in decibels, with 0.5 as the flat middle and 1.0 at +15. The mix text is
    // ten times the value, so 0.25 reads 2.500000.
    amp->setParameter(0, 1.0f);
    EXPECT_EQ(amp->getParameterText(0), L"+15.0dB");
    amp->setParameter(3, 0.25f);
    EXPECT_EQ(amp->getParameterText(3), L"2.500000");
    // Index 7 belongs to no parameter, so this write is dropped and reads back as 0. The mix, in
    // contrast, keeps a value above 1: it is not clamped.
    amp->setParameter(7, 0.1f);
    amp->setParameter(3, 2.0f);
    EXPECT_EQ(amp->getParameter(3), 2.0f);
    EXPECT_EQ(amp->getParameter(7), 0.0f);
}

TEST_F(NeuralBlocks, WithoutAModelTheDefaultToneLeavesTheInput)
{
    // At the default mix of 1.0 the output is the group's alone, so the input has to come through
    // the inner members and not through the dry path.
    const Stereo in = guitarPair(1024);
    const Stereo out = run(*amp, in);
    for (int c = 0; c < 2; ++c)
        for (std::size_t t = 0; t < in[c].size(); ++t)
            ASSERT_NEAR(out[c][t], in[c][t], 1e-5f) << c << " " << t;
}

TEST_F(NeuralBlocks, MixBlendsTheGroupOutputWithTheDryInput)
{
    ASSERT_TRUE(amp->loadModel(folder, "linear.nam"));
    const Stereo in = guitarPair(512);
    for (float mix : {0.0f, 0.25f, 2.0f}) {
        SCOPED_TRACE(mix);
        // Both amps are new for each mix and see the same blocks, so their inner states match and
        // the results can be compared for exact equality. The wet one stays at mix 1.0 and gives
        // the group's plain output.
        auto wet = makeAmp(), blended = makeAmp();
        ASSERT_TRUE(wet->loadModel(folder, "linear.nam") && blended->loadModel(folder, "linear.nam"));
        blended->setParameter(NAMAmp::kMix, mix);
        const Stereo full = run(*wet, in), out = run(*blended, in);
        for (int c = 0; c < 2; ++c)
            for (std::size_t t = 0; t < in[c].size(); ++t) {
                // Above 1 the dry part turns negative: at mix 2.0 a wet sample of 0.4 over a dry
                // one of 0.2 gives 0.8 - 0.2 = 0.6. At 0.25 the same pair gives 0.1 + 0.15 = 0.25.
                const float expected = mix == 0.0f ? in[c][t] : mix * full[c][t] + (1.0f - mix) * in[c][t];
                ASSERT_EQ(out[c][t], expected) << c << " " << t;
            }
    }
}

TEST_F(NeuralBlocks, BothChannelsCarryTheSameWetSignal)
{
    ASSERT_TRUE(amp->loadModel(folder, "wavenet.qvnam"));
    amp->setParameter(NAMAmp::kMix, 0.5f);
    const Stereo in = guitarPair(2048);
    const Stereo out = run(*amp, in);
    double difference = 0.0;
    for (std::size_t t = 0; t < in[0].size(); ++t) {
        // At mix 0.5 each output is half wet plus half dry. Taking off half the input leaves half
        // the wet signal, which must match on both sides although the inputs differ.
        const float wetLeft = out[0][t] - 0.5f * in[0][t], wetRight = out[1][t] - 0.5f * in[1][t];
        ASSERT_NEAR(wetLeft, wetRight, 1e-6f) << t;
        difference = std::max(difference, std::fabs(double(in[0][t]) - in[1][t]));
    }
    // With equal inputs the comparison above would hold for a true stereo path as well, so this
    // makes sure that it proves something.
    EXPECT_GT(difference, 0.05) << "the two inputs must differ";
}

TEST_F(NeuralBlocks, ATempoChangeBelowFortyIsNoChangeUnlessFlagged)
{
    SystemParam settings = amp->innerGroup().systemParam();
    settings.bpm = 30.0;
    settings.changeMask = qv::audioprocessor::kBpmChanged;
    amp->onSystemParamChanged(settings);
    EXPECT_EQ(amp->innerGroup().systemParam().bpm, 30.0);
    // Tempos below 40 count as 40, so 30 and 35 compare as equal and the group keeps 30. Only the
    // flag in changeMask, set for the third call, gets 35 through.
    settings.bpm = 35.0;
    settings.changeMask = 0;
    amp->onSystemParamChanged(settings);
    EXPECT_EQ(amp->innerGroup().systemParam().bpm, 30.0);
    settings.changeMask = qv::audioprocessor::kBpmChanged;
    amp->onSystemParamChanged(settings);
    EXPECT_EQ(amp->innerGroup().systemParam().bpm, 35.0);
    EXPECT_EQ(amp->innerGroup().systemParam().changeMask, qv::audioprocessor::kBpmChanged);
}

TEST_F(NeuralBlocks, LoadsGoThroughTheDescriptorsLoaderByNameAndRoad)
{
    EXPECT_EQ(played(*amp), 0.0f);
    // The loader has to find the amp inside the MIDI decorator. createMidiDeco takes a shared_ptr,
    // so the amp is handed over from its unique_ptr.
    auto decorated = qv::createMidiDeco(std::shared_ptr<CFx>(makeAmp().release()));
    EXPECT_TRUE(NAMAmpDescriptor::loadModel(*decorated, folder, "half.qvnam"));
    EXPECT_NEAR(played(*decorated), 0.5f, 1e-4f);
    EXPECT_TRUE(NAMAmpDescriptor::loadModel(*amp, folder, "quarter.nam"));
    EXPECT_NEAR(played(*amp), 0.25f, 1e-4f);
    // A plain CFx carries the amp's descriptor but is no neural amp: the load must answer false,
    // so the descriptor alone is not enough.
    CFx other(&ampDescriptor, nullptr);
    EXPECT_FALSE(NAMAmpDescriptor::loadModel(other, folder, "half.qvnam"));
}

TEST_F(NeuralBlocks, ARefusedOrFailedLoadKeepsTheModelThatPlays)
{
    // The model that has to survive plays 0.5. Each refused name is followed by a played() check,
    // so the name that disturbs it is the one reported.
    ASSERT_TRUE(amp->loadModel(folder, "half.qvnam"));
    // Opening a FIFO for reading normally blocks until a writer comes, so a loader that simply
    // opened it would hang here.
    ASSERT_EQ(::mkfifo((folder / "pipe.nam").c_str(), 0600), 0);
    // The link's own name lies in the folder and looks harmless, but its target is a loadable
    // model outside it.
    fs::create_symlink(root / "outside.nam", folder / "link.nam");
    {
        std::ofstream big(folder / "big.nam");
    }
    // Stretches the empty file to 100 MiB, or 104857600 bytes, without writing the data out.
    fs::resize_file(folder / "big.nam", std::uintmax_t{100} << 20);
    const std::string refused[] = {"../outside.nam", (root / "outside.nam").string(), "a/b.nam", "..", "pipe.nam",
                                   "link.nam", "big.nam", "missing.nam", "broken.nam"};
    for (const std::string& name : refused) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(amp->loadModel(folder, name));
        EXPECT_NEAR(played(*amp), 0.5f, 1e-4f);
    }
}

TEST_F(NeuralBlocks, ABlockLongerThanThePreparedMaximumPlays)
{
    auto whole = makeAmp();
    ASSERT_TRUE(whole->loadModel(folder, "wavenet.qvnam") && amp->loadModel(folder, "wavenet.qvnam"));
    // Far more than the 512 samples the amps were prepared for. The other amp gets the same signal
    // in 137 pieces: 136 of 512 samples and a last one of 368.
    const int n = 70000;
    const Stereo in = guitarPair(n);
    const Stereo once = run(*whole, in);
    Stereo chunks{std::vector<float>(n), std::vector<float>(n)};
    for (int at = 0; at < n; at += 512) {
        const int m = std::min(512, n - at);
        const Stereo chunk = run(*amp, {std::vector<float>(in[0].begin() + at, in[0].begin() + at + m),
                                        std::vector<float>(in[1].begin() + at, in[1].begin() + at + m)});
        for (int c = 0; c < 2; ++c)
            std::copy(chunk[c].begin(), chunk[c].end(), chunks[c].begin() + at);
    }
    // Two silent outputs would match as well, so the level is checked first.
    EXPECT_GT(testsig::rms(once[0]), 0.01);
    for (int c = 0; c < 2; ++c)
        for (int t = 0; t < n; ++t)
            ASSERT_NEAR(once[c][t], chunks[c][t], 1e-5f) << c << " " << t;
}

TEST_F(NeuralBlocks, NoBlockLengthUpToTheMaximumAllocates)
{
    SystemParam settings = amp->innerGroup().systemParam();
    // The fixture prepared the amp for 512 samples only; the larger maximum must be set before the
    // counting starts, as room for longer blocks may be allocated here.
    settings.maxBlockSize = 4096;
    amp->onSystemParamChanged(settings);
    ASSERT_TRUE(amp->loadModel(folder, "wavenet.qvnam"));
    amp->setParameter(NAMAmp::kMix, 0.5f);
    const Stereo source = guitarPair(4096);
    AutoBuffer ins[2], outs[2];
    for (int c = 0; c < 2; ++c) {
        // Reserved up front because the resizeTo calls in the loop are counted too and must find
        // enough room.
        ins[c].reserve(4096);
        outs[c].reserve(4096);
    }
    // Each length from 1 to 4096 comes up once. The shuffle mixes growing and shrinking steps, and
    // the fixed seed repeats the same order on every run.
    std::vector<int> lengths(4096);
    std::iota(lengths.begin(), lengths.end(), 1);
    std::shuffle(lengths.begin(), lengths.end(), std::mt19937(5));
    // Opened after the model load and the test's own vectors, so that their allocations stay out
    // of the count.
    AllocationScope scope;
    for (int n : lengths) {
        for (int c = 0; c < 2; ++c) {
            std::copy_n(source[c].begin(), n, ins[c].resizeTo(n));
            outs[c].resizeTo(n);
        }
        qv::audioprocessor::ProcessParam p{2, 2, ins, outs, nullptr};
        amp->Process(&p);
    }
    EXPECT_EQ(scope.count(), 0u);
}

} // namespace
