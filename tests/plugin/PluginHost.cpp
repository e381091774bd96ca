// A headless host for the built plug-in: loads the VST3 bundle or the LV2
// plug-in through JUCE's hosting, and either checks it or renders the demo
// phrase through it.
//
//   lumora_plugin_host check vst3 <Lumora.vst3>
//   lumora_plugin_host check lv2 <folder holding Lumora.lv2> <uri>
//   lumora_plugin_host render vst3 <Lumora.vst3> <out.wav>
//   lumora_plugin_host editor vst3 <Lumora.vst3> [page.html]
//
// check: channel layouts 1 and 2 at 44.1, 48, 88.2, 96 and 192 kHz with block
// lengths from 1 to 4096 varying inside each run (output finite and not
// silent); the demo phrase through every layout of 1 or 2 inputs and
// outputs the plug-in accepts, each matching the stereo render; the state
// of one instance restored into two fresh instances that then render the
// same input sample for sample as a fresh instance; a state saved twice,
// and saved again after loading it, the same bytes each time; a MIDI
// control change mapped to the tuner (which mutes the output) answered.
// editor (needs an X display, e.g. under xvfb-run): the plug-in's editor
// opens on a fixture page (tests/fixtures/editor), which calls a Native
// command and reports the reply and the first level-meter event through the
// plug-in's log; the window closes and reopens on the same page and the same
// web view helper process, and the helper is gone with the instance.
// editor with another fixture page: the page drives one command family
// while a second thread plays the phrase in 128-sample blocks, as a host's
// audio thread would. The page reports "e2e ok ..." or "e2e FAIL ..." per
// check (e2e.js) and "e2e done" at the end; a line "e2e host <action> <arg>"
// asks the host to act once (pageActions below). Pages may need their
// temporary home prepared first (pageHomes below).
// The plug-in's folders live in a temporary home made here, so nothing of
// the user's is read or written. Exit status 0 when everything holds.
#include "support/GuitarSignal.h"
#include "render/WavFile.h"

#include <juce_audio_processors/juce_audio_processors.h>


#include <X11/Xlib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <functional>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <atomic>
#include <vector>

namespace fs = std::filesystem;

namespace {

int failures = 0;

void check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++failures;
}

// Runs the installer's gear-list tool; true when it succeeded.
bool runGearListTool(const std::vector<std::string>& args)
{
    std::vector<char*> argv{const_cast<char*>(LUMORA_GEARLIST_TOOL)};
    for (const auto& arg : args)
        argv.push_back(const_cast<char*>(arg.c_str()));
    argv.push_back(nullptr);
    pid_t pid = 0;
    int status = 0;
    return ::posix_spawn(&pid, LUMORA_GEARLIST_TOOL, nullptr, nullptr, argv.data(), environ) == 0 &&
           ::waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The resource folder the plug-in reads: the source tree's resources, and
// the gear lists as an installation has them: the committed lists
// encrypted by the installer's tool with a key it made for this home, as
// scripts/install does, so a fresh instance knows every amp, cabinet and
// effect and plays the default preset.
fs::path makeResources(const fs::path& root)
{
    const fs::path resources = root / "resources";
    fs::create_directories(resources);
    for (const auto& entry : fs::directory_iterator(LUMORA_SOURCE_RESOURCES))
        fs::create_directory_symlink(entry.path(), resources / entry.path().filename());

    const fs::path keyFile = root / "data" / "Quorvane" / "LUMORA" / "gearlist.key";
    const bool installed =
        runGearListTool({"key", keyFile.string()}) &&
        runGearListTool({"encrypt", keyFile.string(), (fs::path(LUMORA_SOURCE_RESOURCES) / "GearListSources").string(),
                         (resources / "GearLists").string()});
    check(installed, "gear lists installed with a key of this home's own");
    return resources;
}

// HOME and the XDG folders in a fresh temporary folder, the debug settings
// (fixture page, resources) and the MIDI mapping that turns controller 64
// into the tuner switch.
fs::path makeHome(const std::string& page)
{
    std::string pattern = (fs::temp_directory_path() / "lumora-host-XXXXXX").string();
    const fs::path root = ::mkdtemp(pattern.data());
    ::setenv("HOME", root.c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (root / ".config").c_str(), 1);
    ::setenv("XDG_DATA_HOME", (root / "data").c_str(), 1);
    ::setenv("XDG_STATE_HOME", (root / "state").c_str(), 1);
    ::setenv("XDG_DOCUMENTS_DIR", (root / "Documents").c_str(), 1);
    const fs::path doc = root / "Documents" / "Quorvane" / "LUMORA";
    fs::create_directories(doc);
    std::ofstream(doc / "midi.json") << R"({"listen_channels": [1], "control_number": {"64": ["utility.tuner"]}})";
    std::ofstream(doc / "debug.json") << R"({"DEBUG_FE_INIT_URL": "file://)" << LUMORA_EDITOR_FIXTURE << "/" << page
                                      << R"(", "DEBUG_DEV_RESOURCE_PATH": ")" << makeResources(root).string()
                                      << R"("})";
    return root;
}

