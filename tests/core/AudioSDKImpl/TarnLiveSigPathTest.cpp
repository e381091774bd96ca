/*
 * Exercises the live signal path on prepared product data: it loads presets, swaps amps and
 * cabinets, looks effects up by FxIndex, copies parameters and reads defaults. The last two tests
 * move a path into the complete engine and push guitar blocks through it. A path needs its
 * processor and topology set up before a preset is loaded, which the fixture does in its
 * constructor and the engine tests do by hand.
 */
#include "ProductFixtures.h"

#include "core/AudioSDKImpl/FxAmpCab.h"
#include "core/AudioSDKImpl/TarnAmp.h"
#include "core/AudioSDKImpl/TarnLiveSigPathImpl.h"
#include "core/AudioSDKImpl/TarnSigPathPresetHelper.h"

#include "support/AllocationCounter.h"
#include "support/GuitarSignal.h"
#include "support/LogCapture.h"

#include "QvAudioSDK/AudioProcessorManager/AudioProcessorManagerImpl.h"
#include "QvAudioSDK/live_integration/AudioProcessor/CFxMidiDeco.h"
#include "platform/ScopedFlushToZero.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

using namespace productfixture;
using qv::FxIndex;

namespace {

// Bases are constructed before members, so Prepared is complete by the time path is built.
class ProductPath : public ::testing::Test, Prepared {
protected:
    ProductPath() { path.initProcessorAndTopology(); }
    // A failed ASSERT returns from this helper only; the calling test goes on after it.
    void load(const Json::Value& preset)
    {
        float bpm = 0.0f;
        ASSERT_TRUE(path.loadPresetFromJson(preset, bpm));
    }
    // Gives null both for an empty slot and for an effect that is not a CFxMidiDeco, so tests
    // check the result before using it.
    CFxMidiDeco* at(const FxIndex& index) { return dynamic_cast<CFxMidiDeco*>(path.getFxFromSigPath(index)); }

    qv::TarnLiveSigPathImpl path;
};

// The classic preset with its chain split: the amp, then a splitter whose
// paths hold the cabinet and the spring tank, then the mixer.
Json::Value splitPreset()
{
    // Amp and cabinet share the id "a" here, so a failed pairing on this preset comes from the
    // split and not from differing ids.
    return parseJson(R"({"name": "Split", "sigPath": [
        {"dspId": "TarnOneAmp", "ampId": "lumora.classic.plexi", "id": "a", "active": true},
        {"dspId": "Splitter", "sigPath": [{"type": "dualPath", "sigPaths": [
            {"index": 0, "Fx": [{"dspId": "DorvelCab", "id": "a", "active": true}]},
            {"index": 1, "Fx": [{"dspId": "Amp.SpringReverbTank", "id": "s", "active": true}]}]}]},
        {"dspId": "Mixer", "channels": []}]})");
}

} // namespace

TEST_F(ProductPath, EndsInGainCompensationWhileTheTwinMeasuresNoise)
{
    ASSERT_NE(path.gainCompensator(), nullptr);
    EXPECT_EQ(path.gainCompensator()->name(), "GainCompensate");
    EXPECT_FALSE(path.gainCompensator()->IsActive());
    // The compensator already has its place in the chain although it is inactive after setup.
    EXPECT_EQ(path.outerChain().at(1), path.gainCompensator());
    EXPECT_NE(path.globalEQ(), nullptr);

    qv::NormalizationLiveSigPathImpl twin;
    twin.initProcessorAndTopology();
    EXPECT_TRUE(twin.noiseGenerator()->IsActive());
    EXPECT_TRUE(twin.loudnessMeter()->IsActive());
    std::vector<std::string> outer;
    for (auto* member : twin.outerChain().items())
        outer.push_back(member->name());
    // The order is part of the check: the generator stands ahead of the group and the meter behind
    // it.
    EXPECT_EQ(outer, (std::vector<std::string>{"WhiteNoiseGenerator", "Serial group", "ComputeLKFS", "EQ4"}));
}

