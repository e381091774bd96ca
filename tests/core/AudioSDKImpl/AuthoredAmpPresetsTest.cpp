/*
 * Reads the amp presets in the resource folder and plays them through real amp blocks. amps.json
 * supplies the list that the parameterized tests run over, and CataloguePresets feeds the amp from
 * the same folder through the gear catalogue's reader. One parameterized test checks build,
 * controls, cabinet and output level over two seconds of guitar; the other varies the block length
 * and counts allocations. The tests read their own catalogue, so nothing carries over between
 * them.
 */
#include "AmpFixtures.h"

#include "core/AudioSDKImpl/GearAmpPresetSource.h"
#include "core/Gear/AmpPresets.h"

#include "support/AllocationCounter.h"
#include "support/GuitarSignal.h"
#include "support/LogCapture.h"

#include "Lib/MultiChannelFx.h"
#include "QvAudioSDK/util/TextHelpers.h"
#include "platform/ScopedFlushToZero.h"

#include <cmath>
#include <filesystem>
#include <fstream>

using namespace ampfixture;
namespace fs = std::filesystem;

namespace {

const fs::path kRoot = fs::path(LUMORA_SOURCE_DIR) / "resources" / "FactoryLumoraAmps";

// A file that cannot be opened gives empty text, which parse reports as a test failure.
Json::Value readJson(const fs::path& file)
{
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return parse(text.str());
}

// The installed amp presets read by the gear catalogue's own reader, handed
// over as the catalogue hands them to the amp block.
class CataloguePresets : public AmpPresetSource {
public:
    // A folder that cannot be read marks the test as failed here and leaves the catalogue empty.
    CataloguePresets()
    {
        auto read = AmpPresets::fromFolder(kRoot);
        EXPECT_TRUE(read.hasValue());
        if (read.hasValue())
            presets = std::move(read).value();
    }
    // The catalogue hands out text, so both documents are parsed anew on a lookup.
    std::optional<AmpPresetDocuments> find(const std::string& id) const override
    {
        const auto texts = GearAmpPresetSource::documentTexts(presets, id);
        if (!texts)
            return std::nullopt;
        return AmpPresetDocuments{toSigPathJson(texts->first), toSigPathJson(texts->second)};
    }
    AmpPresets presets;
};

std::vector<Json::Value> listedAmps()
{
    std::vector<Json::Value> amps;
    for (const Json::Value& entry : readJson(kRoot / "amps.json"))
        amps.push_back(entry);
    return amps;
}

class AuthoredAmp : public ::testing::TestWithParam<Json::Value> {};

// GoogleTest accepts only letters, digits and underscores in these names and wants them unique, so
// two ids must not differ merely in punctuation: a-b and a_b would both become a_b.
std::string nameOf(const ::testing::TestParamInfo<Json::Value>& info)
{
    std::string name = info.param["id"].asString();
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c)))
            c = '_';
    return name;
}

} // namespace

TEST(AuthoredAmpPresets, OnePerClassicFamilyAndPerVantorModel)
{
    int classic = 0, vantor = 0;
    for (const Json::Value& entry : listedAmps()) {
        classic += entry["engine"] == "classic";
        vantor += entry["engine"] == "vantor";
    }
    EXPECT_GE(classic, 8);
    EXPECT_EQ(vantor, 9);
    LogCapture log(qv::log::Level::WARN);
    // Created after the log capture, so that warnings from reading the folder are caught. The size
    // check then shows that there are as many presets as list entries.
    CataloguePresets catalogue;
    EXPECT_EQ(catalogue.presets.presets.size(), listedAmps().size());
    EXPECT_TRUE(log.lines().empty());
}

