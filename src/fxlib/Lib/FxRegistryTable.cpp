// Which key creates which effect class. Keys are part of the stored presets'
// vocabulary: spelled exactly, matched byte for byte. One include and one row
// per effect class; the map orders the keys itself.
#include "Lib/FxRegistry.h"

// Effect classes, one include per line.
#include "Amp/FxSpeakerBloom.h"
#include "Amp/MultiBandNoiseReduct.h"
#include "Amp/tarnOneEQ5.h"
#include "Amp/tarnOneExToneControl.h"
#include "Amp/tarnOneExToneSwitch.h"
#include "Amp/tarnOneGraphicEQ5.h"
#include "Amp/tarnOneLoFiAmp.h"
#include "Amp/tarnOnePostProcessing.h"
#include "Amp/tarnOnePoweramp.h"
#include "Amp/tarnOnePreamp.h"
#include "Amp/tarnOneTonestack.h"
#include "Amp/tarnOneTransformer.h"
#include "Amp/tarnOneTremoloCircuit.h"
#include "Cab/HDEngineCab.h"
#include "Compressor/CompressorPedals.h"
#include "Compressor/FxAdvComp.h"
#include "Compressor/FxBBEOpticalComp.h"
#include "Compressor/FxCompRack.h"
#include "Compressor/FxKeeleyComp.h"
#include "Compressor/FxLA2A.h"
#include "Compressor/FxSquasher.h"
#include "Compressor/FxThreeBandComp.h"
#include "Filter/FxAutoWah.h"
#include "Filter/FxCryWah.h"
#include "GuitarModeling/fxGuitarModeling.h"
#include "GuitarModeling/fxGuitarModelingSimple.h"
#include "Delay/FxDelayBasic.h"
#include "Delay/FxDelayEchoTape.h"
#include "Delay/fxDelayEchoplex.h"
#include "Delay/fxVintageEchotape.h"
#include "Delay/fxEchorecDelay.h"
#include "Delay/fxDelayMemoryMan.h"
#include "Delay/FxJHSPantherCubV2.h"
#include "Delay/FxDelayDM3.h"
#include "Delay/FxDelayHarmonizer.h"
#include "Delay/FxMegaTapDelay.h"
#include "Delay/FxPingPongDelay.h"
#include "Delay/FxReverseDelay.h"
#include "Delay/fxThermae.h"
#include "Delay/fxTimelineIce.h"
#include "Delay/fxTimeModeler.h"
#include "Modulation/FxAcousticChorus.h"
#include "Modulation/FxBassOctaver.h"
#include "Modulation/FxOctaver.h"
#include "Modulation/fxDigitechWhammy.h"
#include "Modulation/fxDropPitchShifter.h"
#include "Modulation/fxPOG2PolyOctaver.h"
#include "Modulation/FxBassChorus.h"
#include "Modulation/fxBossCE1Chorus.h"
#include "Modulation/FxChorusStereo.h"
#include "Modulation/FxFlangerPro.h"
#include "Modulation/FxSmallCloneChorus.h"
#include "Modulation/FxStereoChorusRack.h"
#include "Modulation/fxEVH117Flanger.h"
#include "Modulation/fxGenerationLoss.h"
#include "Modulation/fxTriChorus.h"
#include "Filter/FxBassEQ.h"
#include "Filter/FxEQ10Dorvel.h"
#include "Filter/FxEQ10Mod.h"
#include "Distortion/FxAcousticPreamp.h"
#include "Distortion/FxBoosterBasicMod.h"
#include "Distortion/FxDsOne.h"
#include "Distortion/FxJHSAngryCharlieV3.h"
#include "Distortion/FxJHSCrayon.h"
#include "Distortion/FxJHSMoonShineV2.h"
#include "Distortion/FxJHSMorningGloryV4.h"
#include "Distortion/FxJHSSuperBoltV2.h"
#include "Distortion/FxTS9Mod.h"
#include "Distortion/fxBKTubeDriver.h"
#include "Distortion/fxBassDIDrive.h"
#include "Distortion/fxBassDeluxe.h"
#include "Distortion/fxDistortionBasic.h"
#include "Distortion/fxFulltoneOCD.h"
#include "Distortion/fxKlonCentaurMod.h"
#include "Distortion/fxOverdrivePro.h"
#include "Distortion/fxPSA1.h"
#include "Distortion/fxPellixBooster.h"
#include "Distortion/fxPrecisionDrive.h"
#include "Distortion/fxShredMaster.h"
#include "Distortion/fxVoxV810ValveTone.h"
#include "Filter/FxEQ4.h"
#include "Filter/FxEQ6.h"
#include "Filter/FxHFNoiseTamerHS.h"
#include "Filter/FxHFNoiseTamerLP.h"
#include "Filter/FxHFNoiseTamerSVF.h"
#include "Filter/FxHFNoiseTamerSplit.h"
#include "Modulation/FxJHSKodiak.h"
#include "Modulation/FxLeslie.h"
#include "Modulation/FxVibrato.h"
#include "Distortion/FxTrebleBoosterMod.h"
#include "Distortion/fxHarmonixBigMuffMod.h"
#include "Distortion/fxZvexFuzzFactory.h"
#include "Distortion/fxFuzzBasicMod.h"
#include "Distortion/fxFuzzModeler.h"
#include "Distortion/fxMaestroFuzzToneFZ1.h"
#include "Distortion/fxMarshallSupaFuzz.h"
#include "Distortion/fxRogerMayerAxisFuzz.h"
#include "Distortion/fxTavoMXROctavia.h"
#include "Distortion/fxTavoMXRSiFuzz.h"
#include "Modulation/FxVoodooMicroVibe.h"
#include "Modulation/FxDemeterTremulatorTremolo.h"
#include "Modulation/FxFlangerStereo.h"
#include "Modulation/FxMoogRingModulator.h"
#include "Modulation/FxOrangePhaserMod.h"
#include "Modulation/FxPhaserProMod.h"
#include "Modulation/FxTremoloStereo.h"
#include "Modulation/FxUnivoxUniVibe.h"
#include "Modulation/FxVoodooVibeJR.h"
#include "Modulation/fxMoogMF103Phaser.h"
#include "Modulation/fxMutronPhaserII.h"
#include "Filter/FxMuTronIIIMod.h"
#include "Filter/FxVolume.h"
#include "Filter/FxWahHD.h"
#include "Filter/fxVoxWah.h"
#include "Modulation/FxBassEnvelopeFilter.h"
#include "Filter/FxNoiseFilterBasic.h"
#include "Filter/fxAcousticEQ.h"
#include "Filter/fxManleyPultecEQ.h"
#include "Filter/fxPresonusEQ3B.h"
#include "Modulation/fxDoubler.h"
#include "NoiseGate/fxFortinZuulMini.h"
#include "Modulation/fxRotaryRack.h"
#include "NoiseGate/fxGlobalNoiseGate.h"
#include "NoiseGate/fxISPDecimatorG.h"
#include "NoiseGate/fxNoisegateBasic.h"
#include "Reverb/FDNverb/FxReverbNebula.h"
#include "Reverb/FDNverb/FxReverbProRackX.h"
#include "Reverb/FxDigitalReverbMod.h"
#include "Reverb/fxAmbientReverbX.h"
#include "Reverb/SpringReverb/Fx63SpringLive2.h"
#include "Reverb/SpringReverb/FxLoFiSpringReverb.h"
#include "Reverb/SpringReverb/FxSpringReverbHD.h"
#include "Reverb/SpringReverb/FxSpringReverbTank.h"
#include "Reverb/SpringReverb/fxRCM2RDualSpring.h"
#include "Synth/FxBossSY1Synth.h"
#include "Synth/FxGuitarSynth.h"
#include "System/fxAutoGain.h"
#include "System/fxMiddleFxInputRouting.h"
#include "System/fxMiddleFxOutputRouting.h"
#include "System/fxMixer.h"
#include "System/fxMixerStereoOut.h"
#include "System/fxMixerTrueStereo.h"
#include "System/fxSplitter.h"
#include "Vantor/src/compatibility/tarn_one/PowerampAdapter.h"
#include "Vantor/src/compatibility/tarn_one/PreampAdapter.h"
#include "Vantor/src/compatibility/tarn_one/TonestackAdapter.h"
#include "Vantor/src/compatibility/tarn_one/UniversalPowerampAdapter.h"
#include "Vantor/src/compatibility/tarn_one/UniversalPreampAdapter.h"
#include "VolNormalization/BaseWhiteNoiseFiltGenerator.h"
#include "VolNormalization/ComputeLKFS.h"
#include "VolNormalization/GainCompensate.h"

