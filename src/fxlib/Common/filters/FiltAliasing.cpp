#include "Common/filters/FiltAliasing.h"

#include "Common/resamplers/AudioUpDn.h"
#include "Common/filters/FiltAliasingTables.h"
#include "platform/vdsp/VectorOps.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <utility>

namespace {

struct Table {
    const float* taps = nullptr;
    int length = 0;
};

template <size_t N>
Table tableOf(const std::array<float, N>& taps)
{
    return {taps.data(), static_cast<int>(N)};
}

// Factors beyond this up-sample through the direct form (no owner uses them).
constexpr int kMaxPolyphaseFactor = 16;

// Room in the up-sampler's window after its base-rate history: blocks fill
// it one after another before it moves back to the front, so short blocks
// move it rarely; a block longer than the room goes through work.
constexpr int kHeldRoom = 1024;

// The rate whose tables serve the library rate: the rate itself where it has
// tables, else the nearest one that has (a 176.4 or 192 kHz host gets the
// 96 kHz tables instead of none).
float tableRate(float rate)
{
    constexpr std::array<float, 6> rates = {44100.0f, 48000.0f, 88200.0f, 96000.0f, 32000.0f, 22050.0f};
    float nearest = rates[0];
    for (float r : rates) {
        if (rate == r)
            return r;
        if (std::fabs(rate - r) < std::fabs(rate - nearest))
            nearest = r;
    }
    return nearest;
}

bool factorTwoOnly(float rate)
{
    return rate == 32000.0f || rate == 22050.0f;
}

// The table for (rate, factor) at one of the six table rates; none for a
// factor the rate has no table for.
Table tableFor(float rate, int factor)
{
    if (rate == 32000.0f)
        return factor == 2 ? tableOf(fir_2x_32k_Coef) : Table{};
    if (rate == 22050.0f)
        return factor == 2 ? tableOf(fir_2x_22k_Coef) : Table{};
    const int column = factor == 2 ? 0 : factor == 3 ? 1 : factor == 4 ? 2 : factor == 8 ? 3 : -1;
    if (column < 0)
        return {};
    const std::array<Table, 4> t44 = {tableOf(fir_2x_44k_Coef), tableOf(fir_3x_44k_Coef),
                                      tableOf(fir_4x_44k_Coef), tableOf(fir_8x_44k_Coef)};
    const std::array<Table, 4> t48 = {tableOf(fir_2x_48k_Coef), tableOf(fir_3x_48k_Coef),
                                      tableOf(fir_4x_48k_Coef), tableOf(fir_8x_48k_Coef)};
    const std::array<Table, 4> t88 = {tableOf(fir_2x_88k_Coef), tableOf(fir_3x_88k_Coef),
                                      tableOf(fir_4x_88k_Coef), tableOf(fir_8x_88k_Coef)};
    const std::array<Table, 4> t96 = {tableOf(fir_2x_96k_Coef), tableOf(fir_3x_96k_Coef),
                                      tableOf(fir_4x_96k_Coef), tableOf(fir_8x_96k_Coef)};
    if (rate == 44100.0f)
        return t44[column];
    if (rate == 48000.0f)
        return t48[column];
    if (rate == 88200.0f)
        return t88[column];
    return t96[column];
}

void swapBuffers(AutoBuffer& a, AutoBuffer& b)
{
    std::swap(a.data, b.data);
    std::swap(a.size, b.size);
    std::swap(a.capacity, b.capacity);
    std::swap(a.owned, b.owned);
}

} // namespace

void FiltAliasing::clearHistoryIfNonFinite()
{
    AutoBuffer& h = history();
    const bool finite = std::all_of(h.data, h.data + h.size, [](float v) { return std::isfinite(v); });
    if (!finite)
        std::fill(h.data, h.data + h.size, 0.0f);
}

FiltAliasing::FiltAliasing()
{
    const Table t = tableFor(tableRate(sampleRate), 2);
    selectTable(t.taps, t.length);
    factor = 2;
    oversampledHistory.resizeTo(length - 1);
    buildPolyphase();
}

void FiltAliasing::setUpSampleFactor(int newFactor)
{
    setUpSampleFactor(newFactor, sampleRate);
}

void FiltAliasing::setUpSampleFactor(int newFactor, float libraryRate)
{
    settleHistory();
    const float rate = tableRate(libraryRate);
    factor = factorTwoOnly(rate) ? 2 : newFactor;
    const Table t = tableFor(rate, factor);
    if (t.taps != nullptr)
        selectTable(t.taps, t.length);
    oversampledHistory.resizeTo(length - 1);
    buildPolyphase();
    reserveBlock(reservedBlock);
}

