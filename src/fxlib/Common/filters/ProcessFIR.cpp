/*
 * Convolves blocks with a set of taps by laying the last length - 1 inputs in front of each block,
 * so one vector call covers the block edge too. SetFIRLength sizes and zeroes the arrays and must
 * come before SetFIRCoef, which reads length taps. Process then saves the tail of its input for
 * the next call.
 */
#include "Common/filters/ProcessFIR.h"

#include "Common/FiniteSamples.h"

#include "platform/vdsp/VectorOps.h"

#include <algorithm>

void ProcessFIR::SetFIRLength(int newLength)
{
    length = std::max(newLength, 0);
    std::fill_n(coefficients.resizeTo(length), length, 0.0f);
    std::fill_n(tapTable.resizeTo(4 * length), 4 * length, 0.0f);
    const int keep = std::max(length - 1, 0);
    std::fill_n(history.resizeTo(keep), keep, 0.0f);
    // The room in front of the block depends on length, so an earlier reservation is made again.
    if (reserved > 0)
        reserve(reserved);
}

void ProcessFIR::SetFIRCoef(const float* coef)
{
    std::copy_n(coef, length, coefficients.data);
    if (length > 0)
        vdsp::convTapTable(coefficients.data + length - 1, -1, static_cast<vdsp::Length>(length), tapTable.data);
}

void ProcessFIR::reserve(int maxBlock)
{
    reserved = std::max(maxBlock, 1);
    work.resizeTo(reserved + std::max(length - 1, 0));
}

void ProcessFIR::Process(const float* in, float* out, int n)
{
    if (n <= 0)
        return;
    if (length == 0) {
        std::fill_n(out, n, 0.0f);
        return;
    }
    if (reserved > 0 && n > reserved) {
        for (int done = 0; done < n; done += reserved)
            Process(in + done, out + done, std::min(reserved, n - done));
        return;
    }
    const int keep = length - 1;
    // A reserved buffer serves every shorter block; without a reservation
    // the buffer follows the block length.
    float* w = (reserved > 0 && work.size >= n + keep) ? work.data : work.resizeTo(n + keep);
    workSize = n + keep;
    std::copy_n(history.data, keep, w);
    std::copy_n(in, n, w + keep);
    vdsp::convTabled(w, coefficients.data + keep, -1, tapTable.data, out, static_cast<vdsp::Length>(n),
                     static_cast<vdsp::Length>(length));
    // Taken from w, since out may already have overwritten in. With length 4 and n 1, the two
    // newest old inputs stay ahead of the new one.
    std::copy_n(w + n, keep, history.data);
}

void ProcessFIR::clearHistoryIfNonFinite()
{
    clearIfAnyNonFinite(history.data, static_cast<size_t>(std::max(history.size, 0)));
}
