// Every effect of the registry, tried as a broken host, preset or upstream
// plug-in would: parameter values that are not numbers or far out of range,
// parameter indices out of range, input that is not finite, huge or at full
// scale on the Nyquist frequency, data calls with null, empty and too small
// buffers, unusable sample rates, and real-time items read from a second
// thread while the first processes. None of it may crash, write outside a
// buffer or convert a value undefinedly, and once sane values are back and
// reset() has run, every effect gives finite output and silence settles to
// silence as in a fresh instance.
#include "Common/LibCommon.h"
#include "Lib/FxRegistry.h"
#include "Lib/MultiChannelFx.h"
#include "fxlib/conformance/HostileRig.h"
#include "platform/ScopedFlushToZero.h"
#include "support/GuitarSignal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using DravikLib::MultiChannelFx;
using namespace hostile;

namespace {

// The text shows no integer that came from an undefined conversion (on this
// machine a float that does not fit converts to INT_MIN).
void expectSaneText(const std::wstring& text, const char* what)
{
    EXPECT_EQ(text.find(L"2147483648"), std::wstring::npos) << what << ": \"" << std::string(text.begin(), text.end()) << "\"";
}

class HostileConformance : public ::testing::TestWithParam<std::string> {
protected:
    void SetUp() override { LibCommon::sampleRate = 48000.0f; }
    void TearDown() override { LibCommon::sampleRate = 44100.0f; }

