// Reading both model-file formats: the version rules, the reading order and
// its messages, the settings handed to the networks.
#include "neural/ModelLoader.h"
#include "neural/NAMModeller.h"
#include "neural/QvVAModeller.h"
#include "neural/WaveNet.h"
#include "neural/nam/DSP.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>
#include <typeinfo>

namespace {

using nlohmann::json;

// A receptive field of 2 without bias takes exactly the two weights given, so tests that alter the
// field or the bias must keep the weights in step.
json linearModel(const std::string& version)
{
    return {{"version", version},
            {"architecture", "Linear"},
            {"config", {{"receptive_field", 2}, {"bias", false}}},
            {"weights", {0.5, 0.25}}};
}

// One layer array of one channel, kernel 1: 3 weights and 1 for the head.
json waveNetConfig()
{
    // The inner braces make dilations a list with one entry, as the loader expects a list there.
    const json layer = {{"input_size", 1}, {"condition_size", 1}, {"head_size", 1}, {"channels", 1},
                        {"kernel_size", 1}, {"dilations", {1}},    {"activation", "Tanh"},
                        {"gated", false},  {"head_bias", false}};
    return {{"layers", {layer}}, {"head", nullptr}, {"head_scale", 0.5}};
}

// The four default weights fit waveNetConfig exactly; a config of another shape needs its own
// list.
json waveNetModel(json config, json weights = {0.1, 0.2, 0.3, 0.4})
{
    return {{"version", "0.5.2"}, {"architecture", "WaveNet"}, {"config", std::move(config)}, {"weights", weights}};
}

// The message of what loading text throws, or "" when it loads; the kind
// of error in kind.
std::string loadError(const json& model, std::string* kind = nullptr)
{
    // The two specific types come before std::exception, their common base, which would otherwise
    // catch them too. On success kind is left untouched, so callers start it empty and compare it
    // with "".
    try {
        qv::get_dsp_from_json(model.dump());
        return "";
    } catch (const std::invalid_argument& e) {
        if (kind)
            *kind = "invalid_argument";
        return e.what();
    } catch (const std::out_of_range& e) {
        if (kind)
            *kind = "out_of_range";
        return e.what();
    } catch (const std::exception& e) {
        if (kind)
            *kind = "other";
        return e.what();
    }
}

// Reading the text and building the network are separate steps for the open format. Both sit in
// the same try, so the message may come from either.
std::string openLoadError(const json& model)
{
    try {
        nam::dspData data = readDspData(model.dump());
        nam::get_dsp(data);
        return "";
    } catch (const std::exception& e) {
        return e.what();
    }
}

std::string unsupported(const std::string& version)
{
    return "Model config is an unsupported version " + version +
           ". Try either converting the model to a more recent version, or update your version of the NAM plugin.";
}

TEST(ModelLoader, MakersFilesFollowTheVersionRule)
{
    struct Row {
        const char* version;
        const char* kind; // "" loads
        std::string message;
    };
    // Text after the digits of the last part is tolerated, as in 0.5.3-beta, but a part without
    // digits is not. 99999999999 exceeds the largest 32-bit int, 2147483647, and is reported as
    // out of range rather than as malformed.
    const Row rows[] = {
        {"0.5.2", "", ""},
        {"0.5.3-beta", "", ""},
        {"0.5", "invalid_argument", "Invalid version string: 0.5"},
        {"0.5.x", "invalid_argument", "Invalid version string: 0.5.x"},
        {"1.0.0", "other", unsupported("1.0.0")},
        {"0.4.9", "other", unsupported("0.4.9")},
        {"0.-5.1", "invalid_argument", "Negative version component: 0.-5.1"},
        {"0.5.99999999999", "out_of_range", "Version string out of range: 0.5.99999999999"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.version);
        // Fresh for each row, because a successful load does not reset it.
        std::string kind;
        EXPECT_EQ(loadError(linearModel(row.version), &kind), row.message);
        EXPECT_EQ(kind, row.kind);
    }
}

TEST(ModelLoader, OpenFilesAcceptVersionZeroFiveOnly)
{
    // Unlike in the maker's format, the last part need not be a number here: 0.5.x loads.
    for (const char* accepted : {"0.5.0", "0.5.4", "0.5.x"})
        EXPECT_EQ(openLoadError(linearModel(accepted)), "") << accepted;
    // Malformed strings get the same message as versions that are too old or too new. The leading
    // blank in " 0.5.1" is not skipped.
    for (const char* refused : {"0.5", "0.6.0", "1.0.0", "0.4.9", " 0.5.1"})
        EXPECT_EQ(openLoadError(linearModel(refused)), unsupported(refused)) << refused;
}

TEST(ModelLoader, MissingWeightsAreReportedBeforeTheArchitecture)
{
    // The model has two faults, no weights and an unknown architecture, so the message reveals
    // which is checked first.
    const json model = {{"version", "0.5.2"}, {"architecture", "Nothing"}, {"config", json::object()}};
    EXPECT_EQ(loadError(model), "Corrupted model file is missing weights.");
    EXPECT_EQ(openLoadError(model), "Corrupted model file is missing weights.");
}

TEST(ModelLoader, ArchitecturesAreMatchedExactly)
{
    json model = waveNetModel(waveNetConfig());
    EXPECT_EQ(loadError(model), "");
    model["architecture"] = "wavenet";
    EXPECT_EQ(loadError(model), "Unrecognized architecture");
    // A value that is not a string is reported like an unknown name, not as a type error.
    model["architecture"] = 7;
    EXPECT_EQ(loadError(model), "Unrecognized architecture");
    // The open format knows the four plain architectures only.
    json cat = linearModel("0.5.2");
    cat["architecture"] = "CatLSTM";
    EXPECT_EQ(openLoadError(cat), "Unrecognized architecture");
}

TEST(ModelLoader, LoudnessMustBeANumberWhenGiven)
{
    json model = linearModel("0.5.2");
    EXPECT_EQ(loadError(model), "");
    // Metadata without a loudness entry is accepted, just as no metadata at all is.
    model["metadata"] = {{"name", "clean"}};
    EXPECT_EQ(loadError(model), "");
    model["metadata"]["loudness"] = -18.5;
    EXPECT_EQ(loadError(model), "");
    model["metadata"]["loudness"] = "loud";
    EXPECT_NE(loadError(model), "");
    // An explicit null counts as given, so it is refused, unlike a missing entry.
    model["metadata"]["loudness"] = nullptr;
    EXPECT_NE(loadError(model), "");
}

TEST(ModelLoader, OnlyTheNumberZeroAsksForTheHead)
{
    // The runner refuses a head, which shows the flag.
    const json heads[] = {0, 0.0, nullptr, false, true, 1, "0"};
    // Runs parallel to heads, index by index. Integer and floating zero both ask for the head;
    // false and the text "0" do not, and neither does 1.
    const bool asked[] = {true, true, false, false, false, false, false};
    for (std::size_t i = 0; i < std::size(heads); ++i) {
        json config = waveNetConfig();
        config["head"] = heads[i];
        EXPECT_EQ(loadError(waveNetModel(config)), asked[i] ? "Head not implemented!" : "") << heads[i].dump();
    }
    // A missing head entry behaves like null and loads.
    json config = waveNetConfig();
    config.erase("head");
    EXPECT_EQ(loadError(waveNetModel(config)), "");
    config["head_scale"] = "big";
    EXPECT_NE(loadError(waveNetModel(config)), "");
}

TEST(ModelLoader, ParametricNamesAreSorted)
{
    json config = waveNetConfig();
    config["parametric"] = {{"tone", 0.5}, {"gain", 0.5}};
    json model = waveNetModel(config);
    model["architecture"] = "CatWaveNet";
    // A parameter row per name joins the condition; the weights stay.
    auto network = qv::get_dsp_from_json(model.dump());
    // The names are read from the concrete runner, so the cast also proves that CatWaveNet builds
    // a qv::WaveNet.
    const auto* waveNet = dynamic_cast<const qv::WaveNet<float>*>(network.get());
    // ASSERT rather than EXPECT, since the next check dereferences the pointer.
    ASSERT_NE(waveNet, nullptr);
    EXPECT_EQ(waveNet->param_names, (std::vector<std::string>{"gain", "tone"}));
}

TEST(ModelLoader, SettingsFollowTheReadingConventions)
{
    // Integers take fractions (cut) and booleans; booleans take only
    // booleans; lists take arrays, null or an empty object.
    json model = linearModel("0.5.2");
    // Cut to 2, which still matches the two weights; rounding to 3 would leave the model one
    // weight short.
    model["config"]["receptive_field"] = 2.9;
    EXPECT_EQ(loadError(model), "");
    model["config"]["receptive_field"] = true; // 1: needs one weight
    model["weights"] = {0.5};
    EXPECT_EQ(loadError(model), "");
    // The integer 0 is not taken for false.
    model["config"]["bias"] = 0;
    EXPECT_NE(loadError(model), "");
    json config = waveNetConfig();
    // The empty object is read as an empty list, so the load gets as far as the range check and
    // fails there with a count of 0.
    config["layers"][0]["dilations"] = json::object();
    EXPECT_EQ(loadError(waveNetModel(config)), "WaveNet: number of dilations 0 is outside 1..64");
    // A bare number is not turned into a list of one. Only the failure is checked, not its
    // wording.
    config["layers"][0]["dilations"] = 1;
    EXPECT_NE(loadError(waveNetModel(config)), "");
    // A missing list reads as an empty one, so the complaint is about emptiness and not about a
    // missing key.
    config.erase("layers");
    EXPECT_EQ(loadError(waveNetModel(config)), "WaveNet: \"layers\" is empty");
}

TEST(ModelLoader, OpenFilesKeepTheirRateAndMetadata)
{
    json model = linearModel("0.5.4");
    // -1 stands for a rate the file does not give, and absent metadata comes back as null.
    EXPECT_EQ(readDspData(model.dump()).expected_sample_rate, -1.0);
    EXPECT_TRUE(readDspData(model.dump()).metadata.is_null());
    model["sample_rate"] = 48000;
    model["metadata"] = {{"loudness", -20.0}, {"gear", {{"make", "x"}}}};
    nam::dspData data = readDspData(model.dump());
    auto network = nam::get_dsp(data);
    EXPECT_EQ(network->GetExpectedSampleRate(), 48000.0);
    // The nested gear object has to survive too: the metadata is compared whole, not just its
    // loudness.
    EXPECT_EQ(network->metadata(), model["metadata"]);
}

TEST(ModelLoader, OpenWaveNetEndsWithItsHeadScale)
{
    // Four weights belong to the network and the fifth is the head scale. The config says 0.5 and
    // the last weight 0.25, so the gain of 0.25 shows that the weight wins.
    json model = waveNetModel(waveNetConfig(), {0.1, 0.2, 0.3, 0.4, 0.25});
    model["version"] = "0.5.4";
    nam::dspData data = readDspData(model.dump());
    EXPECT_EQ(nam::get_dsp(data)->outputGain(), 0.25f);
    // Without it the network is one weight short.
    model["weights"] = {0.1, 0.2, 0.3, 0.4};
    // The last of the four is taken as the head scale, which leaves three for a network that needs
    // four.
    EXPECT_EQ(openLoadError(model), "Parameter mismatch: provided 3 weights, but the model expects more.");
}

TEST(ModelLoader, TheNameChoosesTheHost)
{
    // The text ".qvnam" may stand anywhere in the name, even before a final .nam, but its case
    // matters.
    const std::pair<const char*, bool> rows[] = {
        {"model.qvnam", true}, {"model.qvnam.json", true}, {"a.qvnam.b.nam", true},
        {"model.nam", false},  {"model.json", false},       {"model.QVNAM", false},
    };
    for (const auto& [name, maker] : rows) {
        auto host = makeModeller(name);
        EXPECT_EQ(dynamic_cast<qv::QvVAModeller*>(host.get()) != nullptr, maker) << name;
        // Holds for both kinds, because the maker's host is itself a NAMModeller.
        EXPECT_NE(dynamic_cast<NAMModeller*>(host.get()), nullptr) << name;
    }
}

} // namespace
