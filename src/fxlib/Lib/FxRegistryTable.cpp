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
#include "Delay/FxDelayBasic.h"
#include "Delay/FxDelayHarmonizer.h"
#include "Delay/FxMegaTapDelay.h"
#include "Delay/FxPingPongDelay.h"
#include "Delay/FxReverseDelay.h"
#include "Delay/fxThermae.h"
#include "Delay/fxTimelineIce.h"
#include "Delay/fxTimeModeler.h"
#include "Modulation/FxBassOctaver.h"
#include "Modulation/fxDropPitchShifter.h"
#include "Modulation/fxPOG2PolyOctaver.h"
#include "Filter/FxEQ4.h"
#include "Filter/FxHFNoiseTamerHS.h"
#include "Filter/FxHFNoiseTamerLP.h"
#include "Filter/FxHFNoiseTamerSVF.h"
#include "Filter/FxHFNoiseTamerSplit.h"
#include "Modulation/fxDoubler.h"
#include "NoiseGate/fxGlobalNoiseGate.h"
#include "Reverb/SpringReverb/Fx63SpringLive2.h"
#include "Reverb/SpringReverb/FxSpringReverbHD.h"
#include "Reverb/SpringReverb/FxSpringReverbTank.h"
#include "System/fxAutoGain.h"
#include "System/fxMiddleFxInputRouting.h"
#include "System/fxMiddleFxOutputRouting.h"
#include "System/fxMixer.h"
#include "System/fxMixerStereoOut.h"
#include "System/fxMixerTrueStereo.h"
#include "System/fxSplitter.h"
#include "Vantor/include/compatibility/tarn_one/PowerampAdapter.h"
#include "Vantor/include/compatibility/tarn_one/PreampAdapter.h"
#include "Vantor/include/compatibility/tarn_one/TonestackAdapter.h"
#include "Vantor/include/compatibility/tarn_one/UniversalPowerampAdapter.h"
#include "Vantor/include/compatibility/tarn_one/UniversalPreampAdapter.h"
#include "VolNormalization/BaseWhiteNoiseFiltGenerator.h"
#include "VolNormalization/ComputeLKFS.h"
#include "VolNormalization/GainCompensate.h"

namespace DravikLib {

namespace {

template <class T>
void add(const char* key)
{
    addFactory(key, std::make_unique<FxFactory<T>>());
}

} // namespace

void fillFactoryTable()
{
    // One row per key.
    add<Fx63SpringLive2>("63Spring");
    add<tarnOneEQ5>("Amp.EQ5");
    add<tarnOneExToneControl>("Amp.ExToneControl");
    add<tarnOneExToneSwitch>("Amp.ExToneSwitch");
    add<tarnOneGraphicEQ5>("Amp.GraphicEQ5");
    add<MultiBandNoiseReduct>("Amp.NoiseReduction");
    add<tarnOnePostProcessing>("Amp.PostProcessing");
    add<tarnOnePoweramp>("Amp.Poweramp");
    add<PowerampAdapter>("Amp.PowerampX");
    add<tarnOnePreamp>("Amp.Preamp");
    add<PreampAdapter>("Amp.PreampX");
    add<tarnOneLoFiAmp>("Amp.RetroSonicSampler");
    add<FxSpeakerBloom>("Amp.SpeakerBloom");
    add<FxSpringReverbTank>("Amp.SpringReverbTank");
    add<tarnOneTonestack>("Amp.Tonestack");
    add<TonestackAdapter>("Amp.TonestackX");
    add<tarnOneTransformer>("Amp.Transformer");
    add<tarnOneTremoloCircuit>("Amp.TremoloCircuit");
    add<UniversalPowerampAdapter>("Amp.UniversalPowerampX");
    add<UniversalPreampAdapter>("Amp.UniversalPreampX");
    add<fxAutoGain>("AutoGain");
    add<FxBassOctaver>("BassOctaver");
    add<fxDropPitchShifter>("Cerberus");
    add<ComputeLKFS>("ComputeLKFS");
    add<FxDelayBasic>("Delay");
    add<FxDelayHarmonizer>("DelayHarmonizer");
    add<HDEngineCab>("DorvelCab");
    add<fxDropPitchShifter>("DropPitchShifter");
    add<fxDoubler>("Doubler");
    add<FxEQ4>("EQ4");
    add<fxGlobalNoiseGate>("GlobalNoiseGate");
    add<FxHFNoiseTamerHS>("HFNoiseTamerHS");
    add<FxHFNoiseTamerLP>("HFNoiseTamerLP");
    add<FxHFNoiseTamerSVF>("HFNoiseTamerSVF");
    add<FxHFNoiseTamerSplit>("HFNoiseTamerSplit");
    add<GainCompensate>("GainCompensate");
    add<HDEngineCab>("HDEngineCab");
    add<FxMegaTapDelay>("MegaTapDelay");
    add<fxMiddleFxInputRouting>("MiddleFxInputRouting");
    add<fxMiddleFxOutputRouting>("MiddleFxOutputRouting");
    add<fxMixer>("Mixer");
    add<fxMixerStereoOut>("MixerStereoOut");
    add<fxMixerTrueStereo>("MixerTrueStereo");
    add<FxPingPongDelay>("PingPongDelay");
    add<fxThermae>("PitchHazeDelay");
    add<FxReverseDelay>("ReverseDelay");
    add<fxTimelineIce>("SpacePiercer");
    add<fxSplitter>("Splitter");
    add<fxTimeModeler>("TimeModeler");
    add<fxPOG2PolyOctaver>("POG2PolyOctaver");
    add<fxSplitter>("Splitter");
    add<FxSpringReverbHD>("SpringReverbHD");
    add<BaseWhiteNoiseFiltGenerator>("WhiteNoiseGenerator");
}

} // namespace DravikLib
