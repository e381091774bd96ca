/*
 * Tests how the preset helper turns names and preset elements into effects, and an effect back
 * into the keys of its element. A name leads to a descriptor in the helper's registry, and the
 * effect made from it comes wrapped in a CFxMidiDeco. Failure looks different at each entry:
 * createFX returns null and logs errors, createFXByDescriptor returns null, and createFXById
 * throws. Expected errors are compared in order through a log sink that lasts as long as its
 * scope.
 */
#include "ProductFixtures.h"

#include "core/AudioSDKImpl/FxAmpCab.h"
#include "core/AudioSDKImpl/TarnAmp.h"
#include "core/AudioSDKImpl/TarnSigPathPresetHelper.h"

#include "QvAudioSDK/log/EngineLog.h"

#include <gtest/gtest.h>

#include <stdexcept>

using namespace productfixture;
using qv::TarnSigPathPresetHelper;

namespace {

// Installs itself as the engine's log sink and puts the previous one back on destruction, so
// nested instances must end in reverse order. Levels other than Error are dropped.
class EngineLog : public qv::engine::LogSink {
public:
    EngineLog() : previous_(qv::engine::setLogSink(this)) {}
    ~EngineLog() override { qv::engine::setLogSink(previous_); }
    void write(qv::engine::LogLevel level, std::string_view, std::string_view, int, std::string_view message) override
    {
        if (level == qv::engine::LogLevel::Error)
            errors.emplace_back(message);
    }
    // Must stay declared before previous_: its initializer installs this sink, and errors has to
    // exist by then.
    std::vector<std::string> errors;

private:
    qv::engine::LogSink* previous_;
};

class PresetHelper : public ::testing::Test, Prepared {
protected:
    // The "(none)" result keeps an unregistered name apart from a descriptor with an empty product
    // id.
    std::wstring productOf(const std::string& name) const
    {
        const IFxDescriptor* d = helper.descriptorManager()->getFxProvider(name);
        return d != nullptr ? d->productId() : L"(none)";
    }
    TarnSigPathPresetHelper helper;
};

// Looks through the decorator at the wrapped effect; null means no decorator or another type. The
// pointer is borrowed, so with a temporary argument it may only be compared with null.
template <class T>
const T* inner(const std::unique_ptr<CFxMidiDeco>& deco)
{
    return deco ? dynamic_cast<const T*>(deco->wrapped().get()) : nullptr;
}

} // namespace

TEST_F(PresetHelper, FillsTheRegistryInItsOrderOfPrecedence)
{
    // The bare name "LIVE" is registered, while "LIVE." and "LIVE.Hidden" are not. The remaining
    // rows show which source wins when a name could come from several.
    const struct {
        const char* name;
        const wchar_t* product;
    } rows[] = {
        {"LIVE.", L"(none)"},           {"LIVE.Hidden", L"(none)"}, {"LIVE", L"LIVE"},
        {"EQ4", L"EQ4"},                {"DorvelCab", L"DorvelCab"}, {"lumora.classic.plexi", L"TarnOneAmp"},
        {"lumora.vantor.vh4", L"TarnOneAmp"}, {"Test.Overridden", L"TarnOneAmp"}, // the amp preset wins
        {"native.NAMAmp", L"NAMAmp"},   {"native.NAMBlock", L"NAMBlock"},            // the neural names win
    };
    for (const auto& row : rows)
        EXPECT_EQ(productOf(row.name), row.product) << row.name;
    // The product id only repeats the name, so the descriptor's type is what shows it to be a
    // cabinet.
    EXPECT_NE(dynamic_cast<FxAmpCabDescriptor*>(helper.descriptorManager()->getFxProvider("DorvelCab")), nullptr);
    EXPECT_EQ(helper.liveSoundFlow(), nullptr);
    EXPECT_NE(helper.createGlobalEQ(), nullptr);
}

TEST_F(PresetHelper, CreatesTheEffectAnElementNames)
{
    auto amp = helper.createFX(parseJson(R"({"dspId": "TarnOneAmp", "ampId": "lumora.classic.plexi"})"));
    ASSERT_NE(inner<TarnAmp>(amp), nullptr);
    EXPECT_TRUE(amp->isAmp());
    EXPECT_EQ(amp->name(), kClassicAmp);

    EXPECT_NE(inner<FxAmpCab>(helper.createFX(parseJson(R"({"dspId": "DorvelCab"})"))), nullptr);
    // The ampId counts only for the amp's dspId; beside "EQ4" it is ignored.
    auto eq = helper.createFX(parseJson(R"({"dspId": "EQ4", "ampId": "lumora.classic.plexi"})"));
    ASSERT_NE(eq, nullptr);
    EXPECT_FALSE(eq->isAmp());

    EngineLog log;
    EXPECT_EQ(helper.createFX(parseJson(R"({"dspId": "TarnOneAmp"})")), nullptr);
    EXPECT_EQ(helper.createFX(parseJson(R"({"id": "x"})")), nullptr);
    // Each failure logs two errors: the empty name that was looked up, then what the element did
    // contain.
    EXPECT_EQ(log.errors, (std::vector<std::string>{"descriptor not defined for: ", "cannot get provider via fxValue: dspId \"TarnOneAmp\"",
                                                    "descriptor not defined for: ",
                                                    "cannot get provider via fxValue: dspId (none), id \"x\""}));
}

