// The golden table: what every registered effect does, written down once so a
// change that should not be heard can be checked against it. For every key
// it holds a hash of the stereo test phrase rendered at default settings and
// at three fixed parameter sets, at 48 and 96 kHz (one line per set and
// rate), and one line per parameter with its type, default and texts at five
// values. A key's lines sit together and stay in the same order, so a diff of
// the file shows which keys and which sets changed.
//
// Usage:
//   fxlib_golden --check FILE [--shard I/N]   compare the build with FILE
//   fxlib_golden --print [--shard I/N] [KEY ...]
//   fxlib_golden --write FILE [--jobs N] [KEY ...]
// --write rewrites the lines of the keys named (every key when none is) and
// keeps the others; it runs N shards of itself in parallel (default 4).
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"
#include "support/KeyRender.h"
#include "support/SampleHash.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

namespace {

using keyrender::Stereo;

constexpr float kRates[] = {48000.0f, 96000.0f};
constexpr float kPhraseSeconds = 0.5f;

// Effects whose output is random by design: their generator is seeded from
// the system's random device, so only their parameters are compared.
bool randomByDesign(const std::string& key)
{
    return key == "WhiteNoiseGenerator";
}

// Parameters whose moves draw from such a generator (the spring reverb's
// chirp fires a random burst when its knob moves): the sets leave them at
// their defaults.
bool movesDrawRandomly(const std::string& key, int index)
{
    return key == "SpringReverbHD" && index == 2;
}

// Block lengths that vary, so that effects meet short and odd blocks.
const keyrender::Pattern kBlocks = {128, 7, 333, 64, 1, 512, 96, 4096, 33};

Stereo phrase(float rate)
{
    const int n = static_cast<int>(rate * kPhraseSeconds);
    Stereo s{std::vector<float>(static_cast<size_t>(n)), std::vector<float>(static_cast<size_t>(n))};
    GuitarSignal(rate, 1).fill(s.left.data(), n);
    GuitarSignal(rate, 7).fill(s.right.data(), n);
    return s;
}

// A parameter's value at position u (0..1) of what it can take: a point of
// the range of a continuous parameter, an entry of a discrete one's list.
float valueAt(const DravikLib::IFxCommon::TypeAndValueList& kind, double u)
{
    const auto& list = kind.second;
    if (kind.first == 1 && !list.empty()) {
        const auto last = static_cast<double>(list.size() - 1);
        return list[static_cast<size_t>(std::lround(u * last))];
    }
    const float lo = list.size() >= 2 ? list[0] : 0.0f;
    const float hi = list.size() >= 2 ? list[1] : 1.0f;
    return static_cast<float>(lo + u * (static_cast<double>(hi) - lo));
}

// The fixed parameter sets: where in its range each parameter sits.
struct ParameterSet {
    const char* name;
    double (*position)(int index);
};
const ParameterSet kSets[] = {
    {"default", nullptr},
    {"low", [](int) { return 0.2; }},
    {"high", [](int) { return 0.8; }},
    {"mixed", [](int index) { return std::fmod(0.37 + 0.618033988749895 * (index + 1), 1.0); }},
};

std::string narrow(const std::wstring& w)
{
    std::string s;
    for (wchar_t c : w) {
        if (c >= 32 && c < 127 && c != '\\') {
            s += static_cast<char>(c);
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(c));
            s += buf;
        }
    }
    return s;
}

std::string number(float v)
{
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
    return buf;
}

