#pragma once

#include "Vantor/src/compatibility/tarn_one/ModelAdapter.h"
#include "Vantor/src/poweramp/Poweramp.h"

#include <string>

// "Amp.PowerampX": the Vantor power amp playing one of its nine compiled-in
// presets with master and presence knobs; one mono instance per channel.
class PowerampAdapter : public qv::vantor::ModelAdapter<qv::vantor::Poweramp> {
public:
    enum Param {
        kModel,    // round(v x 1000): 0 .. 8, any other number plays model 0
        kMaster,   // 0 .. 1
        kPresence, // 0 .. 1, flat at 0.5
        kNumParams
    };

    PowerampAdapter();

private:
    void applyParameter(int index, float value) override;
};
