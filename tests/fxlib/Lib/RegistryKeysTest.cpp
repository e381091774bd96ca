// The registry's vocabulary: every key stored presets may name, with the class
// it creates and, where known, its parameter count and channel capability.
// Keys enter the registry as their effects are built; this test shows which
// are still missing and that every registered key is one of these.
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "Lib/ScaleTypeDatabase.h"

#include <gtest/gtest.h>

#include <cxxabi.h>

#include <algorithm>
#include <cstdlib>
#include <typeinfo>
#include <cstring>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace {

// Checks a hand-kept table of effect keys against what the registry can build. One test checks the
// table itself: its size, its uniqueness and its two ends. The next walks the registered ids,
// looks each one up in the table, builds the effect and compares class name, channel mode and
// parameter count. Table rows without a registered id are only printed, so an incomplete registry
// still passes, while a registered id absent from the table fails unless it carries the test
// prefix. The last test stands apart and checks the numbering of the musical key rows.
struct KeyRow {
    const char* key;
    // Spelled without its namespace, since className() cuts the scope off before the comparison.
    // It need not be unique: "Cerberus" and "DropPitchShifter" both name fxDropPitchShifter.
    const char* className;
    // Compared whenever it is 0 or more, so a 0 would demand an effect without parameters. The
    // count is read from the MultiChannelFx built for the key, not from the bare effect.
    int numParameters; // -1: not fixed here
    // Compared only when above 0, so a 0 here would be skipped just as -1 is. It is held against
    // the channelMode that capability() fills in.
    int channelMode;   // -1: not fixed here
};

