/*
 * Turns a voicing number and a knob position into two filter banks and two gains, then runs audio
 * blocks through them. Constant tables hold each voicing's fixed input EQ and its knob laws as
 * breakpoints. Choosing a type loads the input EQ, and changing either the type or the knob
 * interpolates the laws into the knob EQ and the gains. process() derives nothing: it copies the
 * block, runs both banks over the copy and scales the result by the pre gain. The post gain is
 * only computed and stored, for the owner to read.
 */
#include "Amp/PowerampMasterKnob.h"

#include "Amp/PowerampDsp.h"
#include "Common/DspMath.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

struct Setting {
    float gainDb;
    float freqHz;
    float q;
};

// One breakpoint of a knob law: everything between two rows is interpolated
// linearly in the knob position.
struct KnobRow {
    // Must rise from row to row, because interpolate() takes the first segment whose upper end
    // reaches the position.
    float knob;
    // In dB, and interpolated in dB; updateDiffFilter() converts to a linear factor only
    // afterwards.
    float preDb;
    float postDb;
    std::array<Setting, 3> filters;
};

// Binds a breakpoint table to the kinds of its filters. The kind stays fixed over the knob's
// travel, since only gain, frequency and Q can be interpolated.
struct KnobLaw {
    std::span<const KnobRow> rows;
    // How many leading entries of a row's filters are played. With 0, the rows may leave their
    // filters as {}, whose zero frequency and Q then never reach a filter design.
    int numFilters;
    std::array<int, 3> kinds;
};

// Fills the third place in rows of a two-filter law; numFilters keeps it from being designed.
constexpr Setting kNone{0.0f, 100.0f, 0.7f};

