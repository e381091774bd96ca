#pragma once

#include "Common/AutoBuffer.h"
#include "Common/filters/FilterSlot.h"
#include "Common/MonoFrame.h"

#include <algorithm>
#include <array>

// The frame of the classic amp's slot equalisers (the parametric and graphic
// EQs, the extra tone knob and switch): NumSlots filter slots run in series
// over a work copy of the block, so the block may be processed in place.
template <int NumSlots>
class FilterSlotFrame : public MonoFrame {
public:
    // Called between a power fade-out and the fade-in: the old filter
    // memories would ring into the silence that starts the fade-in.
    void reset() override
    {
        for (auto& s : slots_)
            s.clearHistory();
    }
    void onSampleRateChanged() override
    {
        work_.reserve(maxBlockSize());
        reapplyAll();
    }

    const FilterSlot& slot(int index) const { return slots_[static_cast<size_t>(index)]; }

protected:
    using MonoFrame::MonoFrame;

    // Every slot to its reset state.
    void resetSlots()
    {
        for (auto& s : slots_)
            s.reset();
    }
    // in through the slots that are on, in slot order, into out.
    void runSlots(const float* in, float* out, int n) { std::copy_n(runSlotsOnCopy(in, n), n, out); }
    // The same scaled by gain on the way out.
    void runSlots(const float* in, float* out, int n, float gain)
    {
        const float* work = runSlotsOnCopy(in, n);
        for (int i = 0; i < n; ++i)
            out[i] = work[i] * gain;
    }

    std::array<FilterSlot, NumSlots> slots_;

private:
    float* runSlotsOnCopy(const float* in, int n)
    {
        float* work = work_.resizeTo(n);
        std::copy_n(in, n, work);
        for (auto& s : slots_)
            s.run(work, n);
        return work;
    }

    AutoBuffer work_;
};