TEST_F(ProductPath, ReplacingTheAmpPairsItWithItsCabinet)
{
    load(ampPreset("p", kClassicAmp));
    // The third argument decides about the cabinet at the last index: true brings in the new amp's
    // own, false keeps the present one.
    path.replaceProductAmp({0, 0, 0}, parseJson(R"({"ampId": "test.panel"})"), true, {0, 0, 2});
    CFxMidiDeco* amp = at({0, 0, 0});
    CFxMidiDeco* cab = at({0, 0, 2});
    ASSERT_NE(amp, nullptr);
    ASSERT_NE(cab, nullptr);
    EXPECT_EQ(amp->name(), kPanelAmp);
    // Both effects get a fresh common id, so the preset's "p-amp" must be gone from the amp.
    EXPECT_NE(amp->uniqueId(), "p-amp");
    EXPECT_EQ(amp->uniqueId(), cab->uniqueId());
    EXPECT_EQ(cab->getParameter(3), 0.5f);
    EXPECT_TRUE(amp->IsActive()) << "the replaced amp was on";

    // Keeping the cabinet: it keeps its parameters and takes the new id.
    cab->setParameter(5, 0.25f);
    path.replaceProductAmp({0, 0, 0}, parseJson(R"({"ampId": "lumora.vantor.vh4"})"), false, {0, 0, 2});
    // The same pointer as before shows that the cabinet object was kept, not rebuilt with copied
    // values.
    EXPECT_EQ(at({0, 0, 2}), cab);
    EXPECT_EQ(cab->getParameter(5), 0.25f);
    EXPECT_EQ(cab->uniqueId(), at({0, 0, 0})->uniqueId());
    EXPECT_EQ(at({0, 0, 0})->name(), "lumora.vantor.vh4");

    // An amp the catalogue lacks replaces nothing and leaves the cabinet.
    LogCapture log;
    path.replaceProductAmp({0, 0, 0}, parseJson(R"({"ampId": "no.such.amp"})"), true, {0, 0, 2});
    EXPECT_EQ(at({0, 0, 2}), cab);
    // Slot 7 holds no cabinet, so there is nothing to take over the amp's new id; the call logs
    // this and returns.
    path.replaceProductAmp({0, 0, 0}, parseJson(R"({"ampId": "lumora.vantor.vh4"})"), false, {0, 0, 7});
    EXPECT_TRUE(log.contains("ERROR|sigpath|Cannot find cab to update uuid"));
}

TEST_F(ProductPath, FindsTheAmpAndCabinet)
{
    load(ampPreset("p", kClassicAmp));
    const auto [amp, cab] = path.getAmpCabPairOnSinglePath();
    EXPECT_EQ(amp, at({0, 0, 0}));
    EXPECT_EQ(cab, at({0, 0, 2}));

    const std::pair<FxIndex, std::wstring> rows[] = {
        {{0, 0, 0}, L"PackAmpHead"}, {{0, 0, 1}, L""}, {{0, 0, 2}, L"PackAmpCab"}, {{0, 0, 3}, L""}};
    for (const auto& [index, kind] : rows) {
        const auto found = path.ampQuerier().getAmpOnSigPath(index);
        EXPECT_EQ(found.second, kind) << index.index;
        // The kind string and the pointer must agree: an empty kind goes with null, a filled one
        // with an effect.
        EXPECT_EQ(found.first != nullptr, !kind.empty()) << index.index;
    }
    // Taken before the write, because the check is that slot 0 ignores 0.123 while the cabinet in
    // slot 2 accepts 0.75.
    const float ampValue = at({0, 0, 0})->getParameter(0);
    path.ampQuerier().setAmpCabDataParameter({0, 0, 0}, 0, 0.123f);
    EXPECT_EQ(at({0, 0, 0})->getParameter(0), ampValue) << "not through the head";
    path.ampQuerier().setAmpCabDataParameter({0, 0, 2}, 4, 0.75f);
    EXPECT_EQ(at({0, 0, 2})->getParameter(4), 0.75f);

    LogCapture log;
    // This case comes first because the log must still be empty after it; the later call on slot
    // 0, which holds the amp, adds an error line.
    EXPECT_EQ(path.toCabIfValid({0, 0, 2}, 2), nullptr);
    EXPECT_TRUE(log.lines().empty()) << "a microphone other than 0 and 1 is not an error";
    EXPECT_NE(path.toCabIfValid({0, 0, 2}, 1), nullptr);
    EXPECT_EQ(path.toCabIfValid({0, 0, 0}, 0), nullptr);
    EXPECT_TRUE(log.contains("ERROR|sigpath|invalid cab index"));

    load(splitPreset());
    const auto split = path.getAmpCabPairOnSinglePath();
    // The preset has an amp and a cabinet, but the cabinet lies inside a splitter path, so neither
    // half of the pair is reported.
    EXPECT_EQ(split.first, nullptr);
    EXPECT_EQ(split.second, nullptr);
}

