#pragma once

#include <vector>

// The input check's judgement of the player's level: one preview status per
// block (2 good, 3 bad, others neither) in a ring covering the last four
// seconds of blocks. The input is OK once four seconds of blocks have
// accumulated, each with no bad status in the window and at least two
// seconds of good ones; a bad status in the window starts the count again.
// The counts of good and bad entries follow each write, so a block costs
// the same at any ring length. Storage is reserved when preparing.
class InputQualityWindow {
public:
    static constexpr float kWindowSeconds = 4.0f;
    static constexpr int kStartEntries = 2048;

    // Room for a window of one-sample blocks at rateHz (allocates).
    void reserveFor(float rateHz);
    // A new check: 2048 entries of 0, position 0, nothing accumulated.
    void restart();
    // One block of blockSeconds that showed this preview status.
    void push(int status, float blockSeconds);

    bool inputOK() const { return ok_; }
    // Entries the window spans now: round(4 s / block length).
    int length() const { return length_; }
    int position() const { return position_; }
    float goodTime() const { return goodTime_; }

private:
    std::vector<float> ring_;
    int size_ = kStartEntries; // entries cleared since the check started
    int length_ = 0;
    int position_ = 0;
    int good_ = 0;
    int bad_ = 0;
    float goodTime_ = 0.0f;
    bool ok_ = false;
};
