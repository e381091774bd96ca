#pragma once

#include "Common/MonoFrame.h"
#include "Common/PairedFade.h"
#include "Common/PairedFx.h"
#include "Common/StringFormat.h"
#include "Vantor/src/compatibility/tarn_one/VantorModels.h"

#include <span>
#include <string>

namespace qv::vantor {

// The frame of a Vantor engine (the preamp or the power amp) playing one of
// the nine compiled-in models picked by parameter 0, values stored as
// given; one mono instance per channel, run with its twin where the wrapper
// pairs two. The effect keeps its parameters' reactions and texts.
template <class Engine>
class ModelAdapter : public MonoFrame, public DravikLib::PairedFx {
public:
    static constexpr int kModelParameter = 0;

    // The stored value reads as a plain knob.
    std::wstring getParameterText(int index) override { return knobText(value(index)); }
    // A value the host asks about reads as ten times itself after the
    // effect's prefix and the model it names ("[PA:name] 0.5"); a knob's value
    // after the model playing and the knob's name ("[PA:name] Master 5.0").
    std::wstring getParameterText(int index, float value) override
    {
        const bool model = index == kModelParameter;
        const char* name = modelName(model ? value : this->value(kModelParameter));
        const std::string knob = !model && index > 0 && index < getNumParameters() ? std::string(param(index).name) + " " : "";
        return wstringWithFormat(L"[%s:%s] %s%1.1f", textPrefix_, name, knob.c_str(), value * 10.0f);
    }

    bool processPaired(DravikLib::IFxCommon& twin, const ProcessParam& mine, const ProcessParam& theirs) override
    {
        return processTwinWithFade(
            *this, twin, mine, theirs,
            [](ModelAdapter& a, float* inA, float* outA, ModelAdapter& b, float* inB, float* outB, int n) {
                Engine::processBlockPair(a.engine_, inA, outA, b.engine_, inB, outB, n);
            },
            [](ModelAdapter& x, float* in, float* out, int n) { x.engine_.processBlock(in, out, n); });
    }
    void reset() override
    {
        engine_.reset();
        onSampleRateChanged();
    }
    void onSampleRateChanged() override
    {
        engine_.setSampleRate(static_cast<double>(rate()));
        reapplyAll();
    }

    std::wstring getCurrentModelName() const { return wideName(modelName(value(kModelParameter))); }
    const Engine& engine() const { return engine_; }

protected:
    ModelAdapter(std::span<const FxParam> params, const char* textPrefix)
        : MonoFrame(params, Storage::AsGiven), textPrefix_(textPrefix)
    {
        engine_.setSampleRate(rate());
    }

    // A mono instance writes its own channel only; the wrapper runs one per channel.
    void processBlock(const float* in, float* out, int n) override { engine_.processBlock(in, out, n); }

    // The name of the model a model value plays.
    static const char* modelName(float modelValue) { return vantorModel(vantorModelNumber(modelValue)).name; }

    Engine engine_{4096};

private:
    const char* textPrefix_;
};

} // namespace qv::vantor
