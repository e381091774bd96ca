/*
 * Judges from the input whether the player is striking notes steadily and at a usable level. Each
 * block is filtered and resampled to the analysis rate, then goes to detection or to the level
 * check, depending on the mode. Both follow the envelopes first, then classify the level, then
 * look for note onsets in spectral frames, so an onset sees the block's envelope state. The
 * outcome builds up in inputStatus, which moves from waiting to counting and on to failure or, in
 * detection only, through a hold to success; reset starts over.
 */
#include "GuitarModeling/GuitarModelingInputDetect.h"

#include "Common/IFxCommon.h"
#include "GuitarModeling/GuitarModelingInputDetectTables.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float kNoiseTrackerStart = 0.01f;
// Keeps the rise ratio finite after silence: an envelope of 0.001 over a history of 0 gives 0.1,
// not a division by zero.
constexpr float kRiseFloor = 0.01f;
constexpr float kQuietLevelFactor = 1.5f;
// Levels are compared after inputGain: 0.14 / 11.50773 is about 0.0122 at the input.
constexpr float kTooQuiet = 0.14f; // -38.3 dBFS at the input
constexpr float kTooLoud = 1.4f;   // -18.3 dBFS at the input
// Both periods count samples at the analysis rate, so they last equally long at different host
// rates.
constexpr int kDetectionClassPeriod = 2756;
constexpr int kLevelCheckClassPeriod = 5512;
constexpr int kDetectionOnsetSpacing = 3;
constexpr int kLevelCheckOnsetSpacing = 2;
constexpr int kNotesBeforeSuccess = 5;

// 1 - e^(-1 / (seconds * rate)): the per-sample step of a one-pole follower.
float followerCoefficient(float seconds, float rateHz)
{
    // For 0.05 s at 1000 samples per second this is 1 - e^(-1/50), about 0.0198.
    return static_cast<float>(1.0 - std::exp(-1.0 / (static_cast<double>(seconds) * rateHz)));
}

} // namespace

// maxBlock is set in the initialiser because setSampleRate sizes the buffers from it.
GuitarModelingInputDetect::GuitarModelingInputDetect() : maxBlock(DravikLib::kDefaultMaxBlockSize)
{
    fft.status_init(kFrameLength, QvFFTWrapper::hannWindow);
    setSampleRate(44100.0f);
    reset();
}

void GuitarModelingInputDetect::setSampleRate(float rateHz)
{
    hostRate = rateHz;
    // Designed for the host rate, as it runs before the resampler; the follower coefficients below
    // use the analysis rate, as the envelopes run after it.
    highPass.setHP(0.0f, 100.0f, 0.7f, hostRate);
    antiAlias.SetFIRLength(static_cast<int>(aliasing_filt_table.size()));
    antiAlias.SetFIRCoef(aliasing_filt_table.data());
    inputGain = 11.50773f;
    attackTime = 0.05f;
    releaseTime = 0.1f;
    attackCoefficient = followerCoefficient(attackTime, analysisRate);
    releaseCoefficient = followerCoefficient(releaseTime, analysisRate);
    historyLength = kHistoryLength;
    envelopeHistory.fill(1.0f);
    historyIndex = 0;
    lookBack = kLookBack;
    armed = false;
    reserveBuffers();
}

void GuitarModelingInputDetect::setMaxBlockSize(int samples)
{
    // At least 1, since analyze advances by this length.
    maxBlock = std::max(samples, 1);
    reserveBuffers();
}

void GuitarModelingInputDetect::reserveBuffers()
{
    work.reserve(maxBlock);
    antiAlias.reserve(maxBlock);
    rateFront.prepare(hostRate, analysisRate, maxBlock);
}

void GuitarModelingInputDetect::reset()
{
    frameNumber = 0;
    peakEnvelope = 0.0f;
    blockSampleCount = 0;
    // Makes the gap 10 at frame 0, wide enough for either onset spacing, so the first note is not
    // turned away.
    lastOnsetFrame = -10;
    noteCount = 0;
    frames.reset();
    magnitude.fill(0.0f);
    previousMagnitude.fill(0.0f);
    // Ones keep the start from looking like a steep rise: an envelope of 0.5 gives 0.5 / 1.01,
    // about 0.5, where a history of zeros would give 0.5 / 0.01 = 50.
    envelopeHistory.fill(1.0f);
    historyIndex = 0;
    armed = false;
    inputStatus = waiting;
    failedReason = noReason;
    successCountdown = 0;
    noiseTracker = kNoiseTrackerStart;
    quietRun = 0;
    envelope = 0.0f;
    fastEnvelope = 0.0f;
    highPass.clearBuffer();
}