void FiltAliasing::reserveBlock(int samples)
{
    reservedBlock = samples;
    sizeHeldWindow();
    if (samples <= 0)
        return;
    work.reserve(samples * std::max(factor, 1) + length + static_cast<int>(vdsp::kMostAlignedLead));
}

void FiltAliasing::sizeHeldWindow()
{
    settleHistory();
    if (phaseFactor == 0)
        return;
    const int past = phaseLength - 1;
    // Only ever grown: a window longer than needed only moves back less
    // often, and a switch of factor then writes nothing here.
    const int size = past + std::max(kHeldRoom, 2 * reservedBlock);
    if (heldWork.size < size)
        heldWork.resizeTo(size);
    heldAt = 0;
}

void FiltAliasing::clearHistory()
{
    std::fill(oversampledHistory.data, oversampledHistory.data + oversampledHistory.size, 0.0f);
    heldCurrent = false;
}

void FiltAliasing::writeOwedHistory()
{
    heldCurrent = false;
    // The held stream's newest samples: oversampled sample d back from the
    // newest is base sample d / factor back from the newest.
    const long k = factor;
    const long keep = length - 1;
    const long owed = std::min<long>(historyOwed, keep);
    const long kept = keep - owed;
    float* h = oversampledHistory.data;
    std::memmove(h, h + owed, sizeof(float) * static_cast<size_t>(kept));
    const float* newest = heldWork.data + heldAt + phaseLength - 2;
    for (long j = kept; j < keep; ++j)
        h[j] = newest[-((keep - 1 - j) / k)];
    historyOwed = 0;
}

void FiltAliasing::selectTable(const float* taps, int tapCount)
{
    coefficients = taps;
    length = tapCount;
    float* r = reversed.resizeTo(length);
    std::reverse_copy(taps, taps + length, r);
    vdsp::convTapTable(r, 1, length, tapTable.resizeTo(4 * length));
}

void FiltAliasing::buildPolyphase()
{
    const int k = factor;
    if (k < 1 || k > kMaxPolyphaseFactor) {
        phaseFactor = 0;
        return;
    }
    // The rows in use become the spare; the spare, when it is what the table
    // and factor ask for, is taken as it is (an owner switching between two
    // factors only swaps them, without building or allocating).
    if (phaseFactor != k || phaseTaps != coefficients) {
        swapBuffers(phases, spare.rows);
        swapBuffers(phaseTable, spare.table);
        std::swap(phaseTaps, spare.taps);
        std::swap(phaseFactor, spare.factor);
        std::swap(phaseLength, spare.length);
    }
    if (phaseFactor == k && phaseTaps == coefficients) {
        sizeHeldWindow();
        return;
    }
    // With held input, output k q + r of the filter is a filter of the base-rate
    // samples whose taps are sums of k neighbouring taps:
    // G_r[t] = h[k t + r - k + 1] + ... + h[k t + r].
    phaseLength = (length + k - 2) / k + 1;
    float* rows = phases.resizeTo(k * phaseLength);
    for (int r = 0; r < k; ++r) {
        for (int t = 0; t < phaseLength; ++t) {
            double sum = 0.0;
            for (int j = std::max(0, k * t + r - k + 1); j <= std::min(length - 1, k * t + r); ++j)
                sum += coefficients[j];
            rows[r * phaseLength + t] = static_cast<float>(sum);
        }
    }
    vdsp::phaseTapTable(rows, phaseLength, k, phaseTable.resizeTo(4 * k * phaseLength));
    phaseTaps = coefficients;
    phaseFactor = k;
    sizeHeldWindow();
}

void FiltAliasing::vDSP_firProcess(const float* in, float* out, unsigned n)
{
    if (n == 0)
        return;
    settleHistory();
    const size_t keep = static_cast<size_t>(length) - 1;
    float* w = work.resizeTo(static_cast<int>(n + keep));
    std::copy_n(oversampledHistory.data, keep, w);
    std::copy_n(in, n, w + keep);
    vdsp::convTabled(w, coefficients + keep, -1, tapTable.data, out, n, static_cast<vdsp::Length>(length));
    std::copy_n(w + n, keep, oversampledHistory.data);
}