// Row order carries no meaning: "BassComp" stands last, findKey() scans the whole table and the
// vocabulary test sorts a copy. A new row does need the expected count in that test raised, and a
// key that sorts before "63Spring" or after "WhiteNoiseGenerator" also changes the expected ends.
const KeyRow kKeys[] = {
    {"63Spring", "Fx63SpringLive2", 5, 1},
    {"AcousticChorus", "FxAcousticChorus", 6, 2},
    {"AcousticEQ", "fxAcousticEQ", 7, 1},
    {"AcousticPreamp", "FxAcousticPreamp", 11, 1},
    {"AdvComp", "FxAdvComp", 13, 1},
    {"AmbientReverb", "fxAmbientReverbX", 4, 2},
    {"Amp.EQ5", "tarnOneEQ5", 25, 1},
    {"Amp.ExToneControl", "tarnOneExToneControl", 2, 1},
    {"Amp.ExToneSwitch", "tarnOneExToneSwitch", 2, 1},
    {"Amp.GraphicEQ5", "tarnOneGraphicEQ5", 6, 1},
    {"Amp.NoiseReduction", "MultiBandNoiseReduct", 5, 1},
    {"Amp.PostProcessing", "tarnOnePostProcessing", 8, 1},
    {"Amp.Poweramp", "tarnOnePoweramp", 27, 1},
    {"Amp.PowerampX", "PowerampAdapter", 3, 1},
    {"Amp.Preamp", "tarnOnePreamp", -1, -1},
    {"Amp.PreampX", "PreampAdapter", 2, 1},
    {"Amp.RetroSonicSampler", "tarnOneLoFiAmp", -1, -1},
    {"Amp.SpeakerBloom", "FxSpeakerBloom", 5, 1},
    {"Amp.SpringReverbTank", "FxSpringReverbTank", 7, 1},
    {"Amp.Tonestack", "tarnOneTonestack", 5, 1},
    {"Amp.TonestackX", "TonestackAdapter", 5, 1},
    {"Amp.Transformer", "tarnOneTransformer", 11, 1},
    {"Amp.TremoloCircuit", "tarnOneTremoloCircuit", 7, 1},
    {"Amp.UniversalPowerampX", "UniversalPowerampAdapter", 37, 1},
    {"Amp.UniversalPreampX", "UniversalPreampAdapter", 114, 1},
    {"AngryCharlieV3", "FxJHSAngryCharlieV3", 5, 1},
    {"AutoGain", "fxAutoGain", -1, -1},
    {"AutoWah01", "FxAutoWah", 4, 1},
    {"BBEOpticalComp", "fxBBEOpticalComp", 3, 1},
    {"BKTubeDriver", "fxBKTubeDriver", 4, 1},
    {"BassChorus", "FxBassChorus", 5, 1},
    {"BassDIDrive", "fxBassDIDrive", 6, 1},
    {"BassDeluxe", "fxBassDeluxe", 7, 1},
    {"BassEQ", "FxBassEQ", 7, 1},
    {"BassEnvelopeFilter", "FxBassEnvelopeFilter", 7, 1},
    {"BassOctaver", "FxBassOctaver", 3, 1},
    {"BlueComp", "FxBlueComp", 4, 1},
    {"Booster", "FxBoosterBasicMod", 4, 1},
    {"CE1", "fxBossCE1Chorus", 5, 1},
    {"Cerberus", "fxDropPitchShifter", 7, 2},
    {"ChorusStereo", "FxChorusStereo", 5, 2},
    {"CompRack", "FxCompRack", 7, 1},
    {"Compressor", "FxComp", 5, 1},
    {"ComputeLKFS", "ComputeLKFS", -1, -1},
    {"Crayon", "FxJHSCrayon", 5, 1},
    {"CryWah", "FxCryWah", 1, 1},
    {"Delay", "FxDelayBasic", 5, 1},
    {"DelayDM3", "FxDelayDM3", 4, 1},
    {"DelayEchoTape", "FxDelayEchoTape", 14, 2},
    {"DelayHarmonizer", "FxDelayHarmonizer", 20, 2},
    {"DigitalReverb", "FxDigitalReverbMod", 8, 2},
    {"DigitechWhammy", "fxDigitechWhammy", 4, 1},
    {"Distortion", "fxDistortionBasic", 7, 1},
    {"DorvelCab", "HDEngineCab", 28, 2},
    {"Doubler", "fxDoubler", 2, 2},
    {"DropPitchShifter", "fxDropPitchShifter", 7, 2},
    {"DsOne", "FxDsOne", 3, 1},
    {"DualSpring", "fxRCM2RDualSpring", 13, 2},
    {"EQ10", "FxEQ10Mod", 13, 1},
    {"EQ10Metal", "FxEQ10Dorvel", 11, 1},
    {"EQ3B", "fxPresonusEQ3B", 10, 1},
    {"EQ4", "FxEQ4", 4, 1},
    {"EQ6", "FxEQ6", 7, 1},
    {"EVH117", "fxEVH117Flanger", 4, 1},
    {"Echoplex", "fxDelayEchoplex", 8, 2},
    {"EchorecDelay", "fxEchorecDelay", 22, 2},
    {"Flanger", "FxFlangerStereo", 3, 2},
    {"FlangerPro", "FxFlangerPro", 5, 1},
    {"FulltoneOCD", "fxFulltoneOCD", 4, 1},
    {"Fuzz", "fxFuzzBasicMod", 2, 1},
    {"FuzzFactory", "fxZvexFuzzFactory", 5, 1},
    {"FuzzModeler", "fxFuzzModeler", 13, 1},
    {"GainCompensate", "GainCompensate", -1, -1},
    {"GlobalNoiseGate", "fxGlobalNoiseGate", 13, 1},
    {"GuitarModeling", "fxGuitarModeling", 15, 2},
    {"GuitarModelingSimple", "fxGuitarModelingSimple", 15, 2},
    {"GuitarSynth", "FxGuitarSynth", 34, 2},
    {"HDEngineCab", "HDEngineCab", 28, 2},
    {"HFNoiseTamerHS", "FxHFNoiseTamerHS", 8, 1},
    {"HFNoiseTamerLP", "FxHFNoiseTamerLP", 7, 1},
    {"HFNoiseTamerSVF", "FxHFNoiseTamerSVF", 7, 1},
    {"HFNoiseTamerSplit", "FxHFNoiseTamerSplit", 7, 1},
    {"HarmonixBigMuff", "fxHarmonixBigMuffMod", 3, 1},
    {"ISPDecimator", "fxISPDecimatorG", 1, 1},
    {"KeeleyComp", "fxKeeleyComp", 4, 1},
    {"KlonCentaur", "fxKlonCentaurMod", 3, 1},
    {"Kodiak", "FxJHSKodiak", 6, 1},
    {"LA2A", "fxLA2AComp", 4, 1},
    {"Leslie01", "FxLeslie", 4, 1},
    {"MaestroFuzzToneFZ1", "fxMaestroFuzzToneFZ1", 3, 1},
    {"ManleyEQ", "fxManleyPultecEQ", 17, 2},
    {"MarshallSupaFuzz", "fxMarshallSupaFuzz", 3, 1},
    {"MegaTapDelay", "FxMegaTapDelay", 10, 2},
    {"MemoryMan", "fxDelayMemoryMan", 7, 1},
    {"MetalNoiseGate", "fxFortinZuulMini", 1, 1},
    {"MetalSynth", "FxBossSY1Synth", 5, 1},
    {"MicroVibe", "FxVoodooMicroVibe", 2, 1},
    {"MiddleFxInputRouting", "fxMiddleFxInputRouting", -1, -1},
    {"MiddleFxOutputRouting", "fxMiddleFxOutputRouting", -1, -1},
    {"Mixer", "fxMixer", -1, -1},
    {"MixerStereoOut", "fxMixerStereoOut", -1, -1},
    {"MixerTrueStereo", "fxMixerTrueStereo", -1, -1},
    {"MoogMF103Phaser", "fxMoogMF103Phaser", 8, 1},
    {"MoogRingModulator", "FxMoogRingModulator", 7, 1},
    {"MoonShineV2", "FxJHSMoonShineV2", 5, 1},
    {"MorningGloryV4", "FxJHSMorningGloryV4", 5, 1},
    {"MuTronIII", "FxMuTronIIIMod", 5, 1},
    {"MutronPhaserII", "fxMutronPhaserII", 3, 1},
    {"Nebula", "FxReverbNebula", 8, 2},
    {"NoiseFilter", "FxNoiseFilterBasic", 1, 1},
    {"NoiseGate", "fxNoisegateBasic", 4, 1},
    {"Octaver", "FxOctaver", 3, 1},
    {"OrangePhaser", "FxOrangePhaserMod", 2, 2},
    {"OverDrivenResonance", "FxLoFiSpringReverb", 6, 2},
    {"OverdrivePro", "fxOverdrivePro", 5, 1},
    {"POG2PolyOctaver", "fxPOG2PolyOctaver", 10, 2},
    {"PSA1", "fxPSA1", 11, 1},
    {"PantherCubV2", "FxJHSPantherCubV2", 9, 1},
    {"PellixBooster", "fxPellixBooster", 5, 1},
    {"PhaserPro", "FxPhaserProMod", 4, 2},
    {"PingPongDelay", "FxPingPongDelay", 5, 2},
    {"PitchHazeDelay", "fxThermae", 11, 1},
    {"RedComp", "FxRedComp", 2, 1},
    {"ReverbProRack", "FxReverbProRackX", 15, 2},
    {"ReverseDelay", "FxReverseDelay", 5, 1},
    {"RogerMayerAxisFuzz", "fxRogerMayerAxisFuzz", 3, 1},
    {"RotaryRack", "fxRotaryRack", 11, 2},
    {"ShredMaster", "fxShredMaster", 5, 1},
    {"SmallClone", "FxSmallCloneChorus", 2, 1},
    {"SpacePiercer", "fxTimelineIce", 10, 1},
    {"Splitter", "fxSplitter", -1, -1},
    {"SpringReverbHD", "FxSpringReverbHD", 7, 1},
    {"Squasher", "FxBossCP1XComp", 7, 1},
    {"StereoChorusRack", "FxStereoChorusRack", 21, 2},
    {"Strike", "fxPrecisionDrive", 4, 1},
    {"SuperBoltV2", "FxJHSSuperBoltV2", 4, 1},
    {"TS9", "FxTS9Mod", 4, 1},
    {"TavoMXROctavia", "fxTavoMXROctavia", 3, 1},
    {"TavoMXRSiFuzz", "fxTavoMXRSiFuzz", 3, 1},
    {"ThreeBandComp", "fxThreeBandComp", 18, 1},
    {"TimeModeler", "fxTimeModeler", 40, 2},
    {"TrebleBooster", "FxTrebleBoosterMod", 1, 1},
    {"TremoloStereo", "FxTremoloStereo", 4, 2},
    {"Tremulator", "FxDemeterTremulatorTremolo", 3, 1},
    {"TriChorus", "fxTriChorus", 8, 2},
    {"UniVibe", "FxUnivoxUniVibe", 3, 1},
    {"VHSModulator", "fxGenerationLoss", 7, 2},
    {"Vibrato01", "FxVibrato", 2, 1},
    {"VintageEchotape", "fxVintageEchotape", 4, 1},
    {"Volume", "FxVolume", 1, 1},
    {"VoodooVibeJR", "FxVoodooVibeJR", 4, 1},
    {"VoxV810", "fxVoxV810ValveTone", 3, 1},
    {"VoxWah", "fxVoxWah", 6, 1},
    {"WahHD", "FxWahHD", 12, 1},
    {"WhiteNoiseGenerator", "BaseWhiteNoiseFiltGenerator", -1, -1},
    {"BassComp", "FxBassComp", 2, 1},};

