#pragma once

#include "Vantor/src/compatibility/tarn_one/UniversalAdapters.h"
#include "Vantor/src/poweramp/Poweramp.h"
#include "Vantor/src/poweramp/presets/PowerampPresets.h"

// "Amp.UniversalPowerampX": the Vantor power amp with its whole voicing open
// to editing. The master and presence knobs act at once; every other
// parameter is one field of a working preset record, in physical units, and
// an edit reaches the engine when the next block applies the record whole.
// One mono instance per channel.
class UniversalPowerampAdapter
    : public qv::vantor::universal::Adapter<qv::vantor::Poweramp, qv::vantor::poweramp::presets::PowerampPreset> {
public:
    enum Param {
        kMaster = 0,      // 0 .. 1
        kPresence = 1,    // 0 .. 1, flat at 0.5
        kTubeType = 2,    // whole part 0 .. 6; any other number gives 5 (Push-Pull 6L6)
        kTubePreGain,     // linear
        kTubePostGain,    // linear
        kTubeBias,
        kLowCutFc,        // Hz
        kHighCutFc,       // Hz
        kPostEQ = 8,      // four filters, four fields each: type (0 .. 6), fc (Hz), Q, gain (dB)
        kPostEQFields = 4,
        kSagAttack = 24,  // ms
        kSagRelease,      // ms
        kSagDepth,        // dB
        kSagFloor,
        kBloomWet = 28,
        kBloomShelfGain,  // dB
        kBloomThumpGain,  // dB
        kBloomDipGain,    // dB
        kEnvSlowRelease,  // ms
        kThumpSemitone,   // whole part
        kBloomMode,       // whole part: 0 split-band FIR, 1 single-band IIR
        kFirType = 35,    // whole part: 1 EVH, 2 Rectifier, any other none
        kFirLength = 36,  // follows the FIR type; setting it only marks the record
        kNumParams = 37
    };

    UniversalPowerampAdapter();

    void onSampleRateChanged() override;

    // Edits of the working record by field name; each marks it changed.
    void updatePowerTubeParameter(const char* name, float value);
    void updateTransformerParameter(const char* name, float value);
    void updatePostEQParameter(int filter, const char* name, float value);
    void updateSagParameter(const char* name, float value);
    void updateBloomyParameter(const char* name, float value);
    void updateFIRParameter(const char* name, float value);
    void applyWorkingPreset() override;
    void createDefaultWorkingPreset();

private:
    void applyParameter(int index, float value) override;
};