    platform::ScopedFlushToZero ftz_;
};

TEST_P(HostileConformance, HostileParameterValuesNeitherCrashNorStick)
{
    const float rate = 48000.0f;
    const int block = 256;
    FreshTail freshTail(GetParam(), rate, block);
    auto fx = makeStereo(GetParam(), rate);
    Rig rig(*fx, rate, block);
    rig.run(static_cast<long>(rate * 0.05f), rig.guitar());

    const int n = fx->getNumParameters();
    std::vector<float> defaults(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        defaults[static_cast<size_t>(i)] = fx->getParameter(i);

    for (int i = 0; i < n; ++i) {
        for (float v : hostileValues()) {
            const std::string what = "parameter " + std::to_string(i) + " at " + std::to_string(v);
            SCOPED_TRACE(what);
            fx->setParameter(i, v);
            expectSaneText(fx->getParameterText(i), "text");
            expectSaneText(fx->getParameterText(i, v), "text of the value");
            (void)fx->getParameterTypeAndValueList(i);
            rig.run(4L * block, rig.guitar(static_cast<uint32_t>(i + 3)));
            fx->setParameter(i, defaults[static_cast<size_t>(i)]);
            expectRecovered(*fx, rig, freshTail, what, true);
            if (HasFailure())
                return;
        }
        // Whether silence settles takes longer to see: once per parameter,
        // or (reduced grid) once after all of them.
        if (!reducedGrid() || i == n - 1)
            expectRecovered(*fx, rig, freshTail, "parameter " + std::to_string(i));
        if (HasFailure())
            return;
    }
}

TEST_P(HostileConformance, ParameterIndicesOutOfRangeAreIgnored)
{
    const float rate = 48000.0f;
    auto fx = makeStereo(GetParam(), rate);
    const int n = fx->getNumParameters();
    std::vector<float> before(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        before[static_cast<size_t>(i)] = fx->getParameter(i);
    for (int index : {-1, n, n + 1, 1000, INT_MIN, INT_MAX}) {
        SCOPED_TRACE(index);
        fx->setParameter(index, 0.5f);
        fx->setParameter(index, kNaN);
        (void)fx->getParameter(index);
        expectSaneText(fx->getParameterText(index), "text");
        expectSaneText(fx->getParameterText(index, 0.5f), "text of a value");
        (void)fx->getParameterName(index);
        (void)fx->getParameterTypeAndValueList(index);
    }
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(fx->getParameter(i), before[static_cast<size_t>(i)]) << "parameter " << i;
    Rig rig(*fx, rate, 256);
    EXPECT_TRUE(rig.run(static_cast<long>(rate * 0.1f), rig.guitar()).finite);
}

TEST_P(HostileConformance, NonFiniteInputIsSilencedAndHugeInputRecovers)
{
    const float rate = 48000.0f;
    const int block = 128;
    FreshTail freshTail(GetParam(), rate, block);
    auto fx = makeStereo(GetParam(), rate);
    Rig rig(*fx, rate, block);
    rig.run(static_cast<long>(rate * 0.05f), rig.guitar());

    // Non-finite samples never reach the effect, on either path: the output
    // stays finite throughout.
    auto guitar = rig.guitar(5);
    for (float bad : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(bad);
        const RunResult r = rig.run(static_cast<long>(rate * 0.05f), [&](float* const* s, int n, long t0) {
            guitar(s, n, t0);
            for (int c = 0; c < 4; ++c)
                for (int i = (c * 17 + static_cast<int>(t0 % 7)) % 13; i < n; i += 37)
                    s[c][i] = bad;
        });
        EXPECT_TRUE(r.finite);
    }
    EXPECT_GT(fx->nonFiniteInputSamples(), 0u);

    // A full-scale square on the Nyquist frequency is a legal signal.
    const RunResult square = rig.run(static_cast<long>(rate * 0.1f), [](float* const* s, int n, long t0) {
        for (int c = 0; c < 4; ++c)
            for (int i = 0; i < n; ++i)
                s[c][i] = ((t0 + i) & 1) != 0 ? -1.0f : 1.0f;
    });
    EXPECT_TRUE(square.finite) << "full-scale Nyquist square";
    expectRecovered(*fx, rig, freshTail, "after the Nyquist square");

    // Huge finite input may overload the effect, but reset recovers it.
    for (float huge : {1.0e30f, -1.0e30f}) {
        SCOPED_TRACE(huge);
        rig.run(static_cast<long>(rate * 0.02f), [&](float* const* s, int n, long t0) {
            guitar(s, n, t0);
            for (int c = 0; c < 4; ++c)
                for (int i = static_cast<int>(t0 % 5); i < n; i += 29)
                    s[c][i] = huge;
        });
        expectRecovered(*fx, rig, freshTail, "after huge input");
    }
}

// A buffer with guard bytes on both sides of the part handed to the effect.
class GuardedBuffer {
public:
    static constexpr int kGuard = 64;
    static constexpr unsigned char kPattern = 0xA5;

    explicit GuardedBuffer(int size)
        : bytes_(static_cast<size_t>(std::max(size, 0) + 2 * kGuard), kPattern), size_(std::max(size, 0))
    {
    }
    void* data() { return bytes_.data() + kGuard; }
    // Nothing outside [0, allowed) of the handed part was written.
    bool untouchedOutside(int allowed) const
    {
        for (int i = 0; i < kGuard; ++i)
            if (bytes_[static_cast<size_t>(i)] != kPattern)
                return false;
        for (size_t i = static_cast<size_t>(kGuard + std::max(allowed, 0)); i < bytes_.size(); ++i)
            if (bytes_[i] != kPattern)
                return false;
        return true;
    }

private:
    std::vector<unsigned char> bytes_;
    int size_;
};

// One data call (whole wrapper or one channel) with its size.
struct DataCall {
    const char* name;
    std::function<int(int id)> size;
    std::function<bool(int id, void* buffer, int bytes)> get;
};

TEST_P(HostileConformance, DataCallsHonourTheirSizeAndNullBuffers)
{
    const float rate = 48000.0f;
    auto fx = makeStereo(GetParam(), rate);
    Rig rig(*fx, rate, 128);
    rig.run(static_cast<long>(rate * 0.05f), rig.guitar());
    MultiChannelFx& w = *fx;

    std::vector<DataCall> calls = {
        {"binary", [&](int id) { return w.getBinaryDataSize(id); }, [&](int id, void* b, int n) { return w.getBinaryData(id, b, n); }},
        {"realtime", [&](int id) { return w.realtimeDataSize(id); }, [&](int id, void* b, int n) { return w.getRealtimeData(id, b, n); }},
    };
    for (int channel : {-1, 0, 1, 2}) {
        calls.push_back({"binary of a channel", [&w, channel](int id) { return w.getBinaryDataSize(id, channel); },
                         [&w, channel](int id, void* b, int n) { return w.getBinaryData(id, b, n, channel); }});
        calls.push_back({"realtime of a channel", [&w, channel](int id) { return w.realtimeDataSize(id, channel); },
                         [&w, channel](int id, void* b, int n) { return w.getRealtimeData(id, b, n, channel); }});
    }

    for (const DataCall& call : calls) {
        for (int id : {INT_MIN, -1, 0, 1, 2, 3, 7, 1000}) {
            SCOPED_TRACE(::testing::Message() << call.name << " item " << id);
            const int size = call.size(id);
            ASSERT_GE(size, 0);
            EXPECT_FALSE(call.get(id, nullptr, size)) << "null buffer";
            EXPECT_FALSE(call.get(id, nullptr, 64)) << "null buffer";
            for (int bytes : {INT_MIN, -1, 0, 1, size - 1}) {
                if (bytes >= size)
                    continue;
                GuardedBuffer buffer(std::max(bytes, 0));
                EXPECT_FALSE(call.get(id, buffer.data(), bytes)) << bytes << " bytes";
                EXPECT_TRUE(buffer.untouchedOutside(0)) << bytes << " bytes";
            }
            for (int extra : {0, 16}) {
                GuardedBuffer buffer(size + extra);
                (void)call.get(id, buffer.data(), size + extra);
                EXPECT_TRUE(buffer.untouchedOutside(size)) << size + extra << " bytes";
            }
        }
    }

    // Loading refuses what it cannot use and never reads past the size given.
    const std::vector<float> junkFloats[] = {
        std::vector<float>(1024, kNaN),
        std::vector<float>(1024, kInf),
        [] {
            std::vector<float> v(4096, 0.0f);
            v[0] = 1.0f;
            v[100] = -kInf;
            return v;
        }(),
    };
    for (int id : {-1, 0, 1, 2, 1000}) {
        SCOPED_TRACE(::testing::Message() << "load item " << id);
        EXPECT_FALSE(w.setBinaryData(id, nullptr, 0));
        EXPECT_FALSE(w.setBinaryData(id, nullptr, 4096));
        for (int channel : {-1, 0, 1, 2})
            EXPECT_FALSE(w.setBinaryData(id, nullptr, 4096, channel));
        std::vector<unsigned char> small(3, 0x11);
        for (int bytes : {INT_MIN, -1, 0, 1, 3})
            (void)w.setBinaryData(id, small.data(), bytes);
        for (const auto& junk : junkFloats) {
            std::vector<float> copy = junk;
            EXPECT_FALSE(w.setBinaryData(id, copy.data(), static_cast<int>(copy.size() * sizeof(float))))
                << "non-finite samples taken";
        }
        // Bytes that happen to be finite floats may be taken; they must not
        // break the effect.
        std::vector<uint32_t> noise(2048);
        uint32_t x = 0x12345678u + static_cast<uint32_t>(id);
        for (auto& word : noise) {
            x = x * 1664525u + 1013904223u;
            word = x;
        }
        (void)w.setBinaryData(id, noise.data(), static_cast<int>(noise.size() * sizeof(uint32_t)));
    }
    fx->reset();
    EXPECT_TRUE(rig.run(static_cast<long>(rate * 0.1f), rig.guitar()).finite) << "after the data calls";
}

TEST_P(HostileConformance, UnusableRatesAreRefusedAndEveryAcceptedRateIsStable)
{
    const std::vector<float> accepted = reducedGrid()
        ? std::vector<float>{8000.0f, 11025.0f, 384000.0f}
        : std::vector<float>{8000.0f, 11025.0f, 16000.0f, 32000.0f, 88200.0f, 176400.0f, 384000.0f, 768000.0f};
    for (float rate : accepted) {
        SCOPED_TRACE(::testing::Message() << "rate " << rate);
        auto fx = makeStereo(GetParam(), rate);
        for (float bad : {kNaN, kInf, -kInf, -44100.0f, 0.0f, 7999.0f, 768001.0f, 1.0e9f}) {
            fx->setSampleRate(bad);
            ASSERT_EQ(LibCommon::sampleRate, rate) << "rate " << bad << " taken";
        }
        const int block = 512;
        Rig rig(*fx, rate, block);
        float inputPeak = 0.0f;
        GuitarSignal probe(rate, 1);
        for (long t = 0; t < static_cast<long>(rate * 0.3f); ++t)
            inputPeak = std::max(inputPeak, std::fabs(probe.next()));
        const RunResult played = rig.run(static_cast<long>(rate * 0.3f), rig.guitar());
        const RunResult quiet = rig.run(static_cast<long>(rate * 0.2f), Rig::silence());
        EXPECT_TRUE(played.finite && quiet.finite);
        // Working or passing through, never blowing up: amplifier stages may
        // add a lot of gain, but nothing near overflow.
        EXPECT_LT(played.peak, 1000.0f * std::max(inputPeak, 1.0f));
        EXPECT_LT(quiet.peak, 1000.0f);
    }
}

TEST_P(HostileConformance, RealtimeItemsReadFromAnotherThreadWhileProcessing)
{
    const float rate = 48000.0f;
    auto fx = makeStereo(GetParam(), rate);
    Rig rig(*fx, rate, 128);
    std::atomic<bool> done{false};
    std::atomic<long> reads{0};
    MultiChannelFx& w = *fx;
    std::thread reader([&] {
        std::vector<unsigned char> buffer(4096);
        do {
            for (int id = 0; id < 4; ++id) {
                const int size = w.realtimeDataSize(id);
                if (size > 0 && size <= static_cast<int>(buffer.size()))
                    (void)w.getRealtimeData(id, buffer.data(), size);
                for (int channel = 0; channel < 2; ++channel) {
                    const int one = w.realtimeDataSize(id, channel);
                    if (one > 0 && one <= static_cast<int>(buffer.size()))
                        (void)w.getRealtimeData(id, buffer.data(), one, channel);
                }
            }
            reads.fetch_add(1, std::memory_order_relaxed);
        } while (!done.load(std::memory_order_acquire));
    });
    const RunResult r = rig.run(static_cast<long>(rate * (reducedGrid() ? 0.1f : 0.3f)), rig.guitar());
    done.store(true, std::memory_order_release);
    reader.join();
    EXPECT_TRUE(r.finite);
    EXPECT_GT(reads.load(), 0);
}

INSTANTIATE_TEST_SUITE_P(Registry, HostileConformance, ::testing::ValuesIn(conformanceKeys()), testName);

} // namespace