// Compares whole strings, case included, and returns a pointer into the static table, so the
// result stays valid for the whole run and must not be freed. An unknown key gives nullptr, which
// the caller has to check before reading the row.
const KeyRow* findKey(const std::string& key)
{
    for (const auto& row : kKeys)
        if (key == row.key)
            return &row;
    return nullptr;
}

// Takes the effect by reference to its interface: typeid on a polymorphic reference yields the
// type of the object behind it, so the result names the concrete effect and not IFxCommon.
std::string className(const DravikLib::IFxCommon& fx)
{
    int status = 0;
    // With a null buffer argument the demangler allocates the result with malloc, hence the free()
    // below. On failure status is not 0 and the pointer is null; the raw mangled name is then
    // used, and freeing null does nothing.
    char* name = abi::__cxa_demangle(typeid(fx).name(), nullptr, nullptr, &status);
    std::string result = status == 0 ? name : typeid(fx).name();
    std::free(name);
    // Cuts after the last "::". For "DravikLib::FxDemo" rfind gives 9, and the text from 11 on is
    // "FxDemo".
    const auto scope = result.rfind("::"); // classes may live in a namespace
    return scope == std::string::npos ? result : result.substr(scope + 2);
}

// Searching backwards from position 0 can match only at the very start, so this is a prefix test:
// "Test.Gain" matches, "MyTest.Gain" does not.
bool isTestKey(const std::string& key)
{
    return key.rfind("Test.", 0) == 0;
}

} // namespace