// The three flat laws agree up to 0.5, where they pass 0 dB, and differ only above it: fully up
// they reach 6, 9 and 12 dB.
constexpr KnobRow kFlat1[] = {
    {0.0f, -50.0f, 0.0f, {}}, {0.1f, -12.0f, 0.0f, {}}, {0.25f, -3.0f, 0.0f, {}}, {0.38f, -1.5f, 0.0f, {}},
    {0.5f, 0.0f, 0.0f, {}},   {0.63f, 1.5f, 0.0f, {}},  {0.75f, 3.0f, 0.0f, {}},  {1.0f, 6.0f, 0.0f, {}},
};
constexpr KnobRow kFlat2[] = {
    {0.0f, -50.0f, 0.0f, {}}, {0.1f, -12.0f, 0.0f, {}}, {0.25f, -3.0f, 0.0f, {}}, {0.38f, -1.5f, 0.0f, {}},
    {0.5f, 0.0f, 0.0f, {}},   {0.63f, 3.0f, 0.0f, {}},  {0.75f, 6.0f, 0.0f, {}},  {1.0f, 9.0f, 0.0f, {}},
};
constexpr KnobRow kFlat3[] = {
    {0.0f, -50.0f, 0.0f, {}}, {0.1f, -12.0f, 0.0f, {}}, {0.25f, -3.0f, 0.0f, {}}, {0.38f, -1.5f, 0.0f, {}},
    {0.5f, 0.0f, 0.0f, {}},   {0.63f, 5.0f, 0.0f, {}},  {0.75f, 9.0f, 0.0f, {}},  {1.0f, 12.0f, 0.0f, {}},
};
constexpr KnobRow kHighGain[] = {
    {0.0f, -30.0f, 0.0f, {}},  {0.25f, -15.45f, 0.0f, {}}, {0.38f, -6.37f, 0.0f, {}}, {0.5f, 0.0f, 0.0f, {}},
    {0.63f, 6.93f, 0.0f, {}},  {0.75f, 11.33f, 0.0f, {}},  {1.0f, 16.44f, 0.0f, {}},
};
constexpr KnobRow kXtc[] = {
    {0.0f, -36.0f, 0.0f, {}},   {0.25f, -12.3f, 0.0f, {}},  {0.38f, -5.0f, 0.0f, {}}, {0.5f, 0.0f, 0.0f, {}},
    {0.63f, 8.85f, -1.5f, {}},  {0.75f, 16.23f, -2.0f, {}}, {1.0f, 20.6f, -2.5f, {}},
};
// Follows kXtc up to 0.5 and then climbs more slowly: the 8.85 dB and -1.5 dB that kXtc has at
// 0.63 come here at 0.75, and its 0.75 values come at 1.0.
constexpr KnobRow k6505[] = {
    {0.0f, -36.0f, 0.0f, {}}, {0.25f, -12.3f, 0.0f, {}},  {0.38f, -5.0f, 0.0f, {}},
    {0.5f, 0.0f, 0.0f, {}},   {0.75f, 8.85f, -1.5f, {}},  {1.0f, 16.23f, -2.0f, {}},
};
// The first segment is very steep, 98 dB over 0.05 of knob travel. At 0.5 the pre gain and all
// three filters are at 0 dB, so this law colours the sound only away from the middle.
constexpr KnobRow kDc30[] = {
    {0.0f, -120.7f, 0.0f, {{{0.0f, 24.0f, 2.2f}, {1.21f, 280.0f, 3.5f}, {0.85f, 7000.0f, 2.8f}}}},
    {0.05f, -22.7f, 0.0f, {{{0.0f, 24.0f, 2.2f}, {1.21f, 280.0f, 3.5f}, {0.85f, 7000.0f, 2.8f}}}},
    {0.1f, -13.5f, 0.0f, {{{0.0f, 24.0f, 2.2f}, {1.21f, 250.0f, 3.5f}, {0.7f, 7000.0f, 3.0f}}}},
    {0.38f, -3.7f, 0.0f, {{{0.0f, 24.0f, 2.2f}, {0.58f, 215.0f, 2.9f}, {0.4f, 10000.0f, 1.8f}}}},
    {0.5f, 0.0f, 0.0f, {{{0.0f, 24.0f, 2.2f}, {0.0f, 125.0f, 2.0f}, {0.0f, 10000.0f, 1.6f}}}},
    {0.63f, 0.5f, 0.0f, {{{1.8f, 24.0f, 2.2f}, {-0.8f, 125.0f, 2.0f}, {-0.25f, 10000.0f, 1.6f}}}},
    {0.75f, 1.75f, 0.0f, {{{5.65f, 24.0f, 2.5f}, {-2.65f, 110.0f, 1.8f}, {-1.05f, 10000.0f, 1.6f}}}},
    {1.0f, 3.65f, 0.0f, {{{4.3f, 24.0f, 2.5f}, {-2.48f, 130.0f, 2.1f}, {-1.0f, 8200.0f, 2.0f}}}},
};
constexpr KnobRow kJcm800[] = {
    {0.0f, -30.0f, 0.0f, {{{8.7f, 30.0f, 4.3f}, {0.0f, 280.0f, 3.5f}, {0.0f, 125.0f, 1.3f}}}},
    {0.1f, -12.0f, 0.0f, {{{5.6f, 30.0f, 4.3f}, {0.0f, 280.0f, 3.5f}, {0.0f, 125.0f, 1.3f}}}},
    {0.25f, -6.0f, 0.0f, {{{3.2f, 30.0f, 4.3f}, {0.0f, 280.0f, 3.5f}, {0.0f, 125.0f, 1.3f}}}},
    {0.38f, -3.0f, 0.0f, {{{3.2f, 30.0f, 4.3f}, {0.0f, 280.0f, 3.5f}, {0.0f, 125.0f, 1.3f}}}},
    {0.5f, 0.0f, 0.0f, {{{3.2f, 30.0f, 4.3f}, {0.0f, 280.0f, 3.5f}, {0.0f, 125.0f, 1.3f}}}},
    {0.75f, 6.0f, 0.0f, {{{12.0f, 30.0f, 3.0f}, {0.0f, 280.0f, 3.5f}, {-0.5f, 115.0f, 1.2f}}}},
    {1.0f, 8.0f, 0.0f, {{{12.0f, 30.0f, 3.0f}, {0.0f, 280.0f, 3.5f}, {-0.5f, 115.0f, 1.2f}}}},
};
// Gain and frequency of a filter move together between rows. Halfway from 0.5 to 0.63 the second
// filter stands at -2 dB and 4000 Hz.
constexpr KnobRow kRockerverb[] = {
    {0.0f, -100.0f, 0.0f, {{{0.0f, 80.0f, 4.0f}, {0.0f, 3000.0f, 2.4f}, kNone}}},
    {0.25f, -12.3f, 0.0f, {{{0.0f, 80.0f, 4.0f}, {0.0f, 3000.0f, 2.4f}, kNone}}},
    {0.38f, -5.0f, 0.0f, {{{0.0f, 80.0f, 4.0f}, {0.0f, 3000.0f, 2.4f}, kNone}}},
    {0.5f, 0.0f, 0.0f, {{{0.0f, 80.0f, 4.0f}, {0.0f, 3000.0f, 2.4f}, kNone}}},
    {0.63f, 4.0f, 0.0f, {{{0.0f, 80.0f, 4.0f}, {-4.0f, 5000.0f, 1.7f}, kNone}}},
    {0.75f, 8.0f, -1.5f, {{{0.0f, 80.0f, 4.0f}, {-4.0f, 5000.0f, 1.7f}, kNone}}},
    {1.0f, 16.0f, -2.0f, {{{0.0f, 80.0f, 4.0f}, {-2.0f, 5000.0f, 1.7f}, kNone}}},
};
// Serves types 10 and 12. Type 10 uses only the filter columns, so changing those alters both
// voicings, while changing the pre gain column alters type 12 alone.
constexpr KnobRow kBassmanNormal[] = {
    {0.0f, -100.0f, 0.0f, {{{1.5f, 3200.0f, 4.5f}, {0.0f, 85.0f, 4.5f}, {-0.45f, 620.0f, 0.4f}}}},
    {0.2f, -32.5f, 0.0f, {{{1.5f, 3200.0f, 4.5f}, {0.0f, 85.0f, 4.5f}, {-0.45f, 620.0f, 0.4f}}}},
    {0.4f, -5.0f, 0.0f, {{{0.3f, 2800.0f, 4.5f}, {-2.7f, 85.0f, 4.5f}, {-0.45f, 620.0f, 0.4f}}}},
    {0.6f, 0.0f, 0.0f, {{{0.0f, 9000.0f, 2.1f}, {0.0f, 69.0f, 3.5f}, {0.0f, 620.0f, 0.35f}}}},
    {0.8f, 3.0f, 0.0f, {{{2.0f, 9000.0f, 2.1f}, {2.7f, 69.0f, 3.5f}, {0.95f, 620.0f, 0.35f}}}},
    {1.0f, 5.8f, 0.0f, {{{4.3f, 11500.0f, 2.1f}, {3.0f, 69.0f, 4.4f}, {1.05f, 620.0f, 0.35f}}}},
};
constexpr KnobRow kBassmanBass[] = {
    {0.0f, -100.0f, 0.0f, {{{1.6f, 3200.0f, 4.0f}, {0.0f, 85.0f, 4.5f}, {-0.42f, 620.0f, 0.4f}}}},
    {0.2f, -31.8f, 0.0f, {{{1.6f, 3200.0f, 4.0f}, {0.0f, 85.0f, 4.5f}, {-0.42f, 620.0f, 0.4f}}}},
    {0.4f, -4.9f, 0.0f, {{{0.4f, 2800.0f, 4.5f}, {-2.7f, 85.0f, 4.5f}, {-0.42f, 620.0f, 0.4f}}}},
    {0.6f, 0.0f, 0.0f, {{{0.0f, 10000.0f, 1.8f}, {0.0f, 75.0f, 3.1f}, {0.0f, 630.0f, 0.3f}}}},
    {0.8f, 3.3f, 0.0f, {{{2.0f, 10000.0f, 1.8f}, {2.7f, 75.0f, 3.1f}, {0.8f, 630.0f, 0.3f}}}},
    {1.0f, 6.3f, 0.0f, {{{4.0f, 11500.0f, 1.9f}, {4.5f, 69.0f, 2.5f}, {1.2f, 630.0f, 0.32f}}}},
};
// Type 10 reads its knob through this map, then plays the filters of type 12
// at the mapped position with a pre gain law of its own.
constexpr KnobRow kDeluxeKnobMap[] = {
    {0.0f, 0.0f, 0.0f, {}}, {0.1f, 0.375f, 0.0f, {}}, {0.5f, 0.75f, 0.0f, {}}, {1.0f, 1.0f, 0.0f, {}},
};
// Read at the mapped position, not at the raw knob. It equals the kBassmanNormal pre gain up to
// 0.4 and lies above it from 0.6 on.
constexpr KnobRow kDeluxePreGain[] = {
    {0.0f, -100.0f, 0.0f, {}}, {0.2f, -32.5f, 0.0f, {}}, {0.4f, -5.0f, 0.0f, {}},
    {0.6f, 3.0f, 0.0f, {}},    {0.8f, 6.0f, 0.0f, {}},   {1.0f, 9.0f, 0.0f, {}},
};