void GuitarModelingInputDetect::setLevelCheckMode(int mode)
{
    if (mode == 0 || mode == 1)
        levelCheckMode = mode == 1;
}

int GuitarModelingInputDetect::getInputDetectionFailedReason()
{
    // Reading consumes the reason, so a second call gets noReason until another failure. From four
    // notes on, whatever reason was stored is reported as pausedTooLong.
    const int reason = failedReason;
    failedReason = noReason;
    return (reason != noReason && noteCount >= 4) ? pausedTooLong : reason;
}

void GuitarModelingInputDetect::analyze(const float* samples, int count)
{
    // Blocks beyond the prepared length run in pieces, so no buffer grows
    // on the audio thread.
    for (int done = 0; done < count; done += maxBlock)
        analyzeBlock(samples + done, std::min(maxBlock, count - done));
}

void GuitarModelingInputDetect::analyzeBlock(const float* samples, int count)
{
    // Without a host rate there is no resampling ratio (nor a filter design).
    if (!(hostRate > 0.0f))
        return;
    float* filtered = work.resizeTo(count);
    // The low-pass has to come before the resampler; content above half the analysis rate would
    // otherwise fold back into the band.
    antiAlias.Process(samples, filtered, count);
    highPass.vDSP_process(filtered, filtered, static_cast<unsigned>(count));

    int outCount = 0;
    const float* out = rateFront.resample(filtered, count, outCount);
    if (levelCheckMode)
        preview_process(out, outCount);
    else
        core_process(out, outCount);
}

void GuitarModelingInputDetect::core_process(const float* samples, int count)
{
    if (count <= 0 || inputStatus == succeeded || inputStatus == failed)
        return;
    // During the hold nothing is analysed, so a pause can no longer cause a failure. With a hold
    // of 1000 samples, blocks of 400 leave 600, 200 and -200, and the third one succeeds.
    if (inputStatus == holdingSuccess) {
        successCountdown -= count;
        if (successCountdown <= 0)
            inputStatus = succeeded;
        return;
    }
    followEnvelopes(samples, count);
    countBlock(count, kDetectionClassPeriod);
    frames.feed(samples, count, [this](const float* frame) { analyzeFrame(frame); });
}

void GuitarModelingInputDetect::preview_process(const float* samples, int count)
{
    if (count <= 0 || inputStatus > counting)
        return;
    followEnvelopes(samples, count);
    countBlock(count, kLevelCheckClassPeriod);
    frames.feed(samples, count, [this](const float* frame) { analyzeFrame(frame); });
}

void GuitarModelingInputDetect::fail(int why)
{
    // Silence before the first note is no failure, only more waiting. Once failed, the first
    // reason stands; the level check sets the status but stores no reason.
    if (noteCount == 0) {
        inputStatus = waiting;
    } else if (inputStatus != failed) {
        inputStatus = failed;
        if (!levelCheckMode)
            failedReason = why;
    }
    armed = false;
}

