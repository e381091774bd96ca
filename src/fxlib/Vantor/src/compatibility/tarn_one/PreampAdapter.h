#pragma once

#include "Vantor/src/compatibility/tarn_one/ModelAdapter.h"
#include "Vantor/src/preamp/Preamp.h"

#include <string>

// "Amp.PreampX": the Vantor preamp playing one of its nine compiled-in
// presets with a gain knob; one mono instance per channel.
class PreampAdapter : public qv::vantor::ModelAdapter<qv::vantor::Preamp> {
public:
    enum Param {
        kModel, // round(v x 1000): 0 .. 8, any other number plays model 0
        kGain,  // the preamp's gain knob, 0 .. 1
        kNumParams
    };

    PreampAdapter();

private:
    void applyParameter(int index, float value) override;
};