constexpr int HS = kHighShelf;
constexpr int LS = kLowShelf;
constexpr int PK = kPeaking;

// Indexed by type; type 0 is a polynomial and type 10 a mapped law, handled
// apart.
const std::array<KnobLaw, PowerampMasterKnob::kNumTypes> kKnobLaws = {{
    {{}, 0, {}},
    {kFlat1, 0, {}},
    {kFlat2, 0, {}},
    {kFlat3, 0, {}},
    {kDc30, 3, {HS, HS, HS}},
    {kJcm800, 3, {LS, LS, PK}},
    {kHighGain, 0, {}},
    {kHighGain, 0, {}},
    {kXtc, 0, {}},
    {k6505, 0, {}},
    {kBassmanNormal, 3, {HS, LS, PK}},
    {kRockerverb, 2, {LS, HS, PK}},
    {kBassmanNormal, 3, {HS, LS, PK}},
    {kBassmanBass, 3, {HS, LS, PK}},
}};

struct InputFilter {
    float gainDb;
    float freqHz;
    float q;
    int kind;
};

// Only the first count entries are meaningful; the rest stay zeroed.
struct InputEq {
    int count;
    std::array<InputFilter, 5> filters;
};

// The array starts zeroed, so a type without an assignment here has a count of 0 and gets no input
// filters. Types 6 and 7 share one knob law and are told apart by their entries in this table.
const std::array<InputEq, PowerampMasterKnob::kNumTypes> kInputEqs = [] {
    std::array<InputEq, PowerampMasterKnob::kNumTypes> eqs{};
    eqs[6] = {5,
              {{{-4.2f, 60.0f, 3.3f, LS},
                {7.7f, 155.0f, 4.7f, LS},
                {-2.5f, 200.0f, 4.0f, HS},
                {7.2f, 2700.0f, 1.5f, HS},
                {-5.8f, 14500.0f, 2.5f, HS}}}};
    eqs[7] = {4,
              {{{0.8f, 40.0f, 3.0f, LS},
                {7.5f, 105.0f, 2.0f, LS},
                {6.5f, 2500.0f, 1.8f, HS},
                {-2.3f, 16000.0f, 2.0f, HS}}}};
    eqs[9] = {3, {{{-8.0f, 120.0f, 4.0f, LS}, {3.0f, 350.0f, 0.6f, PK}, {-4.0f, 4000.0f, 4.0f, HS}}}};
    eqs[11] = {5,
               {{{6.0f, 175.0f, 2.7f, LS},
                 {-1.5f, 400.0f, 3.5f, LS},
                 {3.0f, 1700.0f, 2.8f, HS},
                 {-3.0f, 15000.0f, 2.3f, HS},
                 {-4.0f, 30.0f, 4.0f, LS}}}};
    return eqs;
}();

