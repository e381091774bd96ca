#pragma once

// What a native command receives: the host side it may call back (the
// processor and the editor), its name, its arguments and its reply. The
// argument and reply pointers are valid only while the request runs.
#include <json/value.h>

#include <string>

// The calls a command makes into the processor and the editor.
class NativeCommandHost {
public:
    virtual ~NativeCommandHost() = default;
    // Tells the plug-in host that automation parameter slot changed.
    virtual void sendParamChangeMessageToListeners(int slot, float value) = 0;
    // Resolves the page promise named promiseId with the value; nothing
    // while no editor exists.
    virtual void resolvePromise(const std::string& promiseId, const Json::Value& value) = 0;
};

struct NativeContext {
    NativeCommandHost* host = nullptr;
    std::string command;
    const Json::Value* arguments = nullptr;
    Json::Value* reply = nullptr;
};
