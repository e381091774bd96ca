#pragma once

#include "Common/FxCommon.h"

#include <array>
#include <atomic>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The text of a parameter value as the host hands it (which may lie outside
// the range or be NaN: a law must not convert such a value undefinedly).
using TextLaw = std::wstring (*)(float value);

// "%1.1f" of ten times the value ("3.5" for 0.35): a plain knob's text.
std::wstring knobText(float value);
// knobText of the value held to 0..1 (NaN reads "0.0"): a knob whose text
// never leaves its range.
std::wstring unitKnobText(float value);

// How a labelled parameter's value picks its label.
enum class LabelRule : unsigned char {
    AboveHalf, // a switch: the second label above 0.5 (NaN reads as the first)
    FromHalf,  // a switch: the first label below 0.5, else (NaN too) the second
    Choice,    // a list stored as index / 1000: the label of int(1000 v)
};

// How a frame stores what the host sets.
enum class Storage : unsigned char {
    Bounded, // held to the parameter's range (NaN stores lo) before it is stored and applied
    AsGiven, // stored and applied as given; the effect's laws hold the value themselves
    NanAsDefault, // as given, but NaN means nothing: the parameter goes to its default
    BoundedNanAsDefault, // held to the parameter's range, and NaN goes to the default
    // As given, by a thread other than the audio thread while the audio
    // thread reads the values and may rewrite some (storeValue): every
    // value is a relaxed atomic, so a read sees one write or the other.
    Shared,
};

// The values a switch takes.
inline constexpr std::array<float, 2> kSwitchValues = {0.0f, 1.0f};

// One parameter of an effect, declared once in the effect's constexpr table.
struct FxParam {
    std::string_view name;
    float defaultValue = 0.0f;
    // The text law of an unlabelled value.
    TextLaw text = knobText;
    std::span<const wchar_t* const> labels = {};
    LabelRule labelRule = LabelRule::AboveHalf;
    // Every value a discrete parameter takes (type 1); empty: continuous.
    std::span<const float> choices = {};
    // The range bounded values are held to; NaN stores lo (or the default,
    // as the storage says).
    float lo = 0.0f, hi = 1.0f;
    // The Taper law tapered() reads the value through; negative: none.
    int taper = -1;
    // How this parameter is stored where it differs from the rest of the
    // effect's (a value kept as given among bounded knobs).
    std::optional<Storage> storage = std::nullopt;
};

// A switch with its two labels.
constexpr FxParam switchParam(std::string_view name, float defaultValue, std::span<const wchar_t* const> labels,
                              LabelRule rule = LabelRule::AboveHalf)
{
    return {.name = name, .defaultValue = defaultValue, .labels = labels, .labelRule = rule, .choices = kSwitchValues};
}

// The frame of an effect whose parameters are declared in a table: it keeps
// the stored values (held to each parameter's range, NaN-safe), answers
// getParameter, the texts and the type lists from the table, ignores
// indexes outside the count and stores the defaults, so the effect keeps
// only its DSP and its reactions to changes (applyParameter).
class FxFrame : public FxCommon {
public:
    // The universal preamp's 114 fields are the most any effect has.
    static constexpr int kMaxParameters = 128;

    int getNumParameters() override { return static_cast<int>(params_.size()); }
    // Holds the value to the parameter's range (unless the effect or the
    // parameter stores values as given), stores it, then applies it.
    void setParameter(int index, float value) override;
    // The stored value; 0 for an index outside the count.
    float getParameter(int index) override;
    // The text of the stored value.
    std::wstring getParameterText(int index) override;
    // The parameter's label or text law; knobText for an index outside the count.
    std::wstring getParameterText(int index, float value) override;
    TypeAndValueList getParameterTypeAndValueList(int index) override;

protected:
    // The table must outlive the effect (a static constexpr array does) and
    // hold at most kMaxParameters entries. The defaults are stored at once;
    // applyDefaults() applies them.
    explicit FxFrame(std::span<const FxParam> params, Storage storage = Storage::Bounded);

    // The effect's reaction to a parameter whose value is stored (within its
    // range unless the effect stores values as given).
    virtual void applyParameter(int index, float value) = 0;

    // Sets every parameter to its default, in index order.
    void applyDefaults();
    // The stored values of the indexes given, applied again in that order.
    void reapply(std::initializer_list<int> indexes);
    // Every stored value applied again, in index order.
    void reapplyAll();
    bool validIndex(int index) const { return index >= 0 && index < getCount(); }
    float value(int index) const
    {
        return validIndex(index) ? values_[static_cast<size_t>(index)].load(std::memory_order_relaxed) : 0.0f;
    }
    // Stores a value as given without applying it: a value the effect works
    // out itself (the other half of a pair, a switch it turns off).
    void storeValue(int index, float v);
    // The stored value through the parameter's taper law.
    float tapered(int index) const;
    const FxParam& param(int index) const { return params_[static_cast<size_t>(index)]; }

private:
    int getCount() const { return static_cast<int>(params_.size()); }

    std::span<const FxParam> params_;
    Storage storage_;
    // Relaxed atomics cost a plain load or store; they let an effect with
    // Shared storage be set from another thread.
    std::array<std::atomic<float>, kMaxParameters> values_{};
};