// Indexed by type, like kKnobLaws and kInputEqs, so the order of all three has to agree. If
// kNumTypes grows without a name being added, the last entry is a null pointer, which
// getTypeName() would turn into a string.
constexpr const wchar_t* kTypeNames[PowerampMasterKnob::kNumTypes] = {
    L"Master Flat0",        L"Master Flat1",       L"Master Flat2",
    L"Master Flat3",        L"Master DC30",        L"Master JCM800",
    L"Master VH4",          L"Master MarkIIc+",    L"Master XTC100",
    L"Master 6505",         L"Master DeluxeReverb", L"Master Rockerverb100MKII",
    L"Master Bassman50 Normal", L"Master Bassman50 Bass",
};

// This form returns a exactly at t = 0 and b exactly at t = 1.
float lerp(float a, float b, float t)
{
    return (1.0f - t) * a + t * b;
}

// The row at knob position k; positions outside the breakpoints read the
// end rows (the laws are never extrapolated).
KnobRow interpolate(std::span<const KnobRow> rows, float k)
{
    // The two end checks also keep the search below in range: past them k lies strictly between
    // the first and last knob values, so rows[i + 1] exists.
    if (k <= rows.front().knob)
        return rows.front();
    if (k >= rows.back().knob)
        return rows.back();
    size_t i = 0;
    while (k > rows[i + 1].knob)
        ++i;
    const KnobRow& a = rows[i];
    const KnobRow& b = rows[i + 1];
    // Example with kFlat1 at k = 0.175: the segment runs from 0.1 to 0.25, t is 0.5, and the pre
    // gain is halfway between -12 and -3 dB, at -7.5 dB.
    const float t = (k - a.knob) / (b.knob - a.knob);
    KnobRow r{k, lerp(a.preDb, b.preDb, t), lerp(a.postDb, b.postDb, t), {}};
    for (size_t f = 0; f < r.filters.size(); ++f)
        r.filters[f] = {lerp(a.filters[f].gainDb, b.filters[f].gainDb, t),
                        lerp(a.filters[f].freqHz, b.filters[f].freqHz, t), lerp(a.filters[f].q, b.filters[f].q, t)};
    return r;
}

} // namespace

