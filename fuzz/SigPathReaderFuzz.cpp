// Fuzzes the reader of preset documents: JSON text, then the signal-path
// builder over it. A document that builds must build again from what the
// writer makes of it, and that second build must write the same document.
// Seeds: tests/QvAudioSDK/fixtures; every input that ever failed is kept in
// fuzz/regressions/sigpath_reader and replayed by the engine tests.
#include "TestSigPathDelegate.h"

#include "QvAudioSDK/log/EngineLog.h"
#include "QvAudioSDK/util/TextHelpers.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace {

class QuietSink final : public qv::engine::LogSink {
public:
    void write(qv::engine::LogLevel, std::string_view, std::string_view, int, std::string_view) override {}
};

enginetest::TestSigPathDelegate& delegate()
{
    static QuietSink quiet;
    static enginetest::TestSigPathDelegate* shared = [] {
        qv::engine::setLogSink(&quiet);
        return new enginetest::TestSigPathDelegate;
    }();
    return *shared;
}

std::string writeOf(const qv::SigpathPresetBuilder::BuildResult& result)
{
    delegate().selected = result.selected;
    return delegate().write(*result.container).toStyledString();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    Json::Value document;
    if (!json::readJsonString(std::string_view(reinterpret_cast<const char*>(data), size), document))
        return 0;
    const auto first = delegate().builder.create(document);
    if (!first.container)
        return 0;
    const std::string written = writeOf(first);
    // A value past the float range reads as infinity, which JSON cannot carry
    // back (the writer's 1e+9999 reads as 0): such documents are only built.
    if (written.find("e+9999") != std::string::npos)
        return 0;
    Json::Value again(Json::objectValue);
    json::readJsonString(written, again["sigPath"]);
    const auto second = delegate().builder.create(again);
    if (!second.container) {
        std::fprintf(stderr, "the written document does not build:\n%s\n", written.c_str());
        std::abort();
    }
    if (const std::string rewritten = writeOf(second); rewritten != written) {
        std::fprintf(stderr, "written:\n%s\nrewritten:\n%s\n", written.c_str(), rewritten.c_str());
        std::abort();
    }
    return 0;
}