TEST_P(AuthoredAmp, BuildsAndPlaysAGuitarPhrase)
{
    const std::string id = GetParam()["id"].asString();
    const Json::Value data = readJson(kRoot / id / "data.json");
    CataloguePresets presets;
    LogCapture log(qv::log::Level::WARN);
    AmpUnderTest t(presets, id);
    // The streamed text is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(log.lines().empty()) << log.lines().front();
    EXPECT_EQ(t.amp.sigPath().blockCount(), static_cast<int>(data["sigPath"]["blocks"]["items"].size()));
    EXPECT_GT(t.amp.getNumParameters(), 0);
    for (int i = 0; i < t.amp.getNumParameters(); ++i) {
        const float value = t.amp.getParameter(i);
        t.amp.setParameter(i, value); // every control reaches a stage and reads back
        EXPECT_FLOAT_EQ(t.amp.getParameter(i), value) << i;
    }

    // The cabinet that goes with it.
    const Json::Value cab = readJson(kRoot / id / "cabParams.json");
    DravikLib::MultiChannelFx engine("DorvelCab");
    // The first entry of the cabinet parameters has to select the cabinet that amps.json names for
    // this amp.
    engine.setParameter(cab[0]["id"].asInt(), cab[0]["value"].asFloat());
    EXPECT_EQ(qv::wstrToUtf8(engine.getParameterText(0)), GetParam()["cabinet"].asString());

    constexpr int kRate = 48000, kBlock = 128;
    qv::audioprocessor::SystemParam settings;
    settings.sampleRate = kRate;
    settings.maxBlockSize = kBlock;
    t.amp.onSystemParamChanged(settings);
    t.amp.Activate(false);

    platform::ScopedFlushToZero ftz;
    GuitarSignal guitar(static_cast<float>(kRate));
    AutoBuffer in[2], out[2], group[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resizeTo(kBlock);
        out[c].resizeTo(kBlock);
        group[c].resizeTo(kBlock);
    }
    double energy = 0.0, peak = 0.0;
    bool finite = true;
    // Two seconds of sound: 2 * 48000 / 128 = 750 blocks.
    const int blocks = 2 * kRate / kBlock;
    for (int b = 0; b < blocks; ++b) {
        guitar.fill(in[0].data, kBlock);
        std::copy_n(in[0].data, kBlock, in[1].data);
        qv::audioprocessor::ProcessParam p{2, 2, in, out, group};
        ASSERT_TRUE(t.amp.Process(&p));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < kBlock; ++i) {
                const double x = out[c].data[i];
                // Tracked apart from the peak because std::max keeps the old peak when it is
                // compared with a NaN.
                finite = finite && std::isfinite(x);
                energy += x * x;
                peak = std::max(peak, std::fabs(x));
            }
    }
    // Mean square over both channels, 2 * 750 * 128 = 192000 samples; the tiny addend turns
    // silence into -300 dB instead of a logarithm of zero.
    const double rmsDb = 10.0 * std::log10(energy / (2.0 * blocks * kBlock) + 1e-30);
    EXPECT_TRUE(finite);
    EXPECT_GT(rmsDb, -40.0);
    // 12 dB corresponds to a sample value of about 4.
    EXPECT_LT(20.0 * std::log10(peak), 12.0);
    RecordProperty("rms_dB", std::to_string(rmsDb));
    RecordProperty("peak_dB", std::to_string(20.0 * std::log10(peak)));
}

TEST_P(AuthoredAmp, PlaysEveryBlockLengthWithoutAllocating)
{
    CataloguePresets presets;
    AmpUnderTest t(presets, GetParam()["id"].asString());
    constexpr int kMaxBlock = 256;
    qv::audioprocessor::SystemParam settings;
    settings.sampleRate = 44100;
    settings.maxBlockSize = kMaxBlock;
    t.amp.onSystemParamChanged(settings);
    t.amp.Activate(false);

    platform::ScopedFlushToZero ftz;
    GuitarSignal guitar(44100.0f);
    AutoBuffer in[2], out[2], group[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resizeTo(kMaxBlock);
        out[c].resizeTo(kMaxBlock);
        group[c].resizeTo(kMaxBlock);
    }
    auto run = [&](int n) {
        // Views of the first n samples, as a host hands a shorter block.
        AutoBuffer inView[2], outView[2], groupView[2];
        for (int c = 0; c < 2; ++c) {
            inView[c].data = in[c].data;
            inView[c].size = n;
            outView[c].data = out[c].data;
            outView[c].size = n;
            groupView[c].data = group[c].data;
            groupView[c].size = n;
        }
        guitar.fill(in[0].data, n);
        std::copy_n(in[0].data, n, in[1].data);
        qv::audioprocessor::ProcessParam p{2, 2, inView, outView, groupView};
        EXPECT_TRUE(t.amp.Process(&p));
    };
    run(kMaxBlock); // first pass
    // Counting starts after one full block, so what the first Process call sets up is left out.
    AllocationScope scope;
    // Goes from the largest block to a single sample, up to one short of the maximum, down to 7
    // and back, so the length both shrinks and grows between calls.
    for (int n : {kMaxBlock, 1, 100, 255, 7, kMaxBlock})
        run(n);
    EXPECT_EQ(scope.count(), 0u);
}

// Runs both parameterized tests once per entry of amps.json.
INSTANTIATE_TEST_SUITE_P(Installed, AuthoredAmp, ::testing::ValuesIn(listedAmps()), nameOf);