struct Loader {
    juce::AudioPluginFormatManager formats;
    juce::PluginDescription description;
    bool found = false;

    Loader(const std::string& kind, const std::string& path, const std::string& uri)
    {
        formats.addDefaultFormats();
        for (auto* format : formats.getFormats()) {
            if (!format->getName().equalsIgnoreCase(juce::String(kind)))
                continue;
            juce::OwnedArray<juce::PluginDescription> types;
            if (kind == "lv2") {
                // LV2 plug-ins are found by URI in the folders searched.
                format->searchPathsForPlugins(juce::FileSearchPath(juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path)).getFullPathName()), true, false);
                format->findAllTypesForFile(types, juce::String(uri));
            } else {
                format->findAllTypesForFile(types, juce::File::getCurrentWorkingDirectory().getChildFile(juce::String(path)).getFullPathName());
            }
            if (!types.isEmpty()) {
                description = *types[0];
                found = true;
            }
        }
    }

    std::unique_ptr<juce::AudioPluginInstance> create(double rate, int block)
    {
        juce::String error;
        auto instance = formats.createPluginInstance(description, rate, block, error);
        if (!instance)
            std::printf("cannot create the plug-in: %s\n", error.toRawUTF8());
        return instance;
    }
};

std::vector<float> phrase(double rate, int n)
{
    std::vector<float> signal(static_cast<std::size_t>(n));
    GuitarSignal(static_cast<float>(rate), 1).fill(signal.data(), n);
    return signal;
}

juce::AudioChannelSet channelSet(int channels)
{
    return channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
}

// inputs and outputs: 1 or 2 (outputs 0: as many as the inputs).
bool prepare(juce::AudioPluginInstance& instance, int inputs, double rate, int maxBlock, int outputs = 0)
{
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add(channelSet(inputs));
    layout.outputBuses.add(channelSet(outputs == 0 ? inputs : outputs));
    if (!instance.setBusesLayout(layout))
        return false;
    instance.setRateAndBufferSizeDetails(rate, maxBlock);
    instance.prepareToPlay(rate, maxBlock);
    return true;
}

// Runs the input (in the first fedChannels channels) in blocks of the given
// lengths, in turn; midiAt gives the blocks' MIDI. The output channels come
// back interleaved.
std::vector<float> run(juce::AudioPluginInstance& instance, const std::vector<float>& input,
                       const std::vector<int>& blocks, const std::function<juce::MidiBuffer(int)>& midiAt = {},
                       int fedChannels = 2)
{
    const int channels = std::max(instance.getTotalNumInputChannels(), instance.getTotalNumOutputChannels());
    const int outputs = instance.getTotalNumOutputChannels();
    const int maxBlock = *std::max_element(blocks.begin(), blocks.end());
    juce::AudioBuffer<float> buffer(channels, maxBlock);
    std::vector<float> out;
    out.reserve(input.size() * static_cast<std::size_t>(outputs));
    std::size_t at = 0;
    for (std::size_t b = 0; at < input.size(); ++b) {
        const int n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(blocks[b % blocks.size()]),
                                                             input.size() - at));
        buffer.setSize(channels, n, false, false, true);
        buffer.clear();
        for (int c = 0; c < channels && c < fedChannels; ++c)
            buffer.copyFrom(c, 0, input.data() + at, n);
        juce::MidiBuffer midi = midiAt ? midiAt(static_cast<int>(b)) : juce::MidiBuffer();
        instance.processBlock(buffer, midi);
        for (int i = 0; i < n; ++i)
            for (int c = 0; c < outputs; ++c)
                out.push_back(buffer.getSample(c, i));
        at += static_cast<std::size_t>(n);
    }
    return out;
}

