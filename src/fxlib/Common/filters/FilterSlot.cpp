#include "Common/filters/FilterSlot.h"

#include <algorithm>
#include <iterator>

void FilterSlot::set(float newGainDb, float newFrequencyHz, float newQ, int newKind, float rate)
{
    gainDb = newGainDb;
    frequencyHz = newFrequencyHz;
    q = newQ;
    kind = newKind;
    switch (kind) {
    case kPeaking:
        filter.setPK(gainDb, frequencyHz, q, rate);
        break;
    case kLowShelf:
        filter.setLS(gainDb, frequencyHz, q, rate);
        break;
    case kHighShelf:
        filter.setHS(gainDb, frequencyHz, q, rate);
        break;
    case kLowPass:
        filter.setLP(gainDb, frequencyHz, q, rate);
        break;
    case kHighPass:
        filter.setHP(gainDb, frequencyHz, q, rate);
        break;
    default:
        break;
    }
}

void FilterSlot::reset()
{
    on = false;
    // Off, so the rate of this neutral design is never heard; the owner
    // designs the slot at its rate before switching it on.
    set(0.0f, 100.0f, 0.7f, kPeaking, 44100.0f);
}

void FilterSlot::clearHistory()
{
    filter.clearBuffer();
    std::fill(std::begin(filter.vectorHistory), std::end(filter.vectorHistory), 0.0f);
}
