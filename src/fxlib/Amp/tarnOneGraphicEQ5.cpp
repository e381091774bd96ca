#include "Amp/tarnOneGraphicEQ5.h"


#include <algorithm>
#include <cmath>

namespace {

// The switch reads as the EQ is now, whatever value is asked about; it lists
// no values (presets and hosts see it as a plain 0..1 knob).
constexpr FxParam kParams[] = {
    {.name = "On", .defaultValue = 1.0f},
    {.name = "Band 1", .defaultValue = 0.6f},
    {.name = "Band 2", .defaultValue = 0.53f},
    {.name = "Band 3", .defaultValue = 0.25f},
    {.name = "Band 4", .defaultValue = 0.6f},
    {.name = "Band 5", .defaultValue = 0.5f},
};

// Every slider shares these rows; between them each setting moves in a
// straight line.
constexpr std::array<float, 7> kRows = {0.0f, 0.13f, 0.25f, 0.5f, 0.75f, 0.87f, 1.0f};

struct Cell {
    float gainDb, frequencyHz, q;
};

struct SlotLaw {
    int slot;
    int kind;
    std::array<Cell, 7> cells;
};

constexpr SlotLaw kLaws[] = {
    {0, kLowShelf, {{{12, 38, 2.5f}, {7, 38, 2.5f}, {3.5f, 32, 2.6f}, {0, 32, 2.6f}, {-3.5f, 32, 2.6f}, {-7, 38, 2.5f}, {-12, 38, 2.5f}}}},
    {1, kLowShelf, {{{-16, 205, 2.6f}, {-9, 255, 2.2f}, {-4.5f, 440, 1.7f}, {0, 500, 1.7f}, {4.5f, 440, 1.7f}, {9, 255, 2.2f}, {16, 205, 2.6f}}}},
    {2, kPeaking, {{{-11.5f, 350, 0.6f}, {-7.25f, 350, 0.42f}, {-3.5f, 350, 0.2f}, {0, 350, 0.2f}, {3.5f, 350, 0.2f}, {7.25f, 350, 0.42f}, {11.5f, 350, 0.6f}}}},
    {3, kPeaking, {{{-8.3f, 725, 0.45f}, {-5.6f, 725, 0.38f}, {-3, 725, 0.2f}, {0, 725, 0.2f}, {3, 725, 0.2f}, {5.6f, 725, 0.38f}, {8.3f, 725, 0.45f}}}},
    {4, kPeaking, {{{-9, 2000, 0.28f}, {-6.2f, 2000, 0.23f}, {-3.2f, 2000, 0.15f}, {0, 2000, 0.15f}, {3.2f, 2000, 0.15f}, {6.2f, 2000, 0.23f}, {9, 2000, 0.28f}}}},
    {5, kPeaking, {{{-9.3f, 4700, 0.62f}, {-6, 4700, 0.62f}, {-2.7f, 3500, 0.35f}, {0, 3500, 0.35f}, {2.7f, 3500, 0.35f}, {6, 4700, 0.62f}, {9.3f, 4700, 0.62f}}}},
    {6, kPeaking, {{{-3, 18000, 0.15f}, {-3, 17000, 0.15f}, {-3.1f, 17000, 0.15f}, {0, 17000, 0.15f}, {3.1f, 17000, 0.15f}, {3, 17000, 0.15f}, {3, 18000, 0.15f}}}},
};

// The slots of each band (1-based band numbers index this table).
constexpr std::array<std::array<int, 2>, 6> kBandSlots = {{{-1, -1}, {0, 1}, {2, -1}, {3, -1}, {4, -1}, {5, 6}}};

} // namespace

tarnOneGraphicEQ5::tarnOneGraphicEQ5()
    : FilterSlotFrame(kParams, Storage::AsGiven)
{
    applyDefaults();
    onSampleRateChanged();
}

void tarnOneGraphicEQ5::applyParameter(int index, float value)
{
    if (index == kOn)
        on_ = value > 0.5f;
    else
        updateBand(index);
}

void tarnOneGraphicEQ5::updateBand(int band)
{
    // The rows cover the slider's travel only; beyond it (and for NaN) the
    // nearest end holds rather than an extrapolated, possibly unstable design.
    const float v = std::fmax(0.0f, std::fmin(1.0f, value(band)));
    size_t seg = 0;
    while (seg + 2 < kRows.size() && !(v <= kRows[seg + 1]))
        ++seg;
    const float f = (v - kRows[seg]) / (kRows[seg + 1] - kRows[seg]);
    for (int slot : kBandSlots[static_cast<size_t>(band)]) {
        if (slot < 0)
            continue;
        const SlotLaw& law = kLaws[slot];
        const Cell& a = law.cells[seg];
        const Cell& b = law.cells[seg + 1];
        FilterSlot& s = slots_[static_cast<size_t>(slot)];
        s.set(a.gainDb + (b.gainDb - a.gainDb) * f, a.frequencyHz + (b.frequencyHz - a.frequencyHz) * f,
              a.q + (b.q - a.q) * f, law.kind, rate());
        s.on = true;
    }
}

std::wstring tarnOneGraphicEQ5::getParameterText(int index, float value)
{
    if (index == kOn)
        return on_ ? L"ON" : L"OFF";
    return validIndex(index) ? FxFrame::getParameterText(index, value) : L"";
}

void tarnOneGraphicEQ5::processBlock(const float* in, float* out, int n)
{
    if (on_)
        runSlots(in, out, n);
    else if (in != out)
        std::copy_n(in, n, out);
}
