/*
 * Supplies the engine tests with predictable effects, a log recorder and sample blocks. One effect
 * class covers the different behaviours, chosen by a kind and a channel mode; it notes what it is
 * told in a probe, which tests copy out through the realtime data calls. The effects must be
 * registered before a test creates one by key. The log recorder takes the place of the current
 * sink for its lifetime, and a block lends its buffers to a process call.
 */
#include "EngineTestSupport.h"

#include "Lib/FxRegistry.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>

namespace enginetest {
namespace {

// Pass and Recorder both copy their input; they differ in that Pass reports no parameters.
enum class Kind { Gain, Pass, Recorder, Widen };

// Exact, fade-free test effect: the engine's behaviour is what is tested.
class TestFx : public FxCommon {
public:
    TestFx(Kind kind, int channelMode) : kind_(kind), channelMode_(channelMode) {}

    int getNumParameters() override { return kind_ == Kind::Pass ? 0 : 2; }
    void setParameter(int index, float value) override
    {
        if (index >= 0 && index < 2)
            params_[static_cast<size_t>(index)] = value;
    }
    float getParameter(int index) override { return index >= 0 && index < 2 ? params_[static_cast<size_t>(index)] : 0.0f; }
    std::wstring getParameterText(int index) override { return L"value " + std::to_wstring(index); }
    std::wstring getParameterName(int index) override { return index == 0 ? L"Gain" : L"Other"; }
    void reset() override { ++probe_.resets; }
    void prepare(float rate, int maxBlock) override
    {
        // The base class goes first, because the rate and block size noted below are read back
        // from it.
        FxCommon::prepare(rate, maxBlock);
        ++probe_.rateCalls;
        probe_.rate = this->rate();
        probe_.maxBlock = FxCommon::maxBlockSize();
    }
    void powerOn(bool on) override { probe_.powerOn = on ? 1 : 0; }
    float bpm() override { return probe_.bpm; }
    void setBpm(float b) override { probe_.bpm = b; }
    void capability(DravikLib::FxCapability& cap) override { cap.channelMode = channelMode_; }
    int realtimeDataSize(int id) override { return id == kProbeId ? static_cast<int>(sizeof(Probe)) : 0; }
    bool getRealtimeData(int id, void* buffer, int size) override
    {
        // The size must match exactly, since the probe is copied out as raw bytes.
        if (id != kProbeId || size != static_cast<int>(sizeof(Probe)))
            return false;
        std::memcpy(buffer, &probe_, sizeof(Probe));
        return true;
    }

    void process(const ProcessParam& p) override
    {
        ++probe_.processCount;
        // At the default 0.5 the gain is 2 * 0.5 = 1, so a powered effect is inaudible until
        // parameter 0 moves. The other kinds, and a gain effect that is off, use 1.
        const float gain = kind_ == Kind::Gain && probe_.powerOn != 0 ? 2.0f * params_[0] : 1.0f;
        for (int c = 0; c < p.iChannels; ++c) {
            // Widen reads channel 0 for each output, so left 0.1 and right -0.1 give 0.1 on both
            // sides.
            const float* in = kind_ == Kind::Widen ? p.inputs[0] : p.inputs[c];
            for (int i = 0; i < p.iNumSamples; ++i)
                p.outputs[c][i] = in[i] * gain;
        }
    }

private:
    Kind kind_;
    int channelMode_;
    std::array<float, 2> params_{0.5f, 0.25f};
    Probe probe_;
};

// Kind and mode are template arguments so that the factory can build the effect with no
// constructor arguments.
template <Kind K, int Mode>
class TestFxOf final : public TestFx {
public:
    TestFxOf() : TestFx(K, Mode) {}
};

} // namespace

void registerTestEffects()
{
    // Fixtures call this before each test, but the registration must run once per process.
    static std::once_flag once;
    std::call_once(once, [] {
        DravikLib::initFactories();
        DravikLib::addFactory(kGain, std::make_unique<DravikLib::FxFactory<TestFxOf<Kind::Gain, 2>>>());
        DravikLib::addFactory(kMonoGain, std::make_unique<DravikLib::FxFactory<TestFxOf<Kind::Gain, 1>>>());
        DravikLib::addFactory(kPass, std::make_unique<DravikLib::FxFactory<TestFxOf<Kind::Pass, 2>>>());
        DravikLib::addFactory(kRecorder, std::make_unique<DravikLib::FxFactory<TestFxOf<Kind::Recorder, 2>>>());
        DravikLib::addFactory("Test.Widen", std::make_unique<DravikLib::FxFactory<TestFxOf<Kind::Widen, 2>>>());
        for (const char* key : {"EQ4", "GuitarModeling", "GlobalNoiseGate", "Doubler"})
            DravikLib::addFactory(key, std::make_unique<DravikLib::FxFactory<TestFxOf<Kind::Gain, 2>>>());
    });
}

// Captures may nest, provided they end in reverse order, since each one puts back the sink it
// found.
LogCapture::LogCapture() : previous_(qv::engine::setLogSink(this)) {}

LogCapture::~LogCapture()
{
    qv::engine::setLogSink(previous_);
}

void LogCapture::write(qv::engine::LogLevel level, std::string_view category, std::string_view, int, std::string_view message)
{
    // The views are copied into strings because the caller's text need not outlive this call.
    lines.push_back({level, std::string(category), std::string(message)});
}

int LogCapture::count(qv::engine::LogLevel level, std::string_view text) const
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const Line& l) {
        return l.level == level && l.message.find(text) != std::string::npos;
    }));
}

int LogCapture::count(qv::engine::LogLevel level) const
{
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&](const Line& l) { return l.level == level; }));
}

// Both channels get buffers of n samples even when fewer are announced, so filling a mono block
// stays within bounds.
Block::Block(int n, int channels, int outChannels) : channels(channels), outChannels(outChannels)
{
    for (auto* set : {&in, &out, &group})
        for (auto& b : *set)
            b.resizeTo(n);
}

void Block::fill(float left, float right)
{
    std::fill_n(in[0].data, in[0].size, left);
    std::fill_n(in[1].data, in[1].size, right);
}

// Sample 2 is 0.003 on the left and 0.006 on the right, so swapped channels or shifted samples
// become visible.
void Block::fillRamp()
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < in[static_cast<size_t>(c)].size; ++i)
            in[static_cast<size_t>(c)].data[i] = static_cast<float>(c + 1) * static_cast<float>(i + 1) / 1000.0f;
}

qv::audioprocessor::ProcessParam Block::param()
{
    // Points into this block's own arrays, so the block must outlive the result and stay where it
    // is.
    return {channels, outChannels, in.data(), out.data(), group.data()};
}

std::vector<float> Block::outCopy(int channel) const
{
    const AutoBuffer& b = out[static_cast<size_t>(channel)];
    return {b.data, b.data + b.size};
}

} // namespace enginetest