void GuitarModelingInputDetect::followEnvelopes(const float* samples, int count)
{
    const float attack = attackCoefficient;
    const float release = releaseCoefficient;
    for (int i = 0; i < count; ++i) {
        const float x = std::fabs(samples[i]) * inputGain;

        if (x > envelope)
            envelope += (x - envelope) * attack;
        // The release acts on each sample, also while rising, so the envelope settles somewhat
        // below a steady level.
        envelope -= release * envelope;
        if (envelope > peakEnvelope)
            peakEnvelope = envelope;

        envelopeHistory[static_cast<size_t>(historyIndex)] = envelope;
        // Adding historyLength keeps the index from going negative: with length 100, look-back 30
        // and index 10 it reads slot 80.
        const int earlier = (historyIndex - lookBack + historyLength) % historyLength;
        const float rise = envelope / (envelopeHistory[static_cast<size_t>(earlier)] + kRiseFloor);
        historyIndex = (historyIndex + 1) % historyLength;
        // armed stays set after an onset; until fail, reset or a rate change clears it, further
        // notes need only enough flux and spacing.
        if (rise > riseRatioThreshold)
            armed = true;

        // The tracker sinks slowly towards quieter samples and otherwise drifts back to 0.01, so
        // it stays between 0 and 0.01.
        if (noiseTracker > x)
            noiseTracker += (x - noiseTracker) * attack * 0.1f;
        else
            noiseTracker += (kNoiseTrackerStart - noiseTracker) * release * 0.5f;

        quietRun = noiseTracker > envelope ? quietRun + 1 : 0;
        if (quietRun > quietRunLimit) {
            fail(pausedTooLong);
            // Holding the run at its limit stops it from growing without end, and the next quiet
            // sample still exceeds the limit and calls fail again.
            quietRun = quietRunLimit;
        }

        // Ten times the attack and release of the main envelope, so this one shows a stop sooner.
        // Before the first note it also keeps silence disarmed.
        if (x > fastEnvelope)
            fastEnvelope += (x - fastEnvelope) * attack * 10.0f;
        fastEnvelope -= 10.0f * release * fastEnvelope;
        if (noiseTracker > fastEnvelope)
            fail(playerStopped);
    }
}

void GuitarModelingInputDetect::countBlock(int count, int period)
{
    blockSampleCount += count;
    // The excess is dropped, not carried over: with a period of 2756 and blocks of 1000, the level
    // is classified at 3000 and the count restarts at 0.
    if (blockSampleCount > period) {
        blockSampleCount = 0;
        levelClass = classifyLevel();
        // Once armed, the peak is kept so that onset can judge the note by it.
        if (!armed)
            peakEnvelope = 0.0f;
    }
}

int GuitarModelingInputDetect::classifyLevel() const
{
    // The noise test comes first. With the tracker at 0.01 the limit is 0.015, so a peak of 0.012
    // is no signal, 0.05 too quiet, 0.5 good and exactly 1.4 too loud.
    if (peakEnvelope <= kQuietLevelFactor * noiseTracker)
        return noSignal;
    if (peakEnvelope < kTooQuiet)
        return tooQuiet;
    if (peakEnvelope < kTooLoud)
        return good;
    return tooLoud;
}

void GuitarModelingInputDetect::analyzeFrame(const float* frame)
{
    fft.forward_transform(frame);
    fft.get_magnitude(magnitude.data(), kBins);
    float flux = 0.0f;
    // Only rising bins count: 2 to 5 adds 3, 5 to 2 adds nothing, so a decaying note does not look
    // like a new one.
    for (int k = 0; k < kBins; ++k)
        flux += std::max(magnitude[static_cast<size_t>(k)] - previousMagnitude[static_cast<size_t>(k)], 0.0f);

    // Only a check still waiting or counting takes notes: a status reached
    // earlier in the same block (a failure, the success hold) stands, as it
    // would with the block cut short.
    const int spacing = levelCheckMode ? kLevelCheckOnsetSpacing : kDetectionOnsetSpacing;
    const int gap = frameNumber - lastOnsetFrame;
    if (armed && flux > fluxThreshold && gap >= spacing && inputStatus <= counting)
        onset(gap);

    // Both numbers drop by the same amount, which bounds the counter and leaves the next gap
    // unchanged.
    if (frameNumber >= kFrameWrap) {
        frameNumber -= kFrameWrap;
        lastOnsetFrame -= kFrameWrap;
    }
    ++frameNumber;

    previousMagnitude = magnitude;
}

void GuitarModelingInputDetect::onset(int gap)
{
    // The tests use the count before this note, so success comes with the sixth note at the
    // earliest, when before is 5. The first note has before 0 and can neither succeed nor fail.
    const int before = noteCount;
    ++noteCount;
    lastOnsetFrame = frameNumber;
    // Must run before the peak is cleared below, or the note would be classified by an empty peak.
    levelClass = classifyLevel();
    inputStatus = counting;
    if (!levelCheckMode) {
        if (gap < kClosenessFrames && before >= kNotesBeforeSuccess) {
            inputStatus = holdingSuccess;
            successCountdown = kSuccessHold;
        } else if (gap >= kClosenessFrames && before >= 1) {
            // A note that comes too late after the previous one fails the detection, though it is
            // still counted.
            inputStatus = failed;
            failedReason = pausedTooLong;
        }
    }
    peakEnvelope = 0.0f;
}
