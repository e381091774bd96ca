#pragma once

#include "Common/filters/FiltBiquad.h"
#include "Common/filters/FiltOnePole.h"
#include "Common/filters/FilterSlot.h"
#include "Common/resamplers/OversampledStage.h"
#include "Distortion/DriveCurves.h"
#include "Distortion/DriveFx.h"

#include <array>

// The precision overdrive: a six-position attack switch sets a low cut
// before the clipper and the blend of the clipped signal with the input; the
// drive sets 14 to 47 dB into a symmetric rational clipper at twice the rate;
// the bright knob moves two high shelves after it.
class fxPrecisionDrive : public DriveFx {
public:
    enum Param { kDrive, kAttack, kBright, kLevel, kNumParams };

    struct AttackPosition {
        float wet, dry;
        float shelfDb, shelfHz, shelfQ;
    };
    static const std::array<AttackPosition, 6> attackPositions;
    // Two high shelves: gain dB, frequency Hz, q.
    struct BrightShelves {
        float gain1, hz1, q1;
        float gain2, hz2, q2;
    };
    static BrightShelves brightShelves(float bright);
    static float driveDb(float drive);
    // The position an attack value names: floor(1000 v), 5 for any value that
    // does not name 0 to 4.
    static int attackPosition(float value);
    // The clipper before its output scale.
    static float clip(float w);

    fxPrecisionDrive();
    void setParameter(int index, float value) override;
    void reset() override;
    void onSampleRateChanged() override;

    float driveGain() const { return driveGain_; }
    int attack() const { return attack_; }
    const FiltBiquad& brightShelf(int i) const { return bright_[static_cast<size_t>(i)]; }

private:
    void applyParameter(int index, float value) override;
    void processBlock(const float* x, float* y, int n) override;
    void updateAttackKnob();
    void updateBrightKnob();

    float driveGain_ = 1.0f;
    int attack_ = 0;
    float wet_ = 1.0f, dry_ = 0.55f;
    float level_ = 0.5f;
    FiltBiquad attackShelf_;
    std::array<FiltBiquad, 2> inputShelves_; // low shelves 30 Hz and 165 Hz
    std::array<FiltBiquad, 2> bright_;
    // high shelves 4000, 13500 and 20700 Hz, peak 650 Hz
    std::array<FilterSlot, 4> output_;
    FiltOnePole dcBlocker_;
    OversampledStage stage_;
    Antiderivative<KneeCurve> clipper_;
};
