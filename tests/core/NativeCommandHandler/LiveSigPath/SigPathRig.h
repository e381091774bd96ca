#pragma once

// The "LiveSigPath" commands over the model rig's product signal path
// (amp, spring tank, cabinet), with two effects of the tests' own in the
// registry: "Test.Data", whose binary and real-time data the test sets, and
// "../x", a key that is no path component.
#include "CommandRig.h"

#include "support/ProbeFx.h"

#include "core/JsonFile.h"
#include "core/NativeCommandHandler/LiveSigPath/SigPathTarget.h"

#include "QvAudioSDK/util/TextHelpers.h"

#include "Lib/FxRegistry.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Binary data 0 and real-time data of the size the test sets; parameter 1
// is a choice among three.
class DataProbe : public ProbeFx {
public:
    static inline int binaryBytes = 0;
    static inline std::vector<float> binary;
    static inline int realtimeBytes = 4;
    static inline float realtimeValue = 0.0f;
    static inline int largestRealtimeRead = 0;

    int getBinaryDataSize(int) override { return binaryBytes; }
    bool getBinaryData(int, void* buffer, int size) override
    {
        std::memcpy(buffer, binary.data(), std::min<std::size_t>(static_cast<std::size_t>(size), binary.size() * sizeof(float)));
        return true;
    }
    int realtimeDataSize(int) override { return realtimeBytes; }
    bool getRealtimeData(int, void* buffer, int size) override
    {
        largestRealtimeRead = std::max(largestRealtimeRead, size);
        std::vector<float> values(static_cast<std::size_t>(size) / sizeof(float), realtimeValue);
        std::memcpy(buffer, values.data(), values.size() * sizeof(float));
        return true;
    }
    TypeAndValueList getParameterTypeAndValueList(int index) override
    {
        if (index == 1)
            return {1, {0.0f, 0.001f, 0.002f}};
        return ProbeFx::getParameterTypeAndValueList(index);
    }
};

struct TestEffects {
    TestEffects()
    {
        static std::once_flag once;
        std::call_once(once, [] {
            DravikLib::initFactories();
            DravikLib::addFactory("Test.Data", std::make_unique<DravikLib::FxFactory<DataProbe>>());
            DravikLib::addFactory("../x", std::make_unique<DravikLib::FxFactory<ProbeFx>>());
        });
    }
};

class SigPathRig : TestEffects, public commandrig::CommandRig {
public:
    // The reply of the command run with the arguments.
    Json::Value run(qv::livesigpath::SigPathCommand command, const Json::Value& args = Json::Value())
    {
        static const std::string name;
        Json::Value reply;
        NativeContext ctx{nullptr, &host, nullptr, name, args, reply};
        command(target, ctx);
        return reply;
    }
    // An effect of the registry put before the address, switched on.
    CFx* insert(const std::string& descriptor, const qv::FxIndex& at)
    {
        path.newFx(at, descriptor, "", false, qv::getUUID());
        return fxAt(at);
    }

    qv::livesigpath::SigPathTarget target{model, path, history};
};

inline Json::Value argsWith(const char* key, const Json::Value& value, const Json::Value& more = Json::Value())
{
    Json::Value args = more.isObject() ? more : Json::Value(Json::objectValue);
    args[key] = value;
    return args;
}
