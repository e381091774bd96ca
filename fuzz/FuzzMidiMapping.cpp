// midi.json: read as the processor reads it at start and when the editor
// opens, with a recording behaviour registered under every name the
// processor binds, then every kind of message on every channel run through
// the bindings it made. The page's handler operations then add and delete
// the document's own values (and their elements) on a few numbers, and the
// messages run again.
#include "core/JsonFile.h"
#include "core/MIDI/MidiMapping.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

class Recording final : public IBehavior {
public:
    explicit Recording(std::string name) : name_(std::move(name)) {}
    void Do(void*) override { ++runs; }
    std::string name() const override { return name_; }
    Json::Value getJsonIdentity() const override { return name_; }
    int runs = 0;

private:
    std::string name_;
};

const char* const kNames[] = {"preset.bank+", "preset.bank-", "preset.preset+", "preset.preset-", "preset.goto",
                              "switch.amp1",  "switch.amp2",  "switch.ch1",     "switch.ch2",     "switch.ch12",
                              "switch.fx",    "switch.scene1", "switch.scene2", "switch.scene3",  "switch.scene4",
                              "utility.tuner"};

struct Rig {
    Rig()
    {
        char pattern[] = "/tmp/lumora-midi-fuzz-XXXXXX";
        const int fd = ::mkstemp(pattern);
        if (fd < 0)
            std::abort();
        ::close(fd);
        path = pattern;
        for (const char* name : kNames)
            mapping.RegisterCreateFunction(name, [name](void*) -> IBehavior* { return new Recording(name); });
        mapping.setControllerCallback([](int, int) {});
        // Every message kind: control changes and program changes on each
        // channel, system exclusive, a clock, a short control change.
        for (int channel = 0; channel < 16; ++channel)
            for (int number = 0; number < 128; number += 7) {
                messages.push_back({static_cast<std::uint8_t>(0xB0 | channel), static_cast<std::uint8_t>(number), 64});
                messages.push_back({static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(number)});
            }
        messages.push_back({0xF0, 0x7E, 0xF7});
        messages.push_back({0xF8});
        messages.push_back({0xB3});
    }
    ~Rig() { std::remove(path.c_str()); }

    std::string path;
    MidiMapping mapping;
    std::vector<std::vector<std::uint8_t>> messages;
};

void playMessages(Rig& rig)
{
    std::size_t next = 0;
    // Long after any learn window.
    rig.mapping.handleMessages(
        1'700'000'000'000,
        [&](const std::uint8_t*& message, int& length) {
            if (next == rig.messages.size())
                return false;
            message = rig.messages[next].data();
            length = static_cast<int>(rig.messages[next].size());
            ++next;
            return true;
        },
        {});
}

// The document, its elements and theirs: what the page could send.
std::vector<Json::Value> valuesOf(const Json::Value& document)
{
    std::vector<Json::Value> values{document};
    for (std::size_t at = 0; at < values.size() && values.size() < 64; ++at) {
        // A copy: the list grows while its elements are read.
        const Json::Value list = values[at];
        if (list.isArray() || list.isObject())
            for (const Json::Value& element : list)
                values.push_back(element);
    }
    return values;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static Rig rig;
    if (std::FILE* file = std::fopen(rig.path.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    rig.mapping.LoadSetting(rig.path);
    playMessages(rig);

    Json::Value document;
    if (json::parseJsonText(std::string_view(reinterpret_cast<const char*>(data), size), document)) {
        int number = 0;
        for (const Json::Value& value : valuesOf(document)) {
            const int n = number++ % 10 - 1; // -1 .. 8
            rig.mapping.AddCcHandler(n, value);
            rig.mapping.AddPcHandler(n + 1, value);
            rig.mapping.DeleteCcHandler(n + 2, value);
            rig.mapping.DeletePcHandler(n, value);
        }
        playMessages(rig);
    }
    for (int number = -1; number <= 128; ++number) {
        rig.mapping.ccBehaviorNames(number);
        rig.mapping.pcBehaviorNames(number);
    }
    return 0;
}