double rms(const std::vector<float>& samples, std::size_t from = 0, std::size_t to = SIZE_MAX)
{
    to = std::min(to, samples.size());
    double sum = 0.0;
    for (std::size_t i = from; i < to; ++i)
        sum += static_cast<double>(samples[i]) * samples[i];
    return to > from ? std::sqrt(sum / static_cast<double>(to - from)) : 0.0;
}

bool finite(const std::vector<float>& samples)
{
    return std::all_of(samples.begin(), samples.end(), [](float s) { return std::isfinite(s); });
}

void checkMatrix(Loader& loader, const std::string& name)
{
    // Each case runs about a fifth of a second; the block lengths rotate so
    // that every length, 1 and 4096 included, runs in some case, and each
    // case changes length from block to block.
    const std::vector<int> lengths{1, 2, 17, 64, 128, 441, 1000, 4096};
    int rotation = 0;
    for (int channels : {1, 2}) {
        for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 192000.0}) {
            std::vector<int> blocks;
            for (int i = 0; i < 4; ++i)
                blocks.push_back(lengths[static_cast<std::size_t>((rotation + i * 3) % 8)]);
            ++rotation;
            const std::string label = name + " " + std::to_string(channels) + " ch " +
                                      std::to_string(static_cast<int>(rate)) + " Hz blocks " +
                                      std::to_string(blocks[0]) + "/" + std::to_string(blocks[1]) + "/" +
                                      std::to_string(blocks[2]) + "/" + std::to_string(blocks[3]);
            auto instance = loader.create(rate, 4096);
            if (!instance) {
                check(false, label + ": not created");
                continue;
            }
            // LV2 ports are fixed (stereo): a mono source feeds the first
            // input and leaves the second silent.
            bool fixedPorts = false;
            if (!prepare(*instance, channels, rate, 4096)) {
                fixedPorts = name == "lv2" && channels == 1 && prepare(*instance, 2, rate, 4096);
                if (!fixedPorts) {
                    check(false, label + ": layout refused");
                    continue;
                }
            }
            // Block length 1 runs a shorter stretch.
            const int n = static_cast<int>(rate * (blocks[0] == 1 ? 0.02 : 0.2));
            const auto out = run(*instance, phrase(rate, n), blocks, {}, channels);
            check(finite(out) && rms(out) > 1e-4, label + (fixedPorts ? " on fixed stereo ports" : "") + " (rms " +
                                                       std::to_string(rms(out)) + ")");
        }
    }
}

void checkState(Loader& loader, const std::string& name)
{
    const double rate = 48000.0;
    const std::vector<int> blocks{128, 77, 512};
    const auto input = phrase(rate, 48000);
    auto source = loader.create(rate, 512);
    prepare(*source, 2, rate, 512);
    run(*source, input, blocks);
    juce::MemoryBlock state;
    source->getStateInformation(state);
    check(state.getSize() > 0, name + " state saved (" + std::to_string(state.getSize()) + " bytes)");

    std::vector<std::vector<float>> outputs;
    for (int i = 0; i < 3; ++i) {
        auto instance = loader.create(rate, 512);
        if (i > 0)
            instance->setStateInformation(state.getData(), static_cast<int>(state.getSize()));
        prepare(*instance, 2, rate, 512);
        outputs.push_back(run(*instance, input, blocks));
        if (i > 0) {
            juce::MemoryBlock again;
            instance->getStateInformation(again);
            check(again.getSize() > 0, name + " restored instance saves its state again");
        }
    }
    check(outputs[1] == outputs[2], name + " two restored instances render the same, sample for sample");
    check(outputs[0] == outputs[1], name + " a restored instance renders as a fresh one, sample for sample");
}