TEST_F(PresetHelper, TheNeuralDescriptorsMakeWhatTheNeuralLayerInstalls)
{
    EngineLog log;
    EXPECT_EQ(helper.createFX(parseJson(R"({"dspId": "native.NAMAmp"})")), nullptr);
    EXPECT_EQ(log.errors, (std::vector<std::string>{"neural models are not available: native.NAMAmp not created"}));
    // The maker passes the descriptor's address on to the effect, which is why the effect can
    // report its product id below.
    NAMAmpDescriptor::setMaker([](const IFxDescriptor& d) { return std::make_unique<CFx>(&d, nullptr); });
    auto neural = helper.createFX(parseJson(R"({"dspId": "native.NAMAmp"})"));
    NAMAmpDescriptor::setMaker({});
    ASSERT_NE(neural, nullptr);
    EXPECT_EQ(neural->descriptor()->productId(), L"NAMAmp");
}

TEST_F(PresetHelper, CreatesByDescriptorKindAndId)
{
    struct Row {
        const char* descriptor;
        std::string id;
        const char* made; // the created effect's name, "" for none
    };
    // An id matters only for the pack kinds and "TarnOneAmp". "TarnAmpCab" and "TarnAmpHead" make
    // nothing, "EQ4" ignores the id, and an unknown kind does not fall back to a valid id.
    const Row rows[] = {
        {"PackAmpCab", "DorvelCab", "DorvelCab"}, {"TarnOneAmp", kClassicAmp, "lumora.classic.plexi"},
        {"PackAmpHead", kClassicAmp, "lumora.classic.plexi"}, {"TarnAmpCab", "DorvelCab", ""},
        {"TarnAmpHead", kClassicAmp, ""}, {"TarnOneAmp", "no.such.amp", ""},
        {"EQ4", "ignored", "EQ4"}, {"Nope", "EQ4", ""},
    };
    for (const Row& row : rows) {
        auto made = helper.createFXByDescriptor(row.descriptor, row.id);
        EXPECT_EQ(made ? made->name() : std::string(), row.made) << row.descriptor << " " << row.id;
    }
    auto delay = helper.createFXByDescriptor("TimeModeler", "");
    ASSERT_NE(delay, nullptr);
    EXPECT_EQ(delay->modulePresetName(), "Untitled");
    // The name has to reach the wrapped effect as well as the decorator.
    EXPECT_EQ(delay->wrapped()->modulePresetName(), "Untitled");
    EXPECT_EQ(helper.createFXByDescriptor("EQ4", "")->modulePresetName(), "");

    try {
        helper.createFXById("Nope");
        ADD_FAILURE() << "no throw";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot find fx provider by id = Nope");
    }
}

TEST_F(PresetHelper, WritesTheAmpsKeysOnly)
{
    // Starts with a wrong dspId to show that old content is replaced. For an effect that is no amp
    // the element ends up null.
    Json::Value element = parseJson(R"({"dspId": "stale"})");
    EXPECT_TRUE(helper.serializeFxForPreset(element, *helper.createFXById(kClassicAmp)));
    EXPECT_EQ(element, parseJson(R"({"dspId": "TarnOneAmp", "ampId": "lumora.classic.plexi"})"));
    EXPECT_TRUE(helper.serializeFxForPreset(element, *helper.createFXById("EQ4")));
    EXPECT_TRUE(element.isNull());

    EngineLog log;
    const CFx bare(nullptr, nullptr);
    // Gives the element a recognisable value: a failed serializeMidiParam leaves it alone, whereas
    // a failed serializeFxForPreset clears it.
    element = "kept";
    EXPECT_FALSE(helper.serializeMidiParam(element, bare, 0));
    EXPECT_EQ(element, "kept");
    EXPECT_FALSE(helper.serializeFxForPreset(element, bare));
    EXPECT_TRUE(element.isNull());
    EXPECT_EQ(log.errors.size(), 2u);
    EXPECT_TRUE(helper.serializeMidiParam(element, *helper.createFXById("EQ4"), 0));
}