std::vector<std::string> keyLines(const std::string& key)
{
    std::vector<std::string> lines;
    DravikLib::MultiChannelFx probe(key);
    probe.setChannels(2);
    probe.prepare(kRates[0], DravikLib::kDefaultMaxBlockSize);
    const int count = probe.getNumParameters();
    std::vector<DravikLib::IFxCommon::TypeAndValueList> kinds;
    for (int i = 0; i < count; ++i)
        kinds.push_back(probe.getParameterTypeAndValueList(i));

    for (const ParameterSet& set : kSets) {
        for (float rate : kRates) {
            std::string hash = "random";
            if (!randomByDesign(key)) {
                keyrender::Setup setup;
                if (set.position != nullptr)
                    setup = [&](DravikLib::MultiChannelFx& fx) {
                        for (int i = 0; i < count; ++i)
                            if (!movesDrawRandomly(key, i))
                                fx.setParameter(i, valueAt(kinds[static_cast<size_t>(i)], set.position(i)));
                    };
                const Stereo out = keyrender::render(key, rate, phrase(rate), kBlocks, setup);
                char buf[32];
                std::snprintf(buf, sizeof buf, "%016" PRIx64, sampleHash(out.right, sampleHash(out.left)));
                hash = buf;
            }
            lines.push_back(key + "\tout\t" + set.name + "\t" + std::to_string(static_cast<int>(rate)) + "\t" + hash);
        }
    }

    for (int i = 0; i < count; ++i) {
        const auto& kind = kinds[static_cast<size_t>(i)];
        std::string line = key + "\tparam\t" + std::to_string(i) + "\t" + narrow(probe.getParameterName(i)) +
                           "\ttype " + std::to_string(kind.first) + " of " + std::to_string(kind.second.size()) +
                           "\tdefault " + number(probe.getParameter(i)) + " \"" + narrow(probe.getParameterText(i)) +
                           "\"";
        // The text of each value, then the stored value and text once set.
        for (double u : {0.0, 0.25, 0.5, 0.75, 1.0}) {
            const float v = valueAt(kind, u);
            const std::string of = narrow(probe.getParameterText(i, v));
            probe.setParameter(i, v);
            line += "\t" + number(v) + " \"" + of + "\" " + number(probe.getParameter(i)) + " \"" +
                    narrow(probe.getParameterText(i)) + "\"";
        }
        lines.push_back(line);
    }
    return lines;
}

struct Options {
    std::string mode, file;
    int shard = 0, shards = 1, jobs = 4;
    std::vector<std::string> keys;
};

std::vector<std::string> keysOf(const Options& options)
{
    std::vector<std::string> all = options.keys.empty() ? DravikLib::GetFxIds() : options.keys;
    std::vector<std::string> mine;
    for (size_t k = 0; k < all.size(); ++k)
        if (static_cast<int>(k % static_cast<size_t>(options.shards)) == options.shard)
            mine.push_back(all[k]);
    return mine;
}

// The file's lines grouped by key, in the file's order.
std::map<std::string, std::vector<std::string>> readTable(const std::string& file)
{
    std::map<std::string, std::vector<std::string>> table;
    std::ifstream in(file);
    std::string line;
    while (std::getline(in, line))
        if (!line.empty() && line[0] != '#')
            table[line.substr(0, line.find('\t'))].push_back(line);
    return table;
}

int check(const Options& options)
{
    const auto table = readTable(options.file);
    if (table.empty()) {
        std::fprintf(stderr, "no golden table at %s\n", options.file.c_str());
        return 1;
    }
    int differing = 0;
    for (const std::string& key : keysOf(options)) {
        const auto found = table.find(key);
        const std::vector<std::string> actual = keyLines(key);
        const std::vector<std::string> expected = found == table.end() ? std::vector<std::string>{} : found->second;
        if (actual == expected)
            continue;
        ++differing;
        std::printf("%s differs from the golden table:\n", key.c_str());
        for (size_t i = 0; i < std::max(actual.size(), expected.size()); ++i) {
            const std::string a = i < actual.size() ? actual[i] : "(none)";
            const std::string e = i < expected.size() ? expected[i] : "(none)";
            if (a != e)
                std::printf("  expected %s\n  actual   %s\n", e.c_str(), a.c_str());
        }
    }
    // Keys the table holds that the registry lost (checked once, by shard 0).
    if (options.shard == 0 && options.keys.empty()) {
        const auto registered = DravikLib::GetFxIds();
        const std::set<std::string> known(registered.begin(), registered.end());
        for (const auto& [key, lines] : table)
            if (!known.count(key)) {
                ++differing;
                std::printf("%s is in the golden table but not registered\n", key.c_str());
            }
    }
    if (differing > 0)
        std::printf("%d keys differ; after a deliberate change, rewrite their lines with "
                    "fxlib_golden --write %s KEY ...\n",
                    differing, options.file.c_str());
    return differing == 0 ? 0 : 1;
}