// The demo phrase (four seconds of notes, one to ring out) at 48 kHz in
// 128-sample blocks through a fresh instance with the given layout, as
// (input channel count, output channel count); the output's channels
// interleaved. Empty when the layout is refused.
std::vector<float> renderPhrase(Loader& loader, int inputs, int outputs)
{
    const double rate = 48000.0;
    const int block = 128;
    auto instance = loader.create(rate, block);
    if (!instance || !prepare(*instance, inputs, rate, block, outputs))
        return {};
    std::vector<float> input(static_cast<std::size_t>(rate * 5.0), 0.0f);
    GuitarSignal(static_cast<float>(rate), 1).fill(input.data(), static_cast<int>(rate * 4.0));
    // A host gives a mono input in the first channel and nothing in the
    // second: what the plug-in does with its input count, not the
    // buffer's, decides the sound.
    return run(*instance, input, {block}, {}, inputs);
}

// Every layout the plug-in accepts plays the phrase: not silent, the same
// whatever the input count (a mono input feeds both sides of the chain,
// as a stereo input carrying the same signal on both does), and a mono
// output carrying the mean of the stereo pair. Layouts the plug-in refuses
// are skipped (an LV2's ports are fixed).
void checkLayouts(Loader& loader, const std::string& name)
{
    const auto stereo = renderPhrase(loader, 2, 2);
    check(rms(stereo) > 1e-3, name + " layout 2 in / 2 out plays the phrase (rms " + std::to_string(rms(stereo)) + ")");
    std::vector<float> left, mean;
    for (std::size_t i = 0; i + 1 < stereo.size(); i += 2) {
        left.push_back(stereo[i]);
        mean.push_back(0.5f * stereo[i] + 0.5f * stereo[i + 1]);
    }
    const struct {
        int inputs, outputs;
    } layouts[] = {{1, 1}, {1, 2}, {2, 1}};
    for (const auto& layout : layouts) {
        const std::string label = name + " layout " + std::to_string(layout.inputs) + " in / " +
                                  std::to_string(layout.outputs) + " out";
        const auto out = renderPhrase(loader, layout.inputs, layout.outputs);
        if (out.empty()) {
            std::printf("skip %s: refused\n", label.c_str());
            continue;
        }
        check(finite(out) && rms(out) > 1e-3, label + " plays the phrase (rms " + std::to_string(rms(out)) + ")");
        if (layout.outputs == 2) {
            std::vector<float> outLeft;
            for (std::size_t i = 0; i < out.size(); i += 2)
                outLeft.push_back(out[i]);
            check(outLeft == left, label + ": its left channel is the stereo render's, sample for sample");
        } else {
            // The mean of the pair, as the block callback forms it.
            double worst = 0.0;
            for (std::size_t i = 0; i < out.size() && i < mean.size(); ++i)
                worst = std::max(worst, static_cast<double>(std::abs(out[i] - mean[i])));
            check(out.size() == mean.size() && worst < 1e-6,
                  label + ": the mean of the stereo render's pair (largest difference " + std::to_string(worst) + ")");
        }
    }
}

// A state loaded and saved again with no edit is the same bytes, and so is
// a state saved twice: a host would otherwise mark its project modified.
void checkStateStable(Loader& loader, const std::string& name)
{
    const double rate = 48000.0;
    auto save = [](juce::AudioPluginInstance& instance) {
        juce::MemoryBlock state;
        instance.getStateInformation(state);
        return state;
    };
    auto first = loader.create(rate, 512);
    prepare(*first, 2, rate, 512);
    const auto saved = save(*first);
    check(save(*first) == saved, name + " a state saved twice with no edit is the same, byte for byte");
    auto second = loader.create(rate, 512);
    second->setStateInformation(saved.getData(), static_cast<int>(saved.getSize()));
    prepare(*second, 2, rate, 512);
    const auto again = save(*second);
    check(again == saved, name + " a state loaded and saved again is the same, byte for byte (" +
                              std::to_string(saved.getSize()) + " and " + std::to_string(again.getSize()) + " bytes)");
    if (again != saved) {
        // Where they part, for the log.
        const auto* a = static_cast<const char*>(saved.getData());
        const auto* b = static_cast<const char*>(again.getData());
        std::size_t at = 0;
        while (at < saved.getSize() && at < again.getSize() && a[at] == b[at])
            ++at;
        const auto from = at > 60 ? at - 60 : 0;
        std::printf("     first difference at byte %zu:\n     %s\n     %s\n", at,
                    std::string(a + from, std::min<std::size_t>(160, saved.getSize() - from)).c_str(),
                    std::string(b + from, std::min<std::size_t>(160, again.getSize() - from)).c_str());
    }
}