namespace DravikLib {

namespace {

// Registers a factory for T, not an effect: no T is constructed until CreateFx is called for the
// key. T needs a default constructor and must convert to IFxCommon, since the factory returns new
// T().
template <class T>
void add(const char* key)
{
    // Each call makes its own factory object, so one class can stand under several keys. The map
    // copies the key into a std::string.
    addFactory(key, std::make_unique<FxFactory<T>>());
}

} // namespace

// Runs from initFactories while the map is empty. The order of the rows matters only where a key
// repeats, since addFactory keeps the first row. A key without a row makes CreateFx return null,
// and the MultiChannelFx constructor then throws std::invalid_argument.
void fillFactoryTable()
{
    // One row per key.
    add<FxComp>("Compressor");
    add<FxBlueComp>("BlueComp");
    add<FxRedComp>("RedComp");
    add<FxBassComp>("BassComp");
    // The key leaves out the class name's prefix, and the prefix's case varies from class to
    // class, so neither can be worked out from the other.
    add<fxThreeBandComp>("ThreeBandComp");
    add<FxAdvComp>("AdvComp");
    // Key and class name have nothing in common here, so this row is the place to find which class
    // a stored "Squasher" creates.
    add<FxBossCP1XComp>("Squasher");
    add<FxCompRack>("CompRack");
    add<fxLA2AComp>("LA2A");
    add<fxBBEOpticalComp>("BBEOpticalComp");
    add<fxKeeleyComp>("KeeleyComp");
    add<FxAcousticPreamp>("AcousticPreamp");
    add<FxAcousticChorus>("AcousticChorus");
    // This key comes first in GetFxIds, whatever its place here: the map compares bytes, and a
    // digit sorts before the letters that start the other keys.
    add<Fx63SpringLive2>("63Spring");
    add<fxAcousticEQ>("AcousticEQ");
    // The dot is an ordinary character of the key. Nothing in the registry splits on it or treats
    // "Amp" as a group, but the shared prefix keeps these keys next to each other in the sorted
    // list.
    add<tarnOneEQ5>("Amp.EQ5");
    add<tarnOneExToneControl>("Amp.ExToneControl");
    add<tarnOneExToneSwitch>("Amp.ExToneSwitch");
    add<tarnOneGraphicEQ5>("Amp.GraphicEQ5");
    // The key says NoiseReduction and the class NoiseReduct; the key is the spelling that has to
    // stay.
    add<MultiBandNoiseReduct>("Amp.NoiseReduction");
    add<tarnOnePostProcessing>("Amp.PostProcessing");
    add<tarnOnePoweramp>("Amp.Poweramp");
    // The X makes this a separate key with a class of its own. Asking for "Amp.Poweramp" still
    // creates tarnOnePoweramp; neither key falls back to the other.
    add<PowerampAdapter>("Amp.PowerampX");
    add<tarnOnePreamp>("Amp.Preamp");
    add<PreampAdapter>("Amp.PreampX");
    // Another key that does not resemble its class: it creates tarnOneLoFiAmp.
    add<tarnOneLoFiAmp>("Amp.RetroSonicSampler");
    add<FxSpeakerBloom>("Amp.SpeakerBloom");
    add<FxSpringReverbTank>("Amp.SpringReverbTank");
    add<tarnOneTonestack>("Amp.Tonestack");
    add<TonestackAdapter>("Amp.TonestackX");
    add<tarnOneTransformer>("Amp.Transformer");
    add<tarnOneTremoloCircuit>("Amp.TremoloCircuit");
    // Four different power amp and preamp keys end in X: this one, the next, "Amp.PowerampX" and
    // "Amp.PreampX". Each has its own adapter class.
    add<UniversalPowerampAdapter>("Amp.UniversalPowerampX");
    add<UniversalPreampAdapter>("Amp.UniversalPreampX");
    add<FxJHSAngryCharlieV3>("AngryCharlieV3");
    add<fxAutoGain>("AutoGain");
    // The 01 belongs to the key, as in "Leslie01" and "Vibrato01" below. A lookup of "AutoWah"
    // finds nothing.
    add<FxAutoWah>("AutoWah01");
    add<FxBassEnvelopeFilter>("BassEnvelopeFilter");
    add<FxBassOctaver>("BassOctaver");
    // The same class is registered as "DropPitchShifter" further down. Both keys create equal but
    // independent effects, and SizeOfFx gives the same size for both.
    add<fxDropPitchShifter>("Cerberus");
    add<FxBassChorus>("BassChorus");
    // Upper case sorts before lower case in a byte-wise order, so "CE1" is listed ahead of
    // "Cerberus".
    add<fxBossCE1Chorus>("CE1");
    add<FxChorusStereo>("ChorusStereo");
    add<FxBassEQ>("BassEQ");
    // The first of two rows for this key, and so the one that fills the map entry.
    add<ComputeLKFS>("ComputeLKFS");
    add<FxCryWah>("CryWah");
    add<FxDelayBasic>("Delay");
    add<FxDelayEchoTape>("DelayEchoTape");
    add<fxDelayEchoplex>("Echoplex");
    add<fxVintageEchotape>("VintageEchotape");
    add<fxEchorecDelay>("EchorecDelay");
    add<fxDelayMemoryMan>("MemoryMan");
    add<FxJHSPantherCubV2>("PantherCubV2");
    add<FxDelayDM3>("DelayDM3");
    add<FxDelayHarmonizer>("DelayHarmonizer");
    add<FxDigitalReverbMod>("DigitalReverb");
    add<fxAmbientReverbX>("AmbientReverb");
    add<fxRCM2RDualSpring>("DualSpring");
    add<FxReverbNebula>("Nebula");
    // This key creates the FxLoFiSpringReverb class.
    add<FxLoFiSpringReverb>("OverDrivenResonance");
    // HDEngineCab answers to two keys, this one and "HDEngineCab" below. Both have to stay for
    // presets that name either.
    add<HDEngineCab>("DorvelCab");
    add<fxDropPitchShifter>("DropPitchShifter");
    add<fxEVH117Flanger>("EVH117");
    add<FxFlangerPro>("FlangerPro");
    add<fxBassDeluxe>("BassDeluxe");
    add<fxBassDIDrive>("BassDIDrive");
    add<fxBKTubeDriver>("BKTubeDriver");
    add<FxBoosterBasicMod>("Booster");
    // This key is already in the map with the same class, so addFactory drops the new factory and
    // the registry stays as it was.
    add<ComputeLKFS>("ComputeLKFS");
    add<FxJHSCrayon>("Crayon");
    add<fxDigitechWhammy>("DigitechWhammy");
    add<fxDistortionBasic>("Distortion");
    // A repeat of the row above for the same key and class; it changes nothing. If the two rows
    // ever named different classes, the earlier one would win.
    add<HDEngineCab>("DorvelCab");
    add<FxDsOne>("DsOne");
    add<fxFulltoneOCD>("FulltoneOCD");
    add<fxDoubler>("Doubler");
    // Digits are compared as characters, not as numbers: the sorted list runs "EQ10", "EQ10Metal",
    // "EQ3B", "EQ4", "EQ6".
    add<FxEQ10Mod>("EQ10");
    // Not a variant setting of "EQ10" but a class of its own, FxEQ10Dorvel.
    add<FxEQ10Dorvel>("EQ10Metal");
    add<fxPresonusEQ3B>("EQ3B");
    add<FxEQ4>("EQ4");
    add<FxEQ6>("EQ6");
    add<fxGlobalNoiseGate>("GlobalNoiseGate");
    add<fxGuitarModeling>("GuitarModeling");
    add<fxGuitarModelingSimple>("GuitarModelingSimple");
    add<FxGuitarSynth>("GuitarSynth");
    add<FxHFNoiseTamerHS>("HFNoiseTamerHS");
    add<FxHFNoiseTamerLP>("HFNoiseTamerLP");
    add<FxHFNoiseTamerSVF>("HFNoiseTamerSVF");
    add<FxHFNoiseTamerSplit>("HFNoiseTamerSplit");
    add<GainCompensate>("GainCompensate");
    // The second key for this class, with its own factory object beside the one made for
    // "DorvelCab".
    add<HDEngineCab>("HDEngineCab");
    add<fxISPDecimatorG>("ISPDecimator");
    add<fxManleyPultecEQ>("ManleyEQ");
    // Creates fxFortinZuulMini; the plain "NoiseGate" key further down creates a different class.
    add<fxFortinZuulMini>("MetalNoiseGate");
    add<FxJHSKodiak>("Kodiak");
    add<FxLeslie>("Leslie01");
    add<fxZvexFuzzFactory>("FuzzFactory");
    add<fxHarmonixBigMuffMod>("HarmonixBigMuff");
    add<FxTrebleBoosterMod>("TrebleBooster");
    // Lookup needs the whole key, so "Fuzz" never stands for "FuzzFactory" or "FuzzModeler",
    // although it is the start of both.
    add<fxFuzzBasicMod>("Fuzz");
    add<fxFuzzModeler>("FuzzModeler");
    add<fxMaestroFuzzToneFZ1>("MaestroFuzzToneFZ1");
    add<fxMarshallSupaFuzz>("MarshallSupaFuzz");
    add<fxRogerMayerAxisFuzz>("RogerMayerAxisFuzz");
    add<fxTavoMXROctavia>("TavoMXROctavia");
    add<fxTavoMXRSiFuzz>("TavoMXRSiFuzz");
    add<FxVoodooMicroVibe>("MicroVibe");
    // The shorter key belongs to FxFlangerStereo, while "FlangerPro" creates FxFlangerPro.
    add<FxFlangerStereo>("Flanger");
    add<FxMoogRingModulator>("MoogRingModulator");
    add<fxMoogMF103Phaser>("MoogMF103Phaser");
    add<fxMutronPhaserII>("MutronPhaserII");
    add<FxOrangePhaserMod>("OrangePhaser");
    add<FxPhaserProMod>("PhaserPro");
    add<FxDemeterTremulatorTremolo>("Tremulator");
    add<FxTremoloStereo>("TremoloStereo");
    add<FxUnivoxUniVibe>("UniVibe");
    add<FxVoodooVibeJR>("VoodooVibeJR");
    add<fxKlonCentaurMod>("KlonCentaur");
    add<FxMegaTapDelay>("MegaTapDelay");
    // The key to FxBossSY1Synth. "GuitarSynth" is a separate class.
    add<FxBossSY1Synth>("MetalSynth");
    add<fxMiddleFxInputRouting>("MiddleFxInputRouting");
    add<fxMiddleFxOutputRouting>("MiddleFxOutputRouting");
    add<fxMixer>("Mixer");
    add<fxMixerStereoOut>("MixerStereoOut");
    add<fxMixerTrueStereo>("MixerTrueStereo");
    add<fxRotaryRack>("RotaryRack");
    add<FxJHSMoonShineV2>("MoonShineV2");
    add<FxJHSMorningGloryV4>("MorningGloryV4");
    add<FxOctaver>("Octaver");
    add<fxOverdrivePro>("OverdrivePro");
    add<fxPellixBooster>("PellixBooster");
    add<fxPSA1>("PSA1");
    add<fxShredMaster>("ShredMaster");
    add<FxPingPongDelay>("PingPongDelay");
    // Creates fxThermae, a name that appears in no key.
    add<fxThermae>("PitchHazeDelay");
    add<FxReverseDelay>("ReverseDelay");
    add<FxReverbProRackX>("ReverbProRack");
    // Creates fxTimelineIce, again under a key unlike the class name.
    add<fxTimelineIce>("SpacePiercer");
    // The first of three rows for "Splitter"; this one makes the entry and the later two leave it
    // alone.
    add<fxSplitter>("Splitter");
    add<fxTimeModeler>("TimeModeler");
    // The first of two rows for this key, and the one that counts.
    add<fxPOG2PolyOctaver>("POG2PolyOctaver");
    // Already registered a few rows up with the same class, so this row has no effect on the map.
    add<fxSplitter>("Splitter");
    // The key for fxPrecisionDrive.
    add<fxPrecisionDrive>("Strike");
    add<FxJHSSuperBoltV2>("SuperBoltV2");
    add<FxTS9Mod>("TS9");
    add<fxTriChorus>("TriChorus");
    // The key for fxGenerationLoss.
    add<fxGenerationLoss>("VHSModulator");
    add<fxVoxV810ValveTone>("VoxV810");
    // This row makes the entry; the one for the same key below finds it taken.
    add<FxSpringReverbHD>("SpringReverbHD");
    add<FxVibrato>("Vibrato01");
    add<FxMuTronIIIMod>("MuTronIII");
    // Same key and class as above: the existing entry stays.
    add<fxPOG2PolyOctaver>("POG2PolyOctaver");
    add<FxSmallCloneChorus>("SmallClone");
    add<FxNoiseFilterBasic>("NoiseFilter");
    add<fxNoisegateBasic>("NoiseGate");
    // The third row for this key, dropped like the second.
    add<fxSplitter>("Splitter");
    add<FxStereoChorusRack>("StereoChorusRack");
    // The key is taken by now, so the factory made here is destroyed at once.
    add<FxSpringReverbHD>("SpringReverbHD");
    add<FxVolume>("Volume");
    add<fxVoxWah>("VoxWah");
    add<FxWahHD>("WahHD");
    // The key is shorter than the class name, BaseWhiteNoiseFiltGenerator. A new row may go
    // anywhere in the table as long as its key is new.
    add<BaseWhiteNoiseFiltGenerator>("WhiteNoiseGenerator");
}

} // namespace DravikLib