TEST_F(ProductPath, CopiesAClassicAmpAndItsCabinetOnly)
{
    qv::TarnSigPathPresetHelper helper;
    auto fromAmp = helper.createFXById(kPanelAmp);
    auto toAmp = helper.createFXById(kPanelAmp);
    auto fromCab = helper.createFXById("DorvelCab");
    auto toCab = helper.createFXById("DorvelCab");
    fromAmp->setParameter(0, 0.3f);
    fromCab->setParameter(2, 0.6f);

    // The maker is shared by the whole process. It is needed only while the effect is created, and
    // clearing it at once keeps it from reaching other tests.
    NAMAmpDescriptor::setMaker([](const IFxDescriptor& d) { return std::make_unique<CFx>(&d, nullptr); });
    auto neural = helper.createFXById("native.NAMAmp");
    NAMAmpDescriptor::setMaker({});
    // The neural case has to run before the classic one, which sets the target cabinet to 0.6 and
    // would spoil the inequality below.
    path.copyParamsToClonedAmpAndCab(neural.get(), toAmp.get(), fromCab.get(), toCab.get());
    EXPECT_NE(toCab->getParameter(2), 0.6f) << "a neural amp copies nothing, not even the cabinet";

    path.copyParamsToClonedAmpAndCab(fromAmp.get(), toAmp.get(), fromCab.get(), toCab.get());
    EXPECT_EQ(toAmp->getParameter(0), 0.3f);
    EXPECT_EQ(toCab->getParameter(2), 0.6f);
}

TEST_F(ProductPath, DefaultValuesComeFromAFreshEffect)
{
    qv::TarnSigPathPresetHelper helper;
    auto eq = helper.createFXById("EQ4");
    const float fresh = eq->getParameter(1);
    // Picks a value sure to differ from the default: 0.9 normally, 0.1 if the default is already
    // 0.9. Otherwise returning the current value would pass too.
    eq->setParameter(1, fresh == 0.9f ? 0.1f : 0.9f);
    EXPECT_EQ(path.extractFxParameterDefaultValue(eq.get(), 1), fresh);
    // Asked twice, so that a repeated query is shown to give the same answer as the first.
    EXPECT_EQ(path.extractFxParameterDefaultValue(eq.get(), 1), fresh);

    load(splitPreset());
    // Index 2 is the third element of the split preset, the mixer.
    EXPECT_EQ(path.extractFxParameterDefaultValue(path.getFxFromSigPath({2, 0, 0}), 1), 0.76f) << "the mixing effect's default";
    FxDescriptor unknown(L"Nope");
    const CFx stranger(&unknown, nullptr);
    // An effect whose descriptor is not registered gives no value, which a caller can tell apart
    // from a default of 0.
    EXPECT_EQ(path.extractFxParameterDefaultValue(&stranger, 0), std::nullopt);
}