void FiltAliasing::openPieces(unsigned n)
{
    settleHistory();
    const size_t keep = static_cast<size_t>(length) - 1;
    float* w = work.resizeTo(static_cast<int>(n + keep));
    std::copy_n(oversampledHistory.data, keep, w);
}

void FiltAliasing::piece(float* x, unsigned from, unsigned count)
{
    if (count == 0)
        return;
    const size_t keep = static_cast<size_t>(length) - 1;
    float* w = work.data + from;
    std::copy_n(x + from, count, w + keep);
    vdsp::convTabled(w, coefficients + keep, -1, tapTable.data, x + from, count, static_cast<vdsp::Length>(length));
}

void FiltAliasing::closePieces(unsigned n)
{
    const size_t keep = static_cast<size_t>(length) - 1;
    std::copy_n(work.data + n, keep, oversampledHistory.data);
}

void FiltAliasing::upSampleProcess(const float* in, float* out, unsigned inCount)
{
    if (inCount == 0 || factor < 1)
        return;
    if (phaseFactor != factor) {
        AudioUpDn().upSample(in, out, static_cast<unsigned>(factor), inCount);
        vDSP_firProcess(out, out, inCount * static_cast<unsigned>(factor));
        return;
    }
    const long k = factor;
    const long n = inCount;
    const long keep = length - 1;
    const long past = phaseLength - 1;
    if (!heldCurrent) {
        // The history is the newest input: base sample -m was held over the
        // oversampled indices -m k .. -m k + k - 1, the last of them the
        // newest the history holds.
        heldAt = 0;
        for (long m = 1; m <= past; ++m) {
            const long at = keep + k - 1 - m * k;
            heldWork.data[past - m] = at >= 0 ? oversampledHistory.data[at] : 0.0f;
        }
        heldCurrent = true;
        historyOwed = 0;
    }
    const long room = heldWork.size;
    if (heldAt + past + n > room && past + n <= room) {
        std::memmove(heldWork.data, heldWork.data + heldAt, sizeof(float) * static_cast<size_t>(past));
        heldAt = 0;
    }
    // A block longer than the window was sized for goes through work.
    const bool inWindow = past + n <= room;
    float* x = inWindow ? heldWork.data + heldAt : work.resizeTo(static_cast<int>(past + n));
    if (!inWindow)
        std::copy_n(heldWork.data + heldAt, past, x);
    std::copy_n(in, n, x + past);
    vdsp::convPhasesTabled(x, phases.data, phaseTable.data, static_cast<vdsp::Length>(phaseLength),
                           static_cast<vdsp::Length>(k), out, static_cast<vdsp::Length>(n));
    if (inWindow) {
        heldAt += static_cast<int>(n);
    } else {
        std::copy_n(x + n, past, heldWork.data);
        heldAt = 0;
    }
    historyOwed = static_cast<int>(std::min(keep, historyOwed + n * k));
}

void FiltAliasing::dnSampleProcess(const float* in, float* out, unsigned outCount)
{
    if (outCount == 0 || factor < 1)
        return;
    openDownPieces(in, outCount);
    downPiece(out, 0, outCount);
    closeDownPieces(outCount);
}

void FiltAliasing::openDownPieces(const float* in, unsigned outCount)
{
    if (outCount == 0 || factor < 1)
        return;
    const size_t k = static_cast<size_t>(factor);
    const size_t total = outCount * k;
    settleHistory();
    const size_t keep = static_cast<size_t>(length) - 1;
    // Every float the kernel reads is written here first; the first kept
    // output's samples start on a 16-byte boundary.
    float* base = work.resizeForOverwrite(static_cast<int>(total + keep + vdsp::kMostAlignedLead));
    downWindow = base + vdsp::alignedLead(base + k - 1);
    std::copy_n(oversampledHistory.data, keep, downWindow);
    std::copy_n(in, total, downWindow + keep);
}

void FiltAliasing::downPiece(float* out, unsigned from, unsigned count)
{
    if (count == 0 || factor < 1)
        return;
    const size_t k = static_cast<size_t>(factor);
    vdsp::desamp(downWindow + k - 1 + from * k, k, reversed.data, out + from, count,
                 static_cast<vdsp::Length>(length));
}

void FiltAliasing::closeDownPieces(unsigned outCount)
{
    if (outCount == 0 || factor < 1)
        return;
    const size_t keep = static_cast<size_t>(length) - 1;
    std::copy_n(downWindow + outCount * static_cast<size_t>(factor), keep, oversampledHistory.data);
}