void checkControlChange(Loader& loader, const std::string& name)
{
    const double rate = 48000.0;
    auto instance = loader.create(rate, 256);
    prepare(*instance, 2, rate, 256);
    const int channels = 2;
    // One block carries the controller; the MIDI is handled off the audio
    // thread, so later blocks are given time to see the tuner's mute.
    const auto input = phrase(rate, 256);
    juce::AudioBuffer<float> buffer(channels, 256);
    auto block = [&](bool withCc) {
        for (int c = 0; c < channels; ++c)
            buffer.copyFrom(c, 0, input.data(), 256);
        juce::MidiBuffer midi;
        if (withCc)
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 64, 127), 0);
        instance->processBlock(buffer, midi);
        return buffer.getMagnitude(0, 256);
    };
    const float before = block(false);
    block(true);
    float after = before;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(3);
    while (after > 0.0f && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        after = block(false);
    }
    check(before > 0.0f && after == 0.0f, name + " answers a control change (controller 64 -> tuner, output muted)");
}

// Children of this process that run the web view helper (zombies included:
// an unreaped helper is a leak too).
int helperChildren()
{
    int count = 0;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc", ec)) {
        std::ifstream stat(entry.path() / "stat");
        std::string text;
        if (!std::getline(stat, text))
            continue;
        const auto open = text.find('('), close = text.rfind(')');
        if (open == std::string::npos || close == std::string::npos || close + 4 >= text.size())
            continue;
        const std::string name = text.substr(open + 1, close - open - 1);
        const long parent = std::strtol(text.c_str() + close + 4, nullptr, 10);
        if (parent == ::getpid() && name.rfind("lumora-webview", 0) == 0)
            ++count;
    }
    return count;
}

// Lines of the plug-in's log files that contain needle.
std::vector<std::string> logLines(const fs::path& home, const std::string& needle)
{
    std::vector<std::string> found;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(home / "state", ec)) {
        std::ifstream file(entry.path());
        for (std::string line; std::getline(file, line);)
            if (line.find(needle) != std::string::npos)
                found.push_back(line);
    }
    return found;
}

bool pumpUntil(const std::function<bool()>& done, int timeoutMs)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end)
            return false;
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    }
    return true;
}

// A window that shows a plug-in's editor, as a host's would.
std::unique_ptr<juce::AudioProcessorEditor> openWindow(juce::AudioPluginInstance& instance)
{
    std::unique_ptr<juce::AudioProcessorEditor> editor(instance.createEditorIfNeeded());
    if (editor) {
        editor->addToDesktop(juce::ComponentPeer::windowHasTitleBar);
        editor->setVisible(true);
    }
    return editor;
}

int ignoreXErrors(Display*, XErrorEvent*)
{
    return 0;
}

