#include "Common/filters/Tonestack.h"

#include "Common/ParamBounds.h"

#include <cmath>

namespace {

constexpr std::array<float, 6> kTableRates = {44100.0f, 32000.0f, 22050.0f, 48000.0f, 88200.0f, 96000.0f};

// The table rate serving a rate: the rate itself where it has tables, else
// the nearest one that has (a 176.4 or 192 kHz host gets 96 kHz's).
float tableRateFor(float rate)
{
    float nearest = kTableRates[0];
    for (float r : kTableRates) {
        if (rate == r)
            return r;
        if (std::fabs(rate - r) < std::fabs(rate - nearest))
            nearest = r;
    }
    return nearest;
}

// The entry of the type at the table rate; null when that rate has no grid
// for it (22.05 kHz holds types 0 to 9, its type 8 being type 7's grid).
const TonestackEntry* entryFor(int type, float tableRate)
{
    if (type < 0 || type >= Tonestack::kNumTypes)
        return nullptr;
    if (tableRate == 22050.0f) {
        if (type > 9)
            return nullptr;
        if (type == 8) {
            static const TonestackEntry ad30 = {tonestackTypes[8].name, tonestackTypes[7].grid};
            return &ad30;
        }
    }
    return &tonestackTypes[static_cast<size_t>(type)];
}

float coefficient(int cornerHz, float rate)
{
    return 1.0f - std::exp(-2.0f * LibCommon::pi * static_cast<float>(cornerHz) / rate);
}

} // namespace

Tonestack::Tonestack()
{
    setType(1);
    updateParameters();
}

void Tonestack::setType(int type, float rate)
{
    const float tableRate = tableRateFor(rate);
    const TonestackEntry* entry = entryFor(type, tableRate);
    if (entry == nullptr)
        return;
    type_ = type;
    entry_ = entry;
    tableRate_ = tableRate;
    const TonestackGrid& nodes = *entry->grid;
    for (size_t k = 0; k < nodes.size(); ++k) {
        const TonestackNode& node = nodes[k];
        float* v = &grid_[5 * k];
        v[0] = node.low;
        v[1] = node.mid;
        v[2] = node.high;
        v[3] = coefficient(node.cornerA, tableRate);
        v[4] = coefficient(node.cornerB, tableRate);
    }
}

void Tonestack::setKnobs(float bass, float mid, float treble)
{
    bass_ = boundedUnit(bass);
    mid_ = boundedUnit(mid);
    treble_ = boundedUnit(treble);
    updateParameters();
}

void Tonestack::updateParameters()
{
    // Node i and fraction f of each knob; at 1 the upper weight is 0 and the
    // node above 4 is never read (node 3 with f = 1 gives node 4's values).
    int node[3];
    float f[3];
    const float knobs[3] = {bass_, mid_, treble_};
    for (int a = 0; a < 3; ++a) {
        const float p = 4.0f * knobs[a];
        node[a] = boundedIndex(p, 0, 3);
        f[a] = p - static_cast<float>(node[a]);
    }
    float values[5] = {};
    // The eight corners in the order (i,j,k), (i,j,k+1), (i,j+1,k), ... .
    for (int c = 0; c < 8; ++c) {
        const int db = (c >> 2) & 1, dm = (c >> 1) & 1, dt = c & 1;
        const float w = (db ? f[0] : 1.0f - f[0]) * (dm ? f[1] : 1.0f - f[1]) * (dt ? f[2] : 1.0f - f[2]);
        const size_t at = 5 * static_cast<size_t>(25 * (node[0] + db) + 5 * (node[1] + dm) + (node[2] + dt));
        for (int k = 0; k < 5; ++k)
            values[k] += w * grid_[at + static_cast<size_t>(k)];
    }
    filterA_.setB0(values[3]);
    filterA_.setA1(-(1.0f - values[3]));
    filterB_.setB0(values[4]);
    filterB_.setA1(-(1.0f - values[4]));
    gains_ = {values[0], values[1], values[2]};
}

void Tonestack::allocateBuffer(unsigned maxBlock)
{
    const int n = static_cast<int>(maxBlock);
    for (AutoBuffer* b : {&low_, &midBand_, &high_})
        if (b->size < n)
            b->resizeTo(n);
}

void Tonestack::releaseBuffer()
{
    for (AutoBuffer* b : {&low_, &midBand_, &high_})
        b->resizeTo(0);
}

void Tonestack::process(const float* in, float* out, unsigned n)
{
    allocateBuffer(n);
    float* low = low_.data;
    float* mid = midBand_.data;
    float* high = high_.data;
    filterA_.LPF_Process(in, low, n);
    filterB_.LPF_Process(in, high, n);
    const float gl = gains_[0], gm = gains_[1], gh = gains_[2];
    for (unsigned i = 0; i < n; ++i) {
        mid[i] = high[i] - low[i];
        high[i] = in[i] - high[i];
        out[i] = (low[i] * gl + mid[i] * gm) + high[i] * gh;
    }
}

const char* Tonestack::getName() const
{
    return entry_ != nullptr ? entry_->name : "";
}