// The guitar-modelling stage plays the library's effect, in its Reset state
// (the input passed on) until the page measures or loads a response.
TEST_F(ProductPath, TheProductEngineRunsAPresetAroundTheGuitarStageAtReset)
{
    platform::ScopedFlushToZero ftz;
    // The topology is set up before the move; afterwards owned is null and the path is reached
    // through engine.liveSigPath().
    auto owned = std::make_unique<qv::TarnLiveSigPathImpl>();
    owned->initProcessorAndTopology();
    qv::tarn::TarnAudioProcessorManagerImpl engine(48000.0f, std::move(owned));
    EXPECT_EQ(engine.guitarModeling()->getId(), "GuitarModeling");
    EXPECT_EQ(engine.guitarModeling()->paramCount(), 15);
    EXPECT_EQ(engine.guitarModeling()->paramValue(0), 0.0f);

    float bpm = 0.0f;
    ASSERT_TRUE(engine.liveSigPath()->loadPresetFromJson(ampPreset("p", kVantorAmp), bpm));
    // The tempo comes back through the reference argument, replacing the 0 passed in.
    EXPECT_EQ(bpm, 100.0f);
    constexpr int n = 128;
    std::array<AutoBuffer, 2> in, out;
    for (int c = 0; c < 2; ++c) {
        in[c].resizeTo(n);
        out[c].resizeTo(n);
    }
    GuitarSignal guitar(48000.0f);
    double energy = 0.0;
    // 400 blocks of 128 samples are 51200 samples, a little over one second at 48 kHz.
    for (int k = 0; k < 400; ++k) {
        guitar.fill(in[0].data, n);
        std::copy_n(in[0].data, n, in[1].data);
        qv::audioprocessor::ProcessParam p{2, 2, in.data(), out.data(), nullptr};
        ASSERT_TRUE(engine.Process(&p));
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i) {
                ASSERT_TRUE(std::isfinite(out[c].data[i]));
                energy += static_cast<double>(out[c].data[i]) * out[c].data[i];
            }
    }
    // Two channels give 102400 squared samples, so the bound asks for a mean square of about
    // 0.00001, an RMS near 0.003: enough to rule out silence without fixing a level.
    EXPECT_GT(energy, 1.0);
}

TEST_F(ProductPath, TheWholeEnginePlaysEveryBlockLengthWithoutAllocating)
{
    platform::ScopedFlushToZero ftz;
    constexpr int kMaxBlock = 256;
    auto owned = std::make_unique<qv::TarnLiveSigPathImpl>();
    owned->initProcessorAndTopology();
    qv::tarn::TarnAudioProcessorManagerImpl engine(48000.0f, std::move(owned));
    // Changes a copy of the current settings, so that only the block size differs, and sets it
    // before the preset is loaded.
    qv::audioprocessor::SystemParam settings = engine.systemParam();
    settings.maxBlockSize = kMaxBlock;
    engine.setGlobalSystemParam(settings);
    // Gate and doubler are switched on so that their processing falls under the allocation count
    // as well.
    engine.noiseGate()->activate();
    engine.doubler()->activate();
    std::ifstream file(std::string(LUMORA_SOURCE_DIR) + "/bench/presets/classic-spring.json");
    std::stringstream text;
    text << file.rdbuf();
    float bpm = 0.0f;
    ASSERT_TRUE(engine.liveSigPath()->loadPresetFromJson(parseJson(text.str()), bpm));
    engine.setBpm(bpm);

    GuitarSignal guitar(48000.0f);
    AutoBuffer in[2], out[2];
    for (int c = 0; c < 2; ++c) {
        in[c].resizeTo(kMaxBlock);
        out[c].resizeTo(kMaxBlock);
    }
    // Only the size changes from call to call; the buffers hold kMaxBlock samples, so n must not
    // exceed 256.
    auto run = [&](int n) {
        // Views of the first n samples, as a host hands a shorter block.
        AutoBuffer inView[2], outView[2];
        for (int c = 0; c < 2; ++c) {
            inView[c].data = in[c].data;
            inView[c].size = n;
            outView[c].data = out[c].data;
            outView[c].size = n;
        }
        guitar.fill(in[0].data, n);
        std::copy_n(in[0].data, n, in[1].data);
        qv::audioprocessor::ProcessParam p{2, 2, inView, outView, nullptr};
        EXPECT_TRUE(engine.Process(&p));
    };
    // Runs before the scope opens, so that anything allocated once for the first block is not
    // counted.
    run(kMaxBlock); // first pass
    AllocationScope scope;
    // Goes from full to tiny blocks and back without any preparation between them, so a buffer
    // resized to the current length would show up in the count.
    for (int n : {kMaxBlock, 1, 100, 255, 7, 128, kMaxBlock})
        run(n);
    // Switched inside the scope, so the setters themselves must not allocate either. With muting
    // off the tuner runs beside the normal output.
    engine.setTunerOn(true);
    engine.setTunerMuted(false);
    for (int n : {kMaxBlock, 3, 64})
        run(n);
    EXPECT_EQ(scope.count(), 0u);
}
