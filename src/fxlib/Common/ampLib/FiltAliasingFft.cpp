#include "Common/ampLib/FiltAliasingFft.h"

#include <algorithm>
#include <cstring>

bool FiltAliasingFft::ready(const FiltAliasing& fir) const
{
    return fir.length > 1 && convolver_.length() == fir.length && taps_ == fir.coefficients;
}

void FiltAliasingFft::setUp(const FiltAliasing& fir)
{
    if (fir.length > 1 && !ready(fir)) {
        convolver_.setResponse({fir.coefficients, static_cast<size_t>(fir.length)});
        taps_ = fir.coefficients;
    }
    current_ = false;
}

void FiltAliasingFft::process(FiltAliasing& fir, float* w, int m)
{
    const int keep = fir.length - 1;
    float* history = fir.history.data;
    if (!current_) {
        // Silence first, so that blocks of whole head groups stay aligned
        // with the convolver's groups (which then run in its FFT stage).
        convolver_.reset();
        constexpr int kHead = PartitionedConvolver::kHeadLength;
        static constexpr float kSilence[kHead] = {};
        convolver_.skip(kSilence, (kHead - keep % kHead) % kHead);
        convolver_.skip(history, keep);
        current_ = true;
    }
    if (m >= keep) {
        std::copy_n(w + m - keep, keep, history);
    } else {
        std::memmove(history, history + m, sizeof(float) * static_cast<size_t>(keep - m));
        std::copy_n(w, m, history + keep - m);
    }
    convolver_.process(w, w, m);
}