void checkEditor(Loader& loader, const std::string& name, const fs::path& home)
{
    // Without a window manager, plug-in windows raise harmless X errors that
    // Xlib's default handler would turn into an exit.
    XSetErrorHandler(ignoreXErrors);
    auto instance = loader.create(48000.0, 512);
    if (!instance || !prepare(*instance, 2, 48000.0, 512)) {
        check(false, name + " editor: instance not created");
        return;
    }
    auto window = openWindow(*instance);
    check(window != nullptr, name + " editor opens");
    if (!window)
        return;
    const std::string reply = "e2e reply {\"height\":900,\"width\":1440}";
    check(pumpUntil([&] { return !logLines(home, reply).empty(); }, 60000),
          name + " editor: the page called Native.DefaultWindowSize and received its reply");
    check(pumpUntil([&] { return !logLines(home, "e2e meter {\"input\":{\"isMono\":false").empty(); }, 10000),
          name + " editor: the page received a VolumeTimer.update event");
    check(helperChildren() == 1, name + " editor: one web view helper runs (" + std::to_string(helperChildren()) + ")");
    const auto openings = logLines(home, "e2e openWindow").size();

    window.reset();
    pumpUntil([] { return false; }, 500);
    check(helperChildren() == 1, name + " editor closed: the page and its one helper live on");

    window = openWindow(*instance);
    check(window != nullptr && pumpUntil([&] { return logLines(home, "e2e openWindow").size() > openings; }, 10000),
          name + " editor reopened: the same page is told of the new window");
    check(helperChildren() == 1, name + " editor reopened without a second helper (" +
                                     std::to_string(helperChildren()) + ")");
    check(logLines(home, "e2e reply").size() == 1, name + " editor reopened without reloading the page");

    window.reset();
    instance.reset();
    check(pumpUntil([] { return helperChildren() == 0; }, 5000), name + " editor: no helper outlives the instance");
}

// What a page check's host does besides playing: the audio thread's block
// MIDI, and the instance.
struct PageHost {
    juce::AudioPluginInstance& instance;
    fs::path home;
    std::mutex midiMutex;
    std::vector<juce::MidiMessage> midiForNextBlock;

    void sendMidi(const juce::MidiMessage& message)
    {
        std::lock_guard lock(midiMutex);
        midiForNextBlock.push_back(message);
    }
};

// Per page: what its temporary home needs before the plug-in starts.
const std::map<std::string, std::function<void(const fs::path& home)>>& pageHomes()
{
    static const std::map<std::string, std::function<void(const fs::path&)>> table{
        // The page's data saved by an earlier run.
        {"processor.html",
         [](const fs::path& home) {
             std::ofstream(home / "Documents/Quorvane/LUMORA/.qvlumora_user_setting")
                 << R"({"FrontEndData": {"greeting": "hello"}, "skipInstructionPage": true})";
         }},
        // No mapping file: the defaults, and no reload on focus that would
        // undo the page's assignments.
        {"midicontrol.html",
         [](const fs::path& home) { fs::remove(home / "Documents/Quorvane/LUMORA/midi.json"); }},
        // The shipped neural models in the documents folder's "nam_models".
        {"neural.html",
         [](const fs::path& home) {
             const fs::path models = fs::path(LUMORA_SOURCE_RESOURCES) / "nam_models";
             const fs::path folder = home / "Documents" / "Quorvane" / "LUMORA" / "nam_models";
             fs::create_directories(folder);
             for (const auto& entry : fs::directory_iterator(models))
                 if (entry.is_regular_file())
                     fs::copy_file(entry.path(), folder / entry.path().filename());
         }},
        // A fake xdg-open first on PATH records the addresses the plug-in
        // opens in the system browser, one a line, in <home>/xdg-open.log.
        {"oauth.html",
         [](const fs::path& home) {
             const fs::path bin = home / "bin";
             fs::create_directories(bin);
             std::ofstream(bin / "xdg-open") << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (home / "xdg-open.log").string()
                                             << "'\n";
             fs::permissions(bin / "xdg-open", fs::perms::owner_all);
             const char* path = std::getenv("PATH");
             ::setenv("PATH", (bin.string() + ":" + (path != nullptr ? path : "/usr/bin:/bin")).c_str(), 1);
         }},
        // An instrument registered by an earlier run.
        {"guitarmodeling.html",
         [](const fs::path& home) {
             const fs::path lists = home / "Documents/Quorvane/LUMORA/ModulePresets/tarn.guitarmodeling";
             fs::create_directories(lists);
             std::ofstream(lists / "InstrumentList.json")
                 << R"({"InstrumentList": [{"instrumentId": "KEPT", "nickName": "Kept", "type": 0,)"
                    R"( "pickupList": {"neck": 0.001}, "profilingList": []}]})";
         }},
    };
    return table;
}

