/*
 * Gives every block call a neutral answer: zero counts and sizes, empty text, false for state and
 * for binary transfers. It holds no state, so setters and switches leave no trace in the getters.
 */
#pragma once

// An engine block that does nothing: test fakes derive from it and override
// only what they watch.
#include "QvAudioSDK/AudioProcessorManager/Block.h"

#include <string>

class StubBlock : public qv::tarn::IBlock {
public:
    int paramCount() override { return 0; }
    void setParam(int, float) override {}
    float paramValue(int) override { return 0.0f; }
    // Every instance shares this id; a fake that must be told apart overrides it.
    std::string getId() override { return "stub"; }
    std::string paramValueString(int) override { return {}; }
    // Stays false even after activate(), so a fake that needs the state overrides both.
    bool isActive() override { return false; }
    void activate() override {}
    void deactivate() override {}
    void reset() override {}
    bool isSelected() override { return false; }
    void select() override {}
    void unselect() override {}
    int getRealtimeData(int, void*, int) override { return 0; }
    int realtimeDataSize(int) override { return 0; }
    bool getBinaryData(int, void*, int) override { return false; }
    bool getBinaryData(int, void*, int, int) override { return false; }
    int getBinaryDataSize(int) override { return 0; }
    int getBinaryDataSize(int, int) override { return 0; }
    bool setBinaryData(int, void*, int) override { return false; }
    bool setBinaryData(int, void*, int, int) override { return false; }
};