std::string self()
{
    char path[4096];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return "/proc/self/exe";
    path[length] = '\0';
    return path;
}

int write(const Options& options)
{
    auto table = readTable(options.file);
    const std::vector<std::string> keys = options.keys.empty() ? DravikLib::GetFxIds() : options.keys;
    const std::string program = self();
    std::string named;
    for (const std::string& key : options.keys)
        named += " '" + key + "'";
    std::vector<std::string> parts(static_cast<size_t>(options.jobs));
    std::vector<std::thread> runs;
    std::atomic<bool> failed = false;
    for (int j = 0; j < options.jobs; ++j) {
        parts[static_cast<size_t>(j)] = options.file + ".part" + std::to_string(j);
        runs.emplace_back([&, j] {
            const std::string command = "'" + program + "' --print --shard " + std::to_string(j) + "/" +
                                        std::to_string(options.jobs) + named + " > '" +
                                        parts[static_cast<size_t>(j)] + "'";
            if (std::system(command.c_str()) != 0)
                failed = true;
        });
    }
    for (std::thread& run : runs)
        run.join();
    if (options.keys.empty())
        table.clear();
    for (const std::string& key : keys)
        table.erase(key);
    for (const std::string& part : parts) {
        for (auto& [key, lines] : readTable(part))
            table[key] = lines;
        std::remove(part.c_str());
    }
    if (failed) {
        std::fprintf(stderr, "a shard failed; %s left as it was\n", options.file.c_str());
        return 1;
    }
    std::ofstream out(options.file);
    out << "# What every registered effect does: a hash of the stereo test phrase at each\n"
           "# parameter set and rate, and each parameter's type, default and texts at five\n"
           "# values. Written by fxlib_golden --write (tests/fxlib/golden/GoldenTable.cpp).\n";
    for (const auto& [key, lines] : table)
        for (const std::string& line : lines)
            out << line << '\n';
    std::printf("wrote %zu keys to %s\n", table.size(), options.file.c_str());
    return 0;
}

bool parse(int argc, char** argv, Options& options)
{
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if ((arg == "--check" || arg == "--write") && hasValue) {
            options.mode = arg;
            options.file = argv[++i];
        } else if (arg == "--print") {
            options.mode = arg;
        } else if (arg == "--shard" && hasValue) {
            if (std::sscanf(argv[++i], "%d/%d", &options.shard, &options.shards) != 2 || options.shards < 1 ||
                options.shard < 0 || options.shard >= options.shards)
                return false;
        } else if (arg == "--jobs" && hasValue) {
            options.jobs = std::max(1, std::atoi(argv[++i]));
        } else if (!arg.empty() && arg[0] != '-') {
            options.keys.push_back(arg);
        } else {
            return false;
        }
    }
    return !options.mode.empty();
}

} // namespace

int main(int argc, char** argv)
{
    Options options;
    if (!parse(argc, argv, options)) {
        std::fprintf(stderr, "usage: fxlib_golden --check FILE [--shard I/N] | --print [--shard I/N] [KEY ...] | "
                             "--write FILE [--jobs N] [KEY ...]\n");
        return 2;
    }
    platform::ScopedFlushToZero ftz;
    DravikLib::initFactories();
    const auto registered = DravikLib::GetFxIds();
    for (const std::string& key : options.keys)
        if (std::find(registered.begin(), registered.end(), key) == registered.end()) {
            std::fprintf(stderr, "%s is not a registered key\n", key.c_str());
            return 2;
        }
    if (options.mode == "--check")
        return check(options);
    if (options.mode == "--write")
        return write(options);
    for (const std::string& key : keysOf(options))
        for (const std::string& line : keyLines(key))
            std::printf("%s\n", line.c_str());
    return 0;
}
