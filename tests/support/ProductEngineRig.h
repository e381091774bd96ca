#pragma once

// The whole product engine as the plug-in runs it, for tools, benchmarks
// and tests: the top chain around the product's live signal path, set to a
// rate and block size, loading preset files, run on stereo sample arrays.
// The amp catalogue is the source tree's factory presets (installed once,
// before the first engine). Header-only: include it from targets that link
// AudioSDKImpl and define LUMORA_SOURCE_DIR.
#include "support/FolderAmpCatalogue.h"

#include "core/AudioSDKImpl/TarnLiveSigPathImpl.h"

#include "QvAudioSDK/AudioProcessorManager/AudioProcessorManagerImpl.h"

#include <json/json.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>

namespace rig {

inline std::filesystem::path sourcePath(const std::filesystem::path& relative)
{
    return std::filesystem::path(LUMORA_SOURCE_DIR) / relative;
}

inline void useSourceAmpCatalogue()
{
    static std::once_flag once;
    std::call_once(once, [] {
        static FolderAmpCatalogue catalogue(sourcePath("resources/FactoryLumoraAmps"));
        qv::setAmpCatalogue(&catalogue);
    });
}

inline Json::Value parseText(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(text);
    if (!Json::parseFromStream(builder, stream, &value, &errors))
        return Json::Value();
    return value;
}

// The preset document of a file, or null.
inline Json::Value readPreset(const std::filesystem::path& file)
{
    std::ifstream in(file);
    Json::Value preset;
    Json::CharReaderBuilder builder;
    std::string errors;
    if (!in || !Json::parseFromStream(builder, in, &preset, &errors))
        return Json::Value();
    return preset;
}

inline std::unique_ptr<qv::TarnLiveSigPathImpl> productPath()
{
    useSourceAmpCatalogue();
    auto path = std::make_unique<qv::TarnLiveSigPathImpl>();
    path->initProcessorAndTopology();
    return path;
}

class ProductEngine {
public:
    ProductEngine(float rate, int maxBlock) : engine_(rate, productPath()), maxBlock_(maxBlock)
    {
        qv::audioprocessor::SystemParam settings = engine_.systemParam();
        settings.maxBlockSize = maxBlock;
        engine_.setGlobalSystemParam(settings);
        for (int c = 0; c < 2; ++c) {
            in_[c].resizeTo(maxBlock);
            out_[c].resizeTo(maxBlock);
        }
    }

    // Loads the preset and applies its tempo; false when it is refused.
    bool load(const Json::Value& preset)
    {
        float bpm = 0.0f;
        if (!engine_.liveSigPath()->loadPresetFromJson(preset, bpm))
            return false;
        engine_.setBpm(bpm);
        return true;
    }

    // Runs n samples in place, in blocks of at most the prepared size.
    void process(float* left, float* right, int n)
    {
        for (int done = 0; done < n; done += maxBlock_) {
            const int len = std::min(maxBlock_, n - done);
            block(left + done, right + done, len);
        }
    }

    qv::tarn::TarnAudioProcessorManagerImpl& engine() { return engine_; }

private:
    void block(float* left, float* right, int n)
    {
        for (int c = 0; c < 2; ++c) {
            if (in_[c].size != n) {
                in_[c].resizeTo(n);
                out_[c].resizeTo(n);
            }
        }
        std::copy_n(left, n, in_[0].data);
        std::copy_n(right, n, in_[1].data);
        qv::audioprocessor::ProcessParam p{2, 2, in_.data(), out_.data(), nullptr};
        if (!engine_.Process(&p))
            return; // the input is the result
        std::copy_n(out_[0].data, n, left);
        std::copy_n(out_[1].data, n, right);
    }

    qv::tarn::TarnAudioProcessorManagerImpl engine_;
    int maxBlock_;
    std::array<AutoBuffer, 2> in_, out_;
};

} // namespace rig
