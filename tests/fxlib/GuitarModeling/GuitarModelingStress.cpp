// The guitar-modelling effects played on one thread while a control thread
// cycles their target, pickup, state, EQ and loaded responses and a third
// polls their realtime items and responses, as the page and its monitor do:
// the audio thread never allocates, its output stays finite, and under
// ThreadSanitizer no access races. The guitar-modelling lists are changed
// by one thread, as the page's commands do, while another reloads them and
// reads the temporary preset, as window focus and the host do.
#include "core/QvModel/GuitarModelingMgr.h"

#include "GuitarModeling/GuitarTargetTables.h"
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "platform/ScopedFlushToZero.h"
#include "support/AllocationCounter.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <json/json.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

class GuitarModelingStress : public ::testing::TestWithParam<const char*> {};

TEST_P(GuitarModelingStress, ControlChangesWhileAudioRunsNeverRaceNorAllocate)
{
    DravikLib::initFactories();
    constexpr float kRate = 48000.0f;
    constexpr int kMaxBlock = 256;
    DravikLib::MultiChannelFx fx(GetParam());
    fx.setChannels(2);
    fx.prepare(kRate, kMaxBlock);
    fx.powerOn(true);

    std::atomic<bool> done{false};
    std::atomic<long> blocks{0};
    std::atomic<size_t> audioAllocations{0};
    std::atomic<bool> finite{true};

    std::thread audio([&] {
        platform::ScopedFlushToZero ftz;
        GuitarSignal left(kRate, 1), right(kRate, 7);
        std::vector<float> in[2], out[2];
        for (int c = 0; c < 2; ++c) {
            in[c].assign(kMaxBlock, 0.0f);
            out[c].assign(kMaxBlock, 0.0f);
        }
        // Block lengths that change on every call, up to the maximum.
        const int lengths[] = {128, 1, 256, 37, 64, 255, 2, 128};
        AllocationScope scope;
        for (long b = 0; !done.load(std::memory_order_acquire); ++b) {
            const int n = lengths[b % 8];
            left.fill(in[0].data(), n);
            right.fill(in[1].data(), n);
            float* ins[2] = {in[0].data(), in[1].data()};
            float* outs[2] = {out[0].data(), out[1].data()};
            fx.process(DravikLib::IFxCommon::ProcessParam{2, n, ins, outs, nullptr});
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < n; ++i)
                    if (!std::isfinite(out[c][static_cast<size_t>(i)]))
                        finite.store(false);
            blocks.fetch_add(1, std::memory_order_relaxed);
        }
        audioAllocations.store(scope.count());
    });

    std::thread monitor([&] {
        std::vector<float> response(2048);
        while (!done.load(std::memory_order_acquire)) {
            for (int id = 0; id < 7; ++id) {
                float v = 0.0f;
                fx.getRealtimeData(id, &v, sizeof v);
            }
            for (int id = 0; id < 3; ++id)
                fx.getBinaryData(id, response.data(), 8192);
            (void)fx.getParameterText(0);
            std::this_thread::yield();
        }
    });

    // The control side: targets across every kind, pickups, states through
    // Play, responses loaded for each pickup, the user EQ and a reset.
    const float targets[] = {0.0f, 0.024f, 0.022f, 0.013f, 0.025f, 0.023f};
    const float states[] = {1.0f, 0.25f, 1.0f, 0.5f, 0.0f, 1.0f, 0.75f};
    const int rounds = 24;
    for (int k = 0; k < rounds; ++k) {
        std::vector<float> response(defaultFreqResponse(3 + (k * 7) % 72), defaultFreqResponse(3 + (k * 7) % 72) + 2048);
        EXPECT_TRUE(fx.setBinaryData(k % 3, response.data(), 8192));
        fx.setParameter(1, targets[k % 6]);
        fx.setParameter(2, static_cast<float>(k % 3));
        fx.setParameter(0, states[k % 7]);
        fx.setParameter(3 + k % 5, static_cast<float>(k % 4) / 3.0f);
        fx.setParameter(8, 0.5f + 0.5f * static_cast<float>(k % 2));
        fx.setParameter(14 - k % 3, 0.002f * static_cast<float>(k % 2));
        if (k % 8 == 7)
            fx.reset();
        // Let the audio run a few blocks on each setting.
        const long seen = blocks.load();
        while (blocks.load() < seen + 8)
            std::this_thread::yield();
    }
    done.store(true, std::memory_order_release);
    audio.join();
    monitor.join();
    EXPECT_GT(blocks.load(), rounds * 8);
    EXPECT_TRUE(finite.load());
    EXPECT_EQ(audioAllocations.load(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Keys, GuitarModelingStress, ::testing::Values("GuitarModeling", "GuitarModelingSimple"));

TEST(GuitarModelingListsStress, ChangesAndReloadsFromTwoThreadsKeepEveryChangeOnDisk)
{
    namespace fs = std::filesystem;
    const fs::path folder = fs::temp_directory_path() / ("gm-lists-stress-" + std::to_string(::getpid()));
    fs::remove_all(folder);
    GuitarModelingMgr manager;
    manager.setFolder(folder);
    std::atomic<bool> done{false};

    // Window focus after an outside touch of a file, and the host saving and
    // restoring the temporary preset.
    std::thread focus([&] {
        Json::Value params(Json::arrayValue);
        params.append(0.5);
        for (long k = 0; !done.load(std::memory_order_acquire); ++k) {
            std::error_code ec;
            const fs::path touched = folder / (k % 2 == 0 ? "InstrumentList.json" : "ProfilingList.json");
            const auto time = fs::last_write_time(touched, ec);
            if (!ec)
                fs::last_write_time(touched, time + std::chrono::seconds(1), ec);
            manager.reloadChangedLists();
            manager.InitTempPresetInfo(params);
            (void)manager.tempPresetInfo();
            (void)manager.currentPresetId();
            (void)manager.GetPresetList();
        }
    });

    const int rounds = 60;
    for (int k = 0; k < rounds; ++k) {
        const std::string id = "guitar-" + std::string(1, static_cast<char>('a' + k % 7));
        const std::string preset = "preset-" + std::string(1, static_cast<char>('a' + k % 5));
        {
            auto guard = manager.lock();
            if (manager.instruments().indexOf("instrumentId", id) < 0) {
                Json::Value instrument;
                instrument["instrumentId"] = id;
                instrument["profilingList"] = Json::Value(Json::arrayValue);
                manager.instruments().PushBack(new Json::Value(instrument));
                EXPECT_TRUE(manager.instruments().updateListToFileSystem());
                Json::Value profiling;
                profiling["instrumentId"] = id;
                manager.profiling().PushBack(new Json::Value(profiling));
                EXPECT_TRUE(manager.profiling().updateListToFileSystem());
            }
        }
        Json::Value value(Json::arrayValue);
        value.append(k);
        EXPECT_TRUE(manager.AddProfilingData(id, k % 6, value));
        Json::Value out;
        manager.GetProfilingData(id, k % 6, out);
        if (k % 3 == 0) {
            EXPECT_TRUE(manager.DeleteProfilingData(id, (k + 1) % 6));
        }
        manager.SetTempPresetInfo(preset, id, k % 6, value);
        manager.setCurrentPresetId(preset);
        (void)manager.GetInstrumentList();
        if (k % 10 == 9) {
            auto guard = manager.lock();
            manager.instruments().Remove(0);
            EXPECT_TRUE(manager.instruments().updateListToFileSystem());
        }
    }
    done.store(true, std::memory_order_release);
    focus.join();

    GuitarModelingMgr reread;
    reread.setFolder(folder);
    reread.loadFromFileSystem();
    const auto text = [](GuitarModelingFileSystem& list) {
        return Json::writeString(Json::StreamWriterBuilder(), list.serializedToJson());
    };
    EXPECT_EQ(text(reread.instruments()), text(manager.instruments()));
    EXPECT_EQ(text(reread.profiling()), text(manager.profiling()));
    fs::remove_all(folder);
}

} // namespace
