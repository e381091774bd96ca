#pragma once

#include <map>
#include <string>

// Effects whose design fixes a per-block behaviour on purpose. Their renders
// at different block lengths (or a long block against its pieces) cannot match
// sample for sample; their level must still hold within the given figure.
struct BlockwiseByDesign {
    double levelDb;
    const char* reason;
};

inline constexpr double kPitchEngineLevelDb = 2.0;
inline constexpr const char* kPitchEngineReason =
    "the phase-vocoder shifters resample each host block as a whole to and from their 44.1 kHz core, and queue "
    "a block they cannot yet fill, so the voices' latency, and the core rate the shifted partials meet, follow "
    "the block lengths (the shifted voices' level moves by up to about 1.5 dB with it at 7-sample blocks)";

inline constexpr double kNetworkLevelDb = 1.0;
inline constexpr const char* kNetworkReason =
    "the late network runs at 44.1 kHz and maps each host block as a whole onto round(n 44100 / rate) internal "
    "samples and back, so its tail follows the block lengths at any other rate";

inline const BlockwiseByDesign* blockwiseByDesign(const std::string& key)
{
    static const std::map<std::string, BlockwiseByDesign> keys = {
        {"Amp.RetroSonicSampler",
         {0.5, "its sample-rate reducer resamples each block as a whole (n samples down to round(n r) and back), "
               "the lo-fi character of the amp"}},
        // The phase-vocoder shifters run at 44.1 kHz and map each host block as
        // a whole onto round(n 44100 / rate) core samples and back, and a block
        // they cannot yet fill comes out silent and stays queued, so their
        // latency follows the block lengths.
        {"BassOctaver", {kPitchEngineLevelDb, kPitchEngineReason}},
        {"Cerberus", {kPitchEngineLevelDb, kPitchEngineReason}},
        // Its four voices are the same shifters, and the slaves take the
        // note the master found once per block.
        {"DelayHarmonizer", {kPitchEngineLevelDb, kPitchEngineReason}},
        // Its pedal also glides once per block.
        {"DigitechWhammy", {kPitchEngineLevelDb, kPitchEngineReason}},
        {"DropPitchShifter", {kPitchEngineLevelDb, kPitchEngineReason}},
        {"Octaver", {kPitchEngineLevelDb, kPitchEngineReason}},
        // Its "Modern" octave (on by default) is the up-shifter.
        {"FuzzModeler", {kPitchEngineLevelDb, kPitchEngineReason}},
        {"POG2PolyOctaver", {kPitchEngineLevelDb, kPitchEngineReason}},
        {"Flanger",
         {0.5, "its right channel runs after the left one's whole block on the glided rate, mix, sweep and centre "
               "as the left pass left them, so while a knob glides the right channel steps once per block"}},
        {"Nebula", {kNetworkLevelDb, kNetworkReason}},
        {"AmbientReverb",
         {2.0, "besides its late network (as the other network reverbs), its shimmer runs the phase-vocoder shifters "
               "and feeds the octave back one host block later, so the shimmer's timing follows the block lengths"}},
        {"OverDrivenResonance", {kNetworkLevelDb, kNetworkReason}},
        {"ReverbProRack", {kNetworkLevelDb, kNetworkReason}},
        {"Doubler",
         {1.5, "it tells a note's attack and the silence after it by the level of whole blocks, as its design asks "
               "(a one-sample block is silent at every zero crossing), and draws its delay and gain at random"}},
        {"VHSModulator",
         {0.5, "its sample-rate reducers resample each block as a whole (n samples down to round(n r) and back), "
               "as the tape effect's design asks"}},
        {"GuitarSynth",
         {2.0, "the note the pitch detector finds by the end of a block sets the voices' rate for that whole block, "
               "so when a note change sounds, and with it the voices' phase, follows the block lengths (about 0.6 dB over "
               "the full 4 s phrase, up to 1.6 dB over the sanitizer runs' 1 s one, where the first note's onset weighs more)"}},
        {"MetalSynth",
         {2.5, "its 110 oscillators take the analyser's bins once per block, and the oscillators of the bins around "
               "one partial share its frequency: their relative phases, set by when each block's settings land, "
               "make them add louder or softer (a quarter second's level moves by several dB with the block "
               "lengths)"}},
        {"WhiteNoiseGenerator",
         {0.5, "every instance draws its own noise from the system's random device; with a fixed seed the noise "
                "is the same at every block length (its own test)"}},
    };
    const auto found = keys.find(key);
    return found == keys.end() ? nullptr : &found->second;
}
