#include "Vantor/src/tonestack/ToneStackRuntime.h"

#include <algorithm>
#include <cstdio>

namespace {

// The cell of x on an ascending axis and the fraction across it. A knob on
// an inner grid point takes the lower cell with fraction 1.
struct Cell {
    int index = 0;
    float fraction = 0.0f;
    int next = 0; // index + 1, or index itself on an axis of one point
};

Cell findCell(const float* axis, int points, float x)
{
    Cell cell;
    if (points >= 2) {
        for (int i = 0; i + 1 < points; ++i) {
            if (axis[i] <= x && x <= axis[i + 1]) {
                cell.index = i;
                cell.fraction = (x - axis[i]) / (axis[i + 1] - axis[i]);
                break;
            }
        }
    }
    // With fewer than two points the second corner has weight 0; it is kept
    // inside the array all the same.
    cell.next = std::min(cell.index + 1, std::max(points - 1, 0));
    return cell;
}

} // namespace

void ToneStackRuntime::initialise(float sampleRate)
{
    sampleRate_ = sampleRate;
    reset();
    setKnobs(0.5f, 0.5f, 0.5f);
}

void ToneStackRuntime::setSampleRate(float sampleRate)
{
    sampleRate_ = sampleRate;
    setKnobs(bass_, mid_, treble_);
}

void ToneStackRuntime::reset()
{
    for (auto& f : filters_)
        f.reset();
}

void ToneStackRuntime::setKnobs(float bass, float mid, float treble)
{
    bass_ = bass;
    mid_ = mid;
    treble_ = treble;
    if (table == nullptr) {
        std::fputs("ERROR: ToneStackRuntime::setKnobs - No table set!\n", stderr);
        return;
    }
    const ToneStackTable& t = *table;
    const Cell b = findCell(t.kBass, t.nBass, std::clamp(bass, 0.0f, 1.0f));
    const Cell m = findCell(t.kMid, t.nMid, std::clamp(mid, 0.0f, 1.0f));
    const Cell r = findCell(t.kTreb, t.nTreb, std::clamp(treble, 0.0f, 1.0f));

    auto interpolate = [&](const float* v) {
        float sum = 0.0f;
        for (int db = 0; db < 2; ++db)
            for (int dm = 0; dm < 2; ++dm)
                for (int dt = 0; dt < 2; ++dt) {
                    const float weight = (db ? b.fraction : 1.0f - b.fraction) * (dm ? m.fraction : 1.0f - m.fraction)
                                       * (dt ? r.fraction : 1.0f - r.fraction);
                    const int element = ((db ? b.next : b.index) * t.nMid + (dm ? m.next : m.index)) * t.nTreb
                                      + (dt ? r.next : r.index);
                    sum += weight * v[element];
                }
        return sum;
    };
    filters_[0].configure(BiquadFilter::LowShelf, interpolate(t.fcLS), interpolate(t.qLS), interpolate(t.gainLS), sampleRate_);
    filters_[1].configure(BiquadFilter::Peaking, interpolate(t.fcPK), interpolate(t.qPK), interpolate(t.gainPK), sampleRate_);
    filters_[2].configure(BiquadFilter::HighShelf, interpolate(t.fcHS), interpolate(t.qHS), interpolate(t.gainHS), sampleRate_);
}

void ToneStackRuntime::process(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    // The three sections in series, the first from in, the others in place.
    filters_[0].processBlock(in, out, n);
    filters_[1].processBlock(out, out, n);
    filters_[2].processBlock(out, out, n);
}
