#pragma once

// An action bound to a MIDI control-change or program-change number.
#include <json/value.h>

#include <string>

class IBehavior {
public:
    virtual ~IBehavior() = default;
    // For a control change a pointer to the int value (0..127); null for a
    // program change. No behaviour reads it.
    virtual void Do(void* argument) = 0;
    virtual std::string name() const = 0;
    // What identifies the instance when a handler is deleted.
    virtual Json::Value getJsonIdentity() const = 0;
};

// The creation parameter of "preset.goto".
struct PresetGotoParam {
    std::string bankId;
    std::string presetId;
};
