// Times one installed LV2 plug-in the way the effect table times a key: a
// tone in 128-sample blocks at 48 kHz (by default), copied into every
// audio input, run, and the outputs scanned, with the CPU time of the timed
// blocks only. Prints one line: "rtf=<real-time factor> in=<inputs>
// out=<outputs>". The peers are other projects' plug-ins, run as any host
// runs them; scripts/bench --peers sets them beside the keys.
//   usage: lumora_peer_bench URI [seconds=4] [block=128] [rate=48000]
#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>
#include <lv2/worker/worker.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Acts as a minimal LV2 host for a single plug-in. It finds the plug-in by URI, offers it URI
// mapping, block-size options and a worker, and connects a buffer to its audio, control and atom
// ports. A tone made in advance then runs through it, first untimed and then against the CPU
// clock. The URI table and the instance pointers are globals because the C callbacks reach them
// without a handle.
std::vector<std::string> uris;

// A URID is the table index plus one, since LV2 reserves 0 for "no URID". Entries are never
// removed or reordered, so a number keeps its meaning for the whole run. A repeated URI gets its
// first number back.
LV2_URID mapUri(LV2_URID_Map_Handle, const char* uri)
{
    for (size_t i = 0; i < uris.size(); ++i)
        if (uris[i] == uri)
            return static_cast<LV2_URID>(i + 1);
    uris.emplace_back(uri);
    return static_cast<LV2_URID>(uris.size());
}

