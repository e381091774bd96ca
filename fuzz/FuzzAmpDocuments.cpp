// An amp preset's two documents as the amp block reads them: the data
// document on the first line, the layout document after it. The amp is
// built, every parameter written and read, and every panel entry made.

#include "core/AudioSDKImpl/TarnAmp.h"
#include "base/Log.h"

#include "QvAudioSDK/log/EngineLog.h"

#include <json/json.h>

#include <memory>
#include <string>

namespace {

// Splits the input at its first newline into two JSON texts and serves the parsed pair from a
// preset source that gives the same answer for every name. An amp is created from that source
// through its descriptor, then its parameters and panel entries are exercised. Text that fails to
// parse becomes a null value, so the amp is still built from it.
Json::Value parse(const char* begin, const char* end)
{
    Json::CharReaderBuilder builder;
    const std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    Json::Value value;
    std::string errors;
    return reader->parse(begin, end, &value, &errors) ? value : Json::Value();
}

class QuietSink final : public qv::engine::LogSink {
public:
    void write(qv::engine::LogLevel, std::string_view, std::string_view, int, std::string_view) override {}
};

class OnePreset : public AmpPresetSource {
public:
    std::optional<AmpPresetDocuments> find(const std::string&) const override { return documents; }
    AmpPresetDocuments documents;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Static because the log keeps being pointed at this object after the first call returns.
    static QuietSink quietSink;
    static const bool quiet = [] {
        qv::log::Sinks::setDefaultSinks({});
        qv::engine::setLogSink(&quietSink);
        return true;
    }();
    (void)quiet;
    const auto* text = reinterpret_cast<const char*>(data);
    const char* end = text + size;
    const char* newline = std::find(text, end, '\n');
    OnePreset preset;
    preset.documents.data = parse(text, newline);
    // With no newline, the layout range is empty rather than starting one past the end of the
    // buffer.
    preset.documents.layout = parse(newline == end ? end : newline + 1, end);

    TarnAmpDescriptor descriptor(L"fuzz", preset);
    const std::unique_ptr<CFx> amp = descriptor.createFx();
    // Goes one index past each end: with 3 parameters, i runs from -1 to 3.
    for (int i = -1; i <= amp->getNumParameters(); ++i) {
        amp->setParameter(i, 0.5f);
        amp->setParameter(i, 1.0f);
        (void)amp->getParameter(i);
        (void)amp->getParameterText(i);
    }
    if (const auto* layout = static_cast<TarnAmp&>(*amp).model().layout())
        for (const auto& display : layout->displays())
            (void)display->getUILayout();
    return 0;
}
