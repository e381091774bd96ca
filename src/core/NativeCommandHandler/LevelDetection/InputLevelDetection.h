#pragma once

// Input-level auto-detection. The input gain block (the engine's input
// block) moves its level from the peaks it sees while it is in a detection
// mode; a reporting thread sends that level to the page about ten times a
// second, and a timed detection ends after 4 s with one finish event.
//
// One detection runs in the process at a time, under one process-wide stop
// flag: a cancel from any instance stops it, and a start first ends the
// running one and waits for its thread, so events never come from two
// threads. The thread reaches the page and the input level model only
// through the starting family's alive token; the input block belongs to the
// engine, whose owner calls endEngineJobs before the engine goes.
//
// Input block parameters: 0 the detection mode (0 off, 1 timed, 2
// continuous), 1 the detection time (8 x value + 2 s), 2 the level (0..1).
#include "core/AliveToken.h"

#include "QvAudioSDK/AudioProcessorManager/Block.h"

#include <functional>
#include <memory>
#include <string>

class BottomBarModel;
class LevelControlModel;

namespace qv::level_detection {

enum class Mode { timed, continuous };

// What the reporting thread reaches of the page's side, all of it only
// while the token is alive.
struct Page {
    std::shared_ptr<AliveToken> token;
    // Evaluates a script in the page without waiting for it.
    std::function<void(const std::string& script)> evaluate;
    // Its block takes the level a timed detection reached; may be null.
    LevelControlModel* inputLevel = nullptr;
};

// Ends a running detection, switches the input block into the mode (timed:
// parameter 1 := 0.25, then parameter 0 := 1; continuous: parameter 0 := 2)
// and starts the reporting thread. False (logged) when no thread could be
// started.
bool start(qv::tarn::IBlock& input, Page page, Mode mode);

// Stops a detection: the stop request, the detection mode off, and the
// level the block reached written to the level model's block. No event
// follows once it returns.
void cancel(qv::tarn::IBlock& input, LevelControlModel* inputLevel);

// The stop request alone, without waiting (an owner going away).
void requestStop();

// Ends a detection that reads `input` (any detection for null) and waits
// for its thread.
void stopAndWait(const qv::tarn::IBlock* input);

bool running();

// Before an engine goes: ends a detection on its input block and the noise
// gate's learning job, waiting for both.
void endEngineJobs(BottomBarModel& bar, qv::tarn::IBlock* input);

// The level as the page receives it: six decimals ("0.500000").
std::string levelText(float level);

} // namespace qv::level_detection