// Derives a complete state for the defaults, type 1 with the knob at 0, so the getters and
// process() have valid gains and filters before the owner passes its own rate.
PowerampMasterKnob::PowerampMasterKnob()
{
    setSampleRate(44100.0f);
}

void PowerampMasterKnob::reserveBlock(int samples)
{
    for (AutoBuffer* b : {&work_})
        b->reserve(samples);
}

void PowerampMasterKnob::setSampleRate(float fs)
{
    // Must be stored before the call below, which designs every filter from sampleRate_.
    sampleRate_ = fs;
    onSampleRateChanged();
}

void PowerampMasterKnob::onSampleRateChanged()
{
    for (FilterBank* bank : {&inputEq_, &knobEq_}) {
        bank->highPass.setSampleRate(sampleRate_);
        bank->lowPass.setSampleRate(sampleRate_);
    }
    type_ = std::min(type_, kNumTypes - 1);
    updatePreFilter();
    updateDiffFilter();
    updateDiffFilter();
}

// Rederives both banks, since the input EQ and the knob law both depend on the type. A type of 20
// becomes 13. With -1 both updates return early, so the filters and gains of the previous type go
// on playing while getType() reports -1.
void PowerampMasterKnob::setType(int type)
{
    type_ = std::min(type, kNumTypes - 1);
    updatePreFilter();
    updateDiffFilter();
}

std::wstring PowerampMasterKnob::getTypeName() const
{
    return knownType() ? kTypeNames[type_] : L"??";
}

// Keeps the value as given, so getMasterKnob() can return a position outside 0..1; the limit is
// applied when the law is read. The input EQ does not depend on the knob and is left alone.
void PowerampMasterKnob::setMasterKnob(float knob)
{
    knob_ = knob;
    updateDiffFilter();
}

void PowerampMasterKnob::updatePreFilter()
{
    if (!knownType())
        return;
    inputEq_.highPass.setHPF(10.0f, sampleRate_);
    inputEq_.lowPass.setLPF(8000.0f, sampleRate_);
    inputEq_.highPassOn = false;
    inputEq_.lowPassOn = false;
    const InputEq& eq = kInputEqs[static_cast<size_t>(type_)];
    for (int s = 0; s < kNumSections; ++s) {
        FilterSlot& slot = inputEq_.sections[static_cast<size_t>(s)];
        // Type 9 has three filters, so sections 0 to 2 are designed and 3 to 5 are reset. The test
        // also guards the table, which has five places against six sections.
        if (s < eq.count) {
            const InputFilter& f = eq.filters[static_cast<size_t>(s)];
            slot.set(f.gainDb, f.freqHz, f.q, f.kind, sampleRate_);
            slot.on = true;
        } else {
            // Coming from type 6 with five filters to type 9 with three, sections 3 and 4 would
            // otherwise still hold filters of the old voicing.
            slot.reset();
        }
    }
}