const char* unmapUri(LV2_URID_Unmap_Handle, LV2_URID urid)
{
    // Zero and numbers not handed out yet give null.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

// Work a plug-in schedules runs at once, on the audio thread: a benchmark
// has no other thread to give it, and the peers schedule work only when
// loading files.
LilvInstance* running = nullptr;
// Stays null until instantiation is over, and afterwards too if the plug-in has no worker
// interface.
const LV2_Worker_Interface* worker = nullptr;

// Hands the result of a job straight back to the plug-in, while its work call is still on the
// stack.
LV2_Worker_Status respond(LV2_Worker_Respond_Handle, uint32_t size, const void* data)
{
    if (worker != nullptr && worker->work_response != nullptr)
        worker->work_response(lilv_instance_get_handle(running), size, data);
    return LV2_WORKER_SUCCESS;
}

// The job finishes before this returns, so data needs no copy. Without a worker interface the
// request is refused with an error.
LV2_Worker_Status schedule(LV2_Worker_Schedule_Handle, uint32_t size, const void* data)
{
    if (worker == nullptr)
        return LV2_WORKER_ERR_UNKNOWN;
    return worker->work(lilv_instance_get_handle(running), respond, nullptr, size, data);
}

// Process CPU time counts every thread of this process and leaves out time spent waiting or
// preempted.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s URI [seconds] [block] [rate]\n", argv[0]);
        return 2;
    }
    const double seconds = argc > 2 ? std::atof(argv[2]) : 4.0;
    const int block = argc > 3 ? std::atoi(argv[3]) : 128;
    const double rate = argc > 4 ? std::atof(argv[4]) : 48000.0;
    // atof and atoi turn text that is not a number into 0, which this test also rejects. Bad usage
    // exits with 2, a plug-in that cannot be found or instantiated with 1.
    if (seconds <= 0.0 || block < 1 || rate < 8000.0) {
        std::fprintf(stderr, "%s: bad seconds, block or rate\n", argv[0]);
        return 2;
    }

    LilvWorld* world = lilv_world_new();
    lilv_world_load_all(world);
    LilvNode* uri = lilv_new_uri(world, argv[1]);
    const LilvPlugin* plugin = lilv_plugins_get_by_uri(lilv_world_get_all_plugins(world), uri);
    if (plugin == nullptr) {
        std::fprintf(stderr, "not installed: %s\n", argv[1]);
        return 1;
    }

    LV2_URID_Map map{nullptr, mapUri};
    LV2_URID_Unmap unmap{nullptr, unmapUri};
    // The options below hold pointers to these locals, so they must live as long as the instance.
    // The announced maximum is eight blocks (1024 for 128), although each run call passes exactly
    // one.
    int32_t minBlock = 1, maxBlock = block * 8, nominalBlock = block;
    float sampleRate = static_cast<float>(rate);
    const LV2_URID intType = mapUri(nullptr, LV2_ATOM__Int);
    LV2_Options_Option options[] = {
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__minBlockLength), sizeof(int32_t), intType, &minBlock},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__maxBlockLength), sizeof(int32_t), intType, &maxBlock},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, LV2_BUF_SIZE__nominalBlockLength), sizeof(int32_t), intType,
         &nominalBlock},
        {LV2_OPTIONS_INSTANCE, 0, mapUri(nullptr, "http://lv2plug.in/ns/ext/parameters#sampleRate"), sizeof(float),
         mapUri(nullptr, LV2_ATOM__Float), &sampleRate},
        {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
    LV2_Worker_Schedule scheduler{nullptr, schedule};
    // The bounded block length feature carries no data; it promises that run never gets more than
    // the maximum given in the options.
    LV2_Feature mapFeature{LV2_URID__map, &map}, unmapFeature{LV2_URID__unmap, &unmap},
        optionsFeature{LV2_OPTIONS__options, options}, boundedFeature{LV2_BUF_SIZE__boundedBlockLength, nullptr},
        workerFeature{LV2_WORKER__schedule, &scheduler};
    // LV2 finds the end of this array by its null pointer, just as the options end with an
    // all-zero entry.
    const LV2_Feature* features[] = {&mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, &workerFeature,
                                     nullptr};
    LilvInstance* instance = lilv_plugin_instantiate(plugin, rate, features);
    if (instance == nullptr) {
        std::fprintf(stderr, "cannot instantiate: %s\n", argv[1]);
        return 1;
    }
    running = instance;
    worker = static_cast<const LV2_Worker_Interface*>(lilv_instance_get_extension_data(instance, LV2_WORKER__interface));

    // Every control at its default; audio ports get blocks; atom ports an
    // empty sequence each block.
    LilvNode* audioClass = lilv_new_uri(world, LV2_CORE__AudioPort);
    LilvNode* controlClass = lilv_new_uri(world, LV2_CORE__ControlPort);
    LilvNode* inputClass = lilv_new_uri(world, LV2_CORE__InputPort);
    LilvNode* atomClass = lilv_new_uri(world, LV2_ATOM__AtomPort);
    const uint32_t ports = lilv_plugin_get_num_ports(plugin);
    // The plug-in keeps pointers into controls, so the vector must not be resized once ports are
    // connected.
    std::vector<float> controls(ports), mins(ports), maxs(ports);
    lilv_plugin_get_port_ranges_float(plugin, mins.data(), maxs.data(), controls.data());
    // These also record the kind of each port: a non-empty entry in audio or atoms marks port i as
    // that kind in the run loop.
    std::vector<std::vector<float>> audio(ports);
    // 64-bit elements give the 8-byte alignment that atoms require.
    std::vector<std::vector<uint64_t>> atoms(ports);
    std::vector<bool> isInput(ports);
    int inputs = 0, outputs = 0;
    constexpr size_t kAtomBytes = 8192;
    for (uint32_t i = 0; i < ports; ++i) {
        const LilvPort* port = lilv_plugin_get_port_by_index(plugin, i);
        isInput[i] = lilv_port_is_a(plugin, port, inputClass);
        if (lilv_port_is_a(plugin, port, audioClass)) {
            audio[i].assign(static_cast<size_t>(block), 0.0f);
            lilv_instance_connect_port(instance, i, audio[i].data());
            ++(isInput[i] ? inputs : outputs);
        } else if (lilv_port_is_a(plugin, port, controlClass)) {
            // lilv reports NaN for a port that declares no default.
            if (std::isnan(controls[i]))
                controls[i] = 0.0f;
            lilv_instance_connect_port(instance, i, &controls[i]);
        } else if (lilv_port_is_a(plugin, port, atomClass)) {
            atoms[i].assign(kAtomBytes / sizeof(uint64_t), 0);
            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atoms[i].data());
            // The type is written once here; the size is set again before each run.
            sequence->atom.type = mapUri(nullptr, LV2_ATOM__Sequence);
            lilv_instance_connect_port(instance, i, sequence);
        } else {
            lilv_instance_connect_port(instance, i, nullptr);
        }
    }

    // A 110 Hz tone at 0.3 that falls to half over 220 periods and starts
    // again, made before the clock starts.
    const long warmUp = 50;
    // With the defaults this is 4 * 48000 / 128 = 1500 blocks, and the signal holds 1550 with the
    // warm-up.
    const long blocks = static_cast<long>(seconds * rate / block);
    std::vector<float> signal(static_cast<size_t>((blocks + warmUp) * block));
    double phase = 0.0;
    for (float& v : signal) {
        // The fmod climbs to about 1382 before it wraps, and exp(-1382 / 2000) is about 0.5; at
        // 110 Hz that takes two seconds.
        v = 0.3f * static_cast<float>(std::sin(phase)) * static_cast<float>(std::exp(-std::fmod(phase, 6.28 * 220) / 2000.0));
        phase += 2.0 * M_PI * 110.0 / rate;
    }

    lilv_instance_activate(instance);
    double start = 0.0;
    float peak = 0.0f;
    // Negative blocks are the warm-up; the clock is read as block 0 begins. Adding warmUp back
    // makes the signal offset start at 0.
    for (long b = -warmUp; b < blocks; ++b) {
        if (b == 0)
            start = cpuSeconds();
        const float* source = signal.data() + (b + warmUp) * block;
        for (uint32_t i = 0; i < ports; ++i) {
            if (!audio[i].empty() && isInput[i])
                std::memcpy(audio[i].data(), source, sizeof(float) * static_cast<size_t>(block));
            if (!atoms[i].empty()) {
                auto* sequence = reinterpret_cast<LV2_Atom_Sequence*>(atoms[i].data());
                // An input's size covers only the sequence body header, which means no events. An
                // output's size tells the plug-in how much room it has, 8192 - 8 = 8184 bytes, and
                // must be restored each time because the plug-in overwrites it with what it wrote.
                sequence->atom.size = isInput[i] ? sizeof(LV2_Atom_Sequence_Body) : kAtomBytes - sizeof(LV2_Atom);
            }
        }
        lilv_instance_run(instance, static_cast<uint32_t>(block));
        // The peak includes the warm-up blocks; a printed 0.000 shows that the plug-in gave no
        // audible output.
        for (uint32_t i = 0; i < ports; ++i)
            if (!audio[i].empty() && !isInput[i])
                for (float v : audio[i])
                    peak = std::fmax(peak, std::fabs(v));
    }
    const double cpu = cpuSeconds() - start;
    // Uses the whole blocks really run, not the seconds asked for: 1500 blocks are 4.0 s, and 0.02
    // s of CPU for them prints rtf=200.0.
    const double audioSeconds = static_cast<double>(blocks) * block / rate;
    std::printf("rtf=%.1f in=%d out=%d peak=%.3f\n", audioSeconds / cpu, inputs, outputs, peak);
    // Tear-down goes from the inside out: the instance first, then the nodes, and last the world
    // they were made from.
    lilv_instance_deactivate(instance);
    lilv_instance_free(instance);
    for (LilvNode* node : {uri, audioClass, controlClass, inputClass, atomClass})
        lilv_node_free(node);
    lilv_world_free(world);
    return 0;
}
