/*
 * Keeps a running picture of a mono signal's spectrum and of its silent and sounding stretches.
 * Blocks are cut to the prepared length, resampled if the host rate differs, and fed to the frame
 * ring, which calls analyzeFrame for each completed hop. The maxima, noise floor and run lengths
 * gathered there build up until reset.
 */
#include "GuitarModeling/FreqResponse.h"

#include "Common/IFxCommon.h"

#include <algorithm>
#include <cmath>

FreqResponse::FreqResponse() : maxBlock(DravikLib::kDefaultMaxBlockSize)
{
    fft.status_init(kFrameLength, QvFFTWrapper::hannWindow);
    reserveResampled();
    reset();
}

void FreqResponse::setSampleRate(float rateHz)
{
    hostRate = rateHz;
    reserveResampled();
}

void FreqResponse::setMaxBlockSize(int samples)
{
    // At least 1, because analyze advances by maxBlock and a step of 0 would loop forever.
    maxBlock = std::max(samples, 1);
    reserveResampled();
}

void FreqResponse::reserveResampled()
{
    if (hostRate > 0.0f && hostRate != analysisRate)
        rateFront.prepare(hostRate, analysisRate, maxBlock);
}

void FreqResponse::reset()
{
    frames.reset();
    magnitude.fill(0.0f);
    maxResponse.fill(0.0f);
    for (auto& slot : history)
        slot.fill(0.0f);
    historyIndex = 0;
    historyFull = false;
    noiseFloor.fill(1.0f);
    silentFrames = 0;
    soundingFrames = 0;
    maxNonSilenceTime = 0.0f;
    maxSilenceTime = 0.0f;
}

void FreqResponse::analyze(const float* samples, int count)
{
    // Blocks beyond the prepared length run in pieces, so the resampler's
    // buffer never grows on the audio thread.
    for (int done = 0; done < count; done += maxBlock)
        analyzeBlock(samples + done, std::min(maxBlock, count - done));
}

void FreqResponse::analyzeBlock(const float* samples, int count)
{
    // A rate of 0, below 0 or NaN has no usable ratio, so the samples pass unconverted.
    if (hostRate == analysisRate || !(hostRate > 0.0f)) {
        core_process(samples, count);
        return;
    }
    int outCount = 0;
    const float* out = rateFront.resample(samples, count, outCount);
    core_process(out, outCount);
}

void FreqResponse::core_process(const float* samples, int count)
{
    frames.feed(samples, count, [this](const float* frame) { analyzeFrame(frame); });
}

void FreqResponse::analyzeFrame(const float* frame)
{
    fft.forward_transform(frame);
    fft.get_magnitude(magnitude.data(), kBins);

    for (int k = 0; k < kBins; ++k)
        maxResponse[static_cast<size_t>(k)] = std::max(maxResponse[static_cast<size_t>(k)], magnitude[static_cast<size_t>(k)]);
    history[static_cast<size_t>(historyIndex)] = magnitude;
    if (++historyIndex == kHistoryFrames) {
        historyIndex = 0;
        historyFull = true;
    }

    // Before the ring is full its empty slots would pull the mean down, and the floor can fall but
    // not rise again until reset.
    if (historyFull) {
        // Slot by slot, so each bin's sum runs in slot order.
        average = history[0];
        for (int slot = 1; slot < kHistoryFrames; ++slot) {
            const auto& h = history[static_cast<size_t>(slot)];
            for (int k = 0; k < kBins; ++k)
                average[static_cast<size_t>(k)] += h[static_cast<size_t>(k)];
        }
        for (int k = 0; k < kBins; ++k) {
            const float mean = average[static_cast<size_t>(k)] / static_cast<float>(kHistoryFrames);
            noiseFloor[static_cast<size_t>(k)] = std::min(noiseFloor[static_cast<size_t>(k)], mean);
        }
    }

    float level = 0.0f;
    for (int k = 0; k < kSilenceBins; ++k)
        level += magnitude[static_cast<size_t>(k)];
    // A level exactly on the threshold ends both runs.
    silentFrames = level < kSilenceThreshold ? silentFrames + 1 : 0;
    soundingFrames = level > kSilenceThreshold ? soundingFrames + 1 : 0;
    // Each frame counts as one hop of 2048 / 44100 s, about 46 ms, so 22 frames in a row make
    // about 1.02 s.
    maxNonSilenceTime = std::max(maxNonSilenceTime, static_cast<float>(soundingFrames * kHop) / analysisRate);
    maxSilenceTime = std::max(maxSilenceTime, static_cast<float>(silentFrames * kHop) / analysisRate);
}

void FreqResponse::getMaxFreqResponse(float* dst, int count) const
{
    if (count > 0)
        std::copy_n(maxResponse.begin(), std::min(count, kBins), dst);
}

void FreqResponse::getNoiseFloorFreqResponse(float* dst, int count) const
{
    if (count > 0)
        std::copy_n(noiseFloor.begin(), std::min(count, kBins), dst);
}
