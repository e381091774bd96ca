#pragma once

// What a native command receives: the processor it acts on, the editor
// that dispatched it, the editor's web view, its name, its arguments and
// its reply. A context is built by the dispatcher on its stack for one call;
// the name, arguments and reply are valid only while that call runs.
#include <json/value.h>
#include <json/writer.h>
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

class QvAudioProcessor;

namespace juce {
class AudioProcessorEditor;
class Component;
} // namespace juce

namespace qv {
class IWebview;
}

// The calls a command makes into the editor that dispatched it. The plug-in
// editor implements it; tests use fakes.
class NativeCommandEditor {
public:
    virtual ~NativeCommandEditor() { m_alive.reset(); }
    NativeCommandEditor(const NativeCommandEditor&) = delete;
    NativeCommandEditor& operator=(const NativeCommandEditor&) = delete;

    // The dispatcher: runs the full command ("Family.Command") with the
    // arguments and writes the reply in place.
    virtual void executeNativeCommand(const std::string& command, const Json::Value& args, Json::Value& result) = 0;
    // "Native.resolve('<promiseId>', <compact value>)" in the page; any
    // thread; nothing without a web view.
    virtual void resolvePromise(const std::string& promiseId, const nlohmann::json& value) = 0;
    // The same with a jsoncpp value (carried over as its compact text; null
    // when that is not valid JSON).
    void resolvePromise(const std::string& promiseId, const Json::Value& value)
    {
        Json::StreamWriterBuilder writer;
        writer["indentation"] = "";
        nlohmann::json converted = nlohmann::json::parse(Json::writeString(writer, value), nullptr, false);
        // Text that is not UTF-8 does not convert: the promise still settles.
        if (converted.is_discarded())
            converted = nullptr;
        resolvePromise(promiseId, converted);
    }
    // "Native.onNativeNotify('<name>', <styled value>)" in the page; any
    // thread; nothing without a web view.
    virtual void notifyWebview(const std::string& name, const Json::Value& value) = 0;
    // Tells the plug-in host that its automation slot changed.
    virtual void sendParamChangeMessageToListeners(int slot, float value) = 0;
    // Resizes a host window showing the editor within the size rule
    // (1440:900, bounded by the monitor). Message thread.
    virtual void setPluginEditorSize(juce::AudioProcessorEditor& window, float width, float height) = 0;
    // The component dialogs are associated with; null when there is none.
    virtual juce::Component* dialogParent() = 0;
    // Ends the pause of the page notification thread between two batches,
    // so its next batch goes at once; a thread waiting for work stays
    // asleep. Nothing while the editor has no such thread.
    virtual void wakeNotifyThread() {}

    // Expires when the editor is destroyed: work posted to the message
    // thread for this editor checks it before it touches the editor.
    std::weak_ptr<const void> lifetime() const { return m_alive; }

protected:
    NativeCommandEditor() = default;
    // The editor's destructor calls this first, so that work posted for it
    // is dropped rather than run against a half-destroyed editor.
    void expireLifetime() { m_alive.reset(); }

private:
    std::shared_ptr<const void> m_alive = std::make_shared<int>(0);
};

struct NativeContext {
    QvAudioProcessor* processor;
    NativeCommandEditor* editor;
    qv::IWebview* webview;
    // The command name: the text after the first dot of the full name.
    const std::string& command;
    // Null when the request carried no argument text.
    const Json::Value& args;
    // Null on entry; the command writes its reply in place.
    Json::Value& result;
};
