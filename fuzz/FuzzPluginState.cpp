// The plug-in state a host hands back from its project: the bytes read as
// the processor reads them, then the application model and the tempo
// restored from them (the processor's other members are plain values).
#include "core/Processor/BpmManager.h"
#include "core/Processor/PluginState.h"
#include "core/QvModel/AppModel.h"
#include "core/QvModel/LiveSigPathModel.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Json::Value state;
    if (!pluginstate::parse(data, static_cast<int>(size), state))
        return 0;
    const pluginstate::Document document = pluginstate::read(state);
    // As the processor applies it: into a fresh application model, the tempo
    // read against that model's live signal path; the processor catches and
    // logs what throws.
    AppModel app;
    try {
        if (!document.appModel.isNull()) {
            try {
                app.deserializeJson(document.appModel);
            } catch (const std::exception&) {
            }
        }
        if (document.bpm) {
            BpmManager manager;
            manager.deserialize(*document.bpm, nullptr, *app.project()->liveSigPath());
            manager.serialize();
        }
        app.serializeToJson();
    } catch (const std::exception&) {
    }
    return 0;
}
