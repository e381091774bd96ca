/*
 * Keeps an effect's parameter values and answers the host's questions about them from a table. A
 * value being set is treated by its storage rule, stored in values_, then passed to the effect's
 * applyParameter. Texts and tapered reads go the other way, taking a value through its table
 * entry. Construction only stores the defaults; applyDefaults or reapplyAll passes them on to the
 * effect.
 */
#include "Common/FxFrame.h"

#include "Common/ParamBounds.h"
#include "Common/StringFormat.h"
#include "Common/Taper.h"

#include <cmath>

std::wstring knobText(float value)
{
    return wstringWithFormat(L"%1.1f", value * 10.0f);
}

std::wstring unitKnobText(float value)
{
    return knobText(boundedUnit(value));
}

FxFrame::FxFrame(std::span<const FxParam> params, Storage storage)
    : params_(params.first(std::min(params.size(), static_cast<size_t>(kMaxParameters))))
    , storage_(storage)
{
    // Stored without applyParameter, because a virtual call from this constructor cannot reach the
    // derived effect. The table was cut to kMaxParameters above, so every index fits values_.
    for (int i = 0; i < getCount(); ++i)
        storeValue(i, param(i).defaultValue);
}

void FxFrame::storeValue(int index, float v)
{
    if (validIndex(index))
        values_[static_cast<size_t>(index)].store(v, std::memory_order_relaxed);
}

void FxFrame::setParameter(int index, float value)
{
    if (!validIndex(index))
        return;
    const FxParam& p = param(index);
    float v = value;
    // The parameter's own rule, if it has one, wins over the effect's.
    switch (p.storage.value_or(storage_)) {
    case Storage::Bounded: v = boundedValue(value, p.lo, p.hi); break;
    case Storage::BoundedNanAsDefault: v = boundedValue(value, p.lo, p.hi, p.defaultValue); break;
    case Storage::NanAsDefault: v = std::isnan(value) ? p.defaultValue : value; break;
    case Storage::AsGiven: case Storage::Shared: break;
    }
    // Stored first, so that applyParameter already finds the new value through value() or
    // tapered().
    storeValue(index, v);
    applyParameter(index, v);
}

float FxFrame::getParameter(int index)
{
    return value(index);
}

std::wstring FxFrame::getParameterText(int index)
{
    return getParameterText(index, value(index));
}

std::wstring FxFrame::getParameterText(int index, float value)
{
    if (!validIndex(index))
        return knobText(value);
    const FxParam& p = param(index);
    if (p.labels.empty())
        return p.text(value);
    size_t label = 0;
    switch (p.labelRule) {
    case LabelRule::AboveHalf: label = value > 0.5f ? 1 : 0; break;
    case LabelRule::FromHalf: label = value < 0.5f ? 0 : 1; break;
    case LabelRule::Choice: label = static_cast<size_t>(choiceIndex(value, static_cast<int>(p.labels.size()))); break;
    }
    // A choice past the end reads as the last label; labels is not empty here, so size() - 1
    // cannot wrap.
    return p.labels[std::min(label, p.labels.size() - 1)];
}

DravikLib::IFxCommon::TypeAndValueList FxFrame::getParameterTypeAndValueList(int index)
{
    if (!validIndex(index))
        return {0, {0.0f, 1.0f}};
    const FxParam& p = param(index);
    if (!p.choices.empty())
        return {1, {p.choices.begin(), p.choices.end()}};
    return {0, {p.lo, p.hi}};
}

void FxFrame::applyDefaults()
{
    for (int i = 0; i < getCount(); ++i)
        setParameter(i, param(i).defaultValue);
}

void FxFrame::reapply(std::initializer_list<int> indexes)
{
    for (int i : indexes)
        if (validIndex(i))
            applyParameter(i, value(i));
}

void FxFrame::reapplyAll()
{
    for (int i = 0; i < getCount(); ++i)
        applyParameter(i, value(i));
}

float FxFrame::tapered(int index) const
{
    const float v = value(index);
    // The index is checked first, since param() does no check of its own.
    return validIndex(index) && param(index).taper >= 0 ? Taper::law(param(index).taper, v) : v;
}
