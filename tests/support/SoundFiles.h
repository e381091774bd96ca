#pragma once

// Sound files for tests that read them (impulse responses): written with
// libsndfile, which the test binary links.
#include <gtest/gtest.h>

#include <sndfile.h>

#include <filesystem>
#include <vector>

namespace soundfiles {

inline constexpr int kFloatWav = SF_FORMAT_WAV | SF_FORMAT_FLOAT;

// Writes frames of every channel, interleaved, in the given format.
inline std::filesystem::path writeSound(const std::filesystem::path& file, int format, int rate, int channels,
                                        const std::vector<float>& interleaved)
{
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* sound = sf_open(file.c_str(), SFM_WRITE, &info);
    EXPECT_NE(sound, nullptr) << sf_strerror(nullptr);
    sf_writef_float(sound, interleaved.data(), static_cast<sf_count_t>(interleaved.size()) / channels);
    sf_close(sound);
    return file;
}

// n samples rising from 0.5 / n to 0.5.
inline std::vector<float> ramp(int n)
{
    std::vector<float> samples(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        samples[static_cast<std::size_t>(i)] = 0.5f * static_cast<float>(i + 1) / static_cast<float>(n);
    return samples;
}

} // namespace soundfiles