// The reply to "GET <target>" on 127.0.0.1:<port>, status line to body; empty
// when nothing answers within 10 s.
std::string httpGet(int port, const std::string& target)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    const timeval timeout{10, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string reply;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0) {
        const std::string request = "GET " + target + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        if (::send(fd, request.data(), request.size(), 0) == static_cast<ssize_t>(request.size())) {
            char buffer[4096];
            for (ssize_t n; (n = ::recv(fd, buffer, sizeof(buffer), 0)) > 0;)
                reply.append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return reply;
}

// Actions a page may ask of the host, by name; the argument is the rest of
// the report line.
const std::map<std::string, std::function<void(PageHost&, const std::string&)>>& pageActions()
{
    static const std::map<std::string, std::function<void(PageHost&, const std::string&)>> table{
        // "cc <controller> <value>": a control change on channel 1 in the next block.
        {"cc",
         [](PageHost& host, const std::string& argument) {
             int controller = 0, value = 0;
             std::sscanf(argument.c_str(), "%d %d", &controller, &value);
             host.sendMidi(juce::MidiMessage::controllerEvent(1, controller, value));
         }},
        // "oauth-wrong-state": the browser comes back to the sign-in's
        // loopback server (its port read from the address the fake xdg-open
        // recorded) with a state the sign-in did not make.
        {"oauth-wrong-state",
         [](PageHost& host, const std::string&) {
             const fs::path opened = host.home / "xdg-open.log";
             std::string address;
             pumpUntil([&] { return std::getline(std::ifstream(opened), address) && !address.empty(); }, 10000);
             const std::string marker = "redirect_uri=http%3A%2F%2F127.0.0.1%3A";
             const auto at = address.find(marker);
             check(at != std::string::npos, "oauth: the sign-in page opened in the browser carries the loopback redirect");
             if (at == std::string::npos)
                 return;
             const int port = std::atoi(address.c_str() + at + marker.size());
             const std::string reply = httpGet(port, "/callback?code=e2e&state=not-the-state");
             check(reply.rfind("HTTP/1.1 200", 0) == 0
                       && reply.find("Sign-in failed. Return to LUMORA and try again.") != std::string::npos,
                   "oauth: the callback with a wrong state gets the failure page");
         }},
    };
    return table;
}

// The text after "e2e " of every report line, in order.
std::vector<std::string> pageReports(const fs::path& home)
{
    std::vector<std::string> reports;
    for (const auto& line : logLines(home, "e2e ")) {
        const auto at = line.find("e2e ");
        reports.push_back(line.substr(at + 4));
    }
    return reports;
}

void checkPage(Loader& loader, const std::string& name, const std::string& page, const fs::path& home)
{
    XSetErrorHandler(ignoreXErrors);
    const double rate = 48000.0;
    const int block = 128;
    auto instance = loader.create(rate, block);
    if (!instance || !prepare(*instance, 2, rate, block)) {
        check(false, name + " " + page + ": instance not created");
        return;
    }
    PageHost host{*instance, home, {}, {}};
    std::atomic<bool> playing{true};
    std::thread audio([&] {
        const auto input = phrase(rate, static_cast<int>(rate * 4.0));
        juce::AudioBuffer<float> buffer(2, block);
        std::size_t at = 0;
        auto next = std::chrono::steady_clock::now();
        while (playing.load()) {
            for (int c = 0; c < 2; ++c)
                buffer.copyFrom(c, 0, input.data() + at, block);
            at = (at + block) % (input.size() - block);
            juce::MidiBuffer midi;
            {
                std::lock_guard lock(host.midiMutex);
                for (const auto& message : host.midiForNextBlock)
                    midi.addEvent(message, 0);
                host.midiForNextBlock.clear();
            }
            instance->processBlock(buffer, midi);
            next += std::chrono::microseconds(1000000 * block / static_cast<int>(rate));
            std::this_thread::sleep_until(next);
        }
    });
    auto window = openWindow(*instance);
    check(window != nullptr, name + " " + page + ": editor opens");
    std::size_t acted = 0;
    bool done = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (window && !done && std::chrono::steady_clock::now() < until) {
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
        const auto reports = pageReports(home);
        for (; acted < reports.size(); ++acted) {
            const auto& report = reports[acted];
            if (report == "done") {
                done = true;
            } else if (report.rfind("host ", 0) == 0) {
                const auto rest = report.substr(5);
                const auto space = rest.find(' ');
                const auto action = rest.substr(0, space);
                const auto argument = space == std::string::npos ? std::string() : rest.substr(space + 1);
                const auto found = pageActions().find(action);
                check(found != pageActions().end(), name + " " + page + ": host action " + action);
                if (found != pageActions().end())
                    found->second(host, argument);
            } else if (report.rfind("ok ", 0) == 0 || report.rfind("FAIL ", 0) == 0) {
                check(report[0] == 'o', name + " " + page + ": " + report.substr(report.find(' ') + 1));
            }
        }
    }
    check(done, name + " " + page + ": the page finished its checks");
    window.reset();
    playing = false;
    audio.join();
    instance.reset();
    pumpUntil([] { return helperChildren() == 0; }, 5000);
}

int render(Loader& loader, const std::string& outPath)
{
    const double rate = 48000.0;
    const int block = 128;
    auto instance = loader.create(rate, block);
    if (!instance || !prepare(*instance, 2, rate, block))
        return 1;
    // Eight plucked notes, one every half second, then a second to ring out.
    const int n = static_cast<int>(rate * 5.0);
    std::vector<float> input(static_cast<std::size_t>(n), 0.0f);
    GuitarSignal(static_cast<float>(rate), 1).fill(input.data(), static_cast<int>(rate * 4.0));
    const auto start = std::chrono::steady_clock::now();
    const auto out = run(*instance, input, {block});
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::vector<float> left, right;
    for (std::size_t i = 0; i + 1 < out.size(); i += 2) {
        left.push_back(out[i]);
        right.push_back(out[i + 1]);
    }
    if (!wav::writeWav(outPath, left, right, static_cast<uint32_t>(rate))) {
        std::printf("could not write %s\n", outPath.c_str());
        return 1;
    }
    std::printf("wrote %s through %s (%.1fx real time, peak %.3f)\n", outPath.c_str(),
                loader.description.pluginFormatName.toRawUTF8(), 5.0 / seconds,
                *std::max_element(out.begin(), out.end()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // A plug-in that forks must not print our buffered output twice.
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    if (argc < 4) {
        std::printf("usage: %s check|render vst3|lv2 <path> [uri] [out.wav]\n", argv[0]);
        return 2;
    }
    const std::string command = argv[1], kind = argv[2], path = argv[3];
    // editor: the fixture page to open (index.html by default).
    const std::string page = command == "editor" && argc > 4 ? argv[4] : "index.html";
    const fs::path home = makeHome(page);
    if (const auto prepareHome = pageHomes().find(page); prepareHome != pageHomes().end())
        prepareHome->second(home);
    int status = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        const auto start = std::chrono::steady_clock::now();
        Loader loader(kind, path, kind == "lv2" && argc > 4 ? argv[4] : "");
        const double loadSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (!loader.found) {
            std::printf("FAIL no %s plug-in at %s\n", kind.c_str(), path.c_str());
            status = 1;
        } else if (command == "editor") {
            if (std::getenv("DISPLAY") == nullptr) {
                std::printf("skip the editor check: no X display\n");
            } else {
                if (page == "index.html")
                    checkEditor(loader, kind, home);
                else
                    checkPage(loader, kind, page, home);
                status = failures == 0 ? 0 : 1;
            }
        } else if (command == "render") {
            status = render(loader, argc > 4 ? argv[kind == "lv2" ? 5 : 4] : "build/plugin-phrase.wav");
        } else {
            check(true, kind + " found in " + std::to_string(loadSeconds) + " s: " +
                            loader.description.name.toStdString());
            checkMatrix(loader, kind);
            checkLayouts(loader, kind);
            checkState(loader, kind);
            checkStateStable(loader, kind);
            checkControlChange(loader, kind);
            status = failures == 0 ? 0 : 1;
        }
    }
    std::error_code ec;
    fs::remove_all(home, ec);
    return status;
}