// Guards the table against an accidental edit: a lost or added row changes the count, and a key
// entered twice shows up even if another was dropped to keep the count right.
TEST(RegistryKeys, TheVocabularyHas156DistinctKeys)
{
    std::vector<std::string> keys;
    for (const auto& row : kKeys)
        keys.emplace_back(row.key);
    EXPECT_EQ(keys.size(), 156u);
    // adjacent_find sees only neighbours, so equal keys must be brought together first. The end
    // checks below rely on the same order: digits sort before capitals, which puts "63Spring"
    // first, and "Wh" sorts after the "Wa" of "WahHD".
    std::sort(keys.begin(), keys.end());
    EXPECT_EQ(std::adjacent_find(keys.begin(), keys.end()), keys.end());
    EXPECT_EQ(keys.front(), "63Spring");
    EXPECT_EQ(keys.back(), "WhiteNoiseGenerator");
}

// The check runs from the registry to the table, so each effect that is built in gets verified,
// whatever else is still absent.
TEST(RegistryKeys, EveryRegisteredKeyIsSpelledAsListedAndCreatesItsKindOfEffect)
{
    const auto ids = DravikLib::GetFxIds();
    // The ids must come in plain byte order, with a shorter key before a longer one that begins
    // with it. "EQ10" and "EQ10Metal" tie over their first 4 bytes, and 4 < 9 puts "EQ10" first.
    // Byte order is also case-sensitive, so "BBEOpticalComp" precedes "BassChorus".
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        const int c = std::memcmp(a.data(), b.data(), std::min(a.size(), b.size()));
        return c < 0 || (c == 0 && a.size() < b.size());
    }));
    // Collected for the printout at the end and never asserted on.
    std::vector<std::string> missing;
    for (const auto& row : kKeys)
        if (std::find(ids.begin(), ids.end(), row.key) == ids.end())
            missing.emplace_back(row.key);
    for (const auto& key : ids) {
        if (isTestKey(key))
            continue;
        const KeyRow* row = findKey(key);
        // Has to be an ASSERT: row is dereferenced below, so an unknown key must end the test
        // here.
        ASSERT_NE(row, nullptr) << "registered key not in the vocabulary: \"" << key << "\"";
        // The key is built twice, by two routes: the wrapper answers for the parameter count, the
        // bare effect for its class and capability. CreateFx hands over a raw pointer, and the
        // unique_ptr deletes it at the end of each round.
        DravikLib::MultiChannelFx fx(key);
        std::unique_ptr<DravikLib::IFxCommon> single(DravikLib::CreateFx(key));
        EXPECT_EQ(className(*single), row->className) << key;
        DravikLib::FxCapability cap;
        single->capability(cap);
        if (row->channelMode > 0) {
            EXPECT_EQ(cap.channelMode, row->channelMode) << key;
        }
        if (row->numParameters >= 0) {
            EXPECT_EQ(fx.getNumParameters(), row->numParameters) << key;
        }
    }
    // Counted from the table's side, so registered "Test." keys do not inflate the number. With
    // 156 rows and 6 of them missing it prints "registered 150 of 156".
    std::cout << "registered " << (std::size(kKeys) - missing.size()) << " of " << std::size(kKeys)
              << " keys; still missing:";
    for (const auto& key : missing)
        std::cout << ' ' << key;
    std::cout << '\n';
}