// Derives the pre gain, the post gain and the knob EQ from the current type and knob. It reads
// nothing left from an earlier call, so it can be repeated at will.
void PowerampMasterKnob::updateDiffFilter()
{
    if (!knownType())
        return;
    // Positions outside the knob's travel read the ends of the laws.
    const float k = std::clamp(knob_, 0.0f, 1.0f);
    const KnobLaw& law = kKnobLaws[static_cast<size_t>(type_)];
    float preDb = 0.0f;
    float postDb = 0.0f;
    KnobRow filters{};
    if (type_ == 0) {
        // Gives a linear gain directly, without dB: 0 at the bottom, about 1.0 at k = 0.5 and
        // about 1.42 at the top.
        const float k2 = k * k;
        preGain_ = 1.4227f * (2.1152706f * k - 1.8343599f * k2 + 0.9410628f * k2 * k - 0.2210745f * k2 * k2);
        postGain_ = 1.0f;
    } else {
        if (type_ == 10) {
            // The map keeps the new position in its preDb column. A knob at 0.3 maps to 0.5625,
            // where the pre gain law gives 1.5 dB; postDb stays at 0 dB for this type.
            const float u = interpolate(kDeluxeKnobMap, k).preDb;
            preDb = interpolate(kDeluxePreGain, u).preDb;
            filters = interpolate(law.rows, u);
        } else {
            filters = interpolate(law.rows, k);
            preDb = filters.preDb;
            postDb = filters.postDb;
        }
        preGain_ = dbToGain(preDb);
        postGain_ = dbToGain(postDb);
    }
    for (int s = 0; s < kNumSections; ++s) {
        FilterSlot& slot = knobEq_.sections[static_cast<size_t>(s)];
        // A section beyond the law's count is only switched off. Its old design stays in place but
        // is not run, because process() collects the sections that are on.
        slot.on = s < law.numFilters;
        if (slot.on) {
            const Setting& f = filters.filters[static_cast<size_t>(s)];
            slot.set(f.gainDb, f.freqHz, f.q, law.kinds[static_cast<size_t>(s)], sampleRate_);
        }
    }
}

// Filters x in place: the one-poles first, then the active sections in index order, each fed by
// the one before. With everything off the block passes unchanged.
void PowerampMasterKnob::FilterBank::process(float* x, unsigned n)
{
    if (highPassOn)
        highPass.HPF_Process(x, x, n);
    if (lowPassOn)
        lowPass.LPF_Process(x, x, n);
    // The sections that are on run in one pass, so their recursions overlap.
    std::array<FiltBiquad*, kNumSections> active{};
    size_t count = 0;
    for (FilterSlot& slot : sections)
        if (slot.on)
            active[count++] = &slot.filter;
    if (count == 0)
        return;
    // The list is captured by reference, which holds because runInChunks() finishes all its calls
    // before it returns.
    poweramp::runInChunks(x, x, static_cast<int>(n), [&active, count](float y) {
        for (size_t s = 0; s < count; ++s)
            y = active[s]->tick(y);
        return y;
    });
}

void PowerampMasterKnob::FilterBank::clearHistory()
{
    for (FiltOnePole* f : {&highPass, &lowPass}) {
        f->x1 = 0.0f;
        f->y1 = 0.0f;
    }
    // Sections that are off are included, so one that a later type or knob change switches on does
    // not start from old signal.
    for (FilterSlot& slot : sections)
        slot.clearHistory();
}

// An owner that restarts from silence has to call this one, as reset() in the header does nothing.
// The designs and gains stay.
void PowerampMasterKnob::clearHistory()
{
    inputEq_.clearHistory();
    knobEq_.clearHistory();
}

void PowerampMasterKnob::process(float* in, float* out, int n)
{
    if (n <= 0)
        return;
    float* work = work_.resizeTo(n);
    // All later work happens on this copy, so in is never written and may be the same array as
    // out.
    std::memcpy(work, in, sizeof(float) * static_cast<size_t>(n));
    inputEq_.process(work, static_cast<unsigned>(n));
    knobEq_.process(work, static_cast<unsigned>(n));
    for (int i = 0; i < n; ++i)
        out[i] = work[i] * preGain_;
}