// Each row's position encodes its key: id = 2 * root + mode, with root counted in semitones from C
// and mode 0 for major, 1 for minor. Row 3 is therefore root 1, mode 1, the C#/Db minor row.
TEST(RegistryKeys, MusicalKeyTableHasTwentyFourRows)
{
    // Ends the test on a wrong size, because the loop and the fixed indices below reach up to row
    // 23.
    ASSERT_EQ(s_ScaleTypeDatabase.size(), 24u);
    for (int r = 0; r < 24; ++r) {
        EXPECT_EQ(s_ScaleTypeDatabase[static_cast<size_t>(r)].id, r);
        EXPECT_EQ(s_ScaleTypeDatabase[static_cast<size_t>(r)].root, r / 2);
        EXPECT_EQ(s_ScaleTypeDatabase[static_cast<size_t>(r)].mode, r % 2);
    }
    // A lies 9 semitones above C, so A minor is row 2 * 9 + 1 = 19.
    const auto& aMinor = s_ScaleTypeDatabase[2 * 9 + 1];
    EXPECT_EQ(aMinor.name, L"A Min");
    EXPECT_EQ(aMinor.root, 9);
    EXPECT_EQ(aMinor.mode, 1);
    EXPECT_EQ(s_ScaleTypeDatabase[0].name, L"C Maj");
    EXPECT_EQ(s_ScaleTypeDatabase[3].name, L"C#/Db Min");
    EXPECT_EQ(s_ScaleTypeDatabase[23].name, L"B Min");
}
