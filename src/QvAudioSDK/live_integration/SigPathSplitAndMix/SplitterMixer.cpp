/*
 * Splits a block into two paths, runs each path and the middle effects, and mixes the result back
 * to stereo. The splitter drives the whole section in one call: its routing effect fills the work
 * buffers, the paths turn work into signal, the middle effects rework the signal, and the mixer
 * writes the mix to the block's output. The mixer's own Process is a separate step, which runs the
 * chain that follows on that stereo signal. Settings for both elements arrive as numbered
 * parameters, from callers, MIDI or automation, and are passed to effects from the effect library.
 * The middle-effect list and the mixer are each guarded by a mutex.
 */
#include "QvAudioSDK/live_integration/SigPathSplitAndMix/SplitterMixer.h"

#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"
#include "QvAudioSDK/log/EngineLog.h"

namespace qv {

using audioprocessor::AudioProcessorGroup;
using audioprocessor::ProcessParam;
using audioprocessor::SystemParam;
using engine::LogLevel;
namespace category = engine::category;

namespace {

// Gives the splitter and the mixer a name that doubles as product id. It cannot create an effect:
// createFx returns empty, so callers must expect null.
class ElementDescriptor final : public IFxDescriptor {
public:
    explicit ElementDescriptor(const wchar_t* name) : m_name(name) {}
    std::wstring name() const override { return m_name; }
    std::unique_ptr<CFx> createFx() override { return {}; }
    std::wstring productId() const override { return m_name; }

private:
    std::wstring m_name;
};

constexpr int kSplitterParams = 4;

// Applies the settings of the effect-library effect an element holds.
void applyToEffect(DravikLib::MultiChannelFx& fx, const SystemParam& s, bool channelsOnlyWhenFlagged)
{
    // The splitter passes false and takes over any positive channel count; the mixer passes true
    // and changes its count only when the mask says so.
    if (s.inChannels > 0 && (!channelsOnlyWhenFlagged || (s.changeMask & audioprocessor::kInChannelsChanged) != 0))
        fx.setChannels(s.inChannels);
    // The size counts only if it is both flagged and positive. When the rate changes as well,
    // prepare receives the two together, otherwise it gets the size the effect already has.
    const bool newBlock = (s.changeMask & audioprocessor::kMaxBlockSizeChanged) != 0 && s.maxBlockSize > 0;
    if ((s.changeMask & audioprocessor::kSampleRateChanged) != 0)
        fx.prepare(static_cast<float>(s.sampleRate), newBlock ? s.maxBlockSize : fx.maxBlockSize());
    else if (newBlock)
        fx.setMaxBlockSize(s.maxBlockSize);
    if ((s.changeMask & audioprocessor::kBpmChanged) != 0)
        fx.setBpm(static_cast<float>(audioprocessor::clampedBpm(s.bpm)));
}

} // namespace

const IFxDescriptor& splitterDescriptor()
{
    static ElementDescriptor shared(L"Splitter");
    return shared;
}

const IFxDescriptor& mixerDescriptor()
{
    static ElementDescriptor shared(L"Mixer");
    return shared;
}

// Turns a 0 to 1 control into one of three stored choices, 0, 0.001 or 0.002. The limits are
// doubles, and 0.33f is slightly larger than 0.33, so an input of exactly 0.33f already gives the
// middle choice.
float choiceByThirds(float x)
{
    if (x < 0.33)
        return 0.0f;
    if (x < 0.67)
        return 0.001f;
    return 0.002f;
}

// Reads a stored choice back as 0, 1 or 2. The limits lie halfway between the stored values, so
// rounding in a saved 0.001 or 0.002 does not change the choice.
int storedChoice(float value)
{
    if (value < 0.0005f)
        return 0;
    if (value < 0.0015f)
        return 1;
    return 2;
}

Splitter::Splitter()
    : CFx(&splitterDescriptor(), nullptr), m_routingFx(std::make_unique<DravikLib::MultiChannelFx>("Splitter"))
{
    m_routingFx->setChannels(2);
    m_routingFx->powerOn(true);
    // Parameter 1 starts at the middle of the three choices, the others at zero.
    const float defaults[kSplitterParams] = {0.0f, 0.001f, 0.0f, 0.0f};
    for (int i = 0; i < kSplitterParams; ++i)
        m_routingFx->setParameter(i, defaults[i]);
    // Both frames get their storage here and on a block size change, so that Process can size
    // buffers without allocating.
    m_mixFrame.prepare(m_systemParam.maxBlockSize);
    m_middleFrame.prepare(m_systemParam.maxBlockSize);
}

Splitter::~Splitter()
{
    handleMemoryCleanUpInDtor();
}

// Has to run before the base destructors, since they delete the paths only if ownership is
// switched on by then.
void Splitter::handleMemoryCleanUpInDtor()
{
    setOwnsElements(true);
    // Whatever the count, every path that is a group goes with its effects.
    if (size() != 2)
        engine::log(LogLevel::Error, category::kSoundFlow, "splitter internal sigpaths != 2");
    for (AudioProcessor* child : items()) {
        auto* path = dynamic_cast<AudioProcessorGroup*>(child);
        if (path == nullptr) {
            engine::log(LogLevel::Error, category::kSoundFlow, "splitter internal is not processor group");
            continue;
        }
        path->setOwnsElements(true);
    }
}

// Returns false when the section did nothing, which leaves the input to pass on. Both p->in[0] and
// p->in[1] are read even for one channel, so the block must bring two input entries. The output is
// written by the mixer at the end, not by the paths.
bool Splitter::Process(ProcessParam* p)
{
    // Without its mixer nothing would take the paths' output: the section
    // passes its input on rather than report stale buffers as a result.
    if (m_mixer == nullptr)
        return false;
    const int n0 = p->in[0].size;
    const int n1 = p->in[1].size;
    SplitProcessingFrame& m = m_mixFrame;
    m.header = *p;
    for (const int b : {0, 2, 8, 10})
        m.clear(b, n0);
    for (const int b : {1, 3, 9, 11})
        m.clear(b, n1);

    // The routing effect reads all four path slots: path B's inputs are empty.
    float* inputs[4] = {p->in[0].data, p->in[1].data, nullptr, nullptr};
    float* outputs[4] = {m.buffer(0).data, p->channels >= 2 ? m.buffer(1).data : nullptr, m.buffer(2).data,
                         p->channels >= 2 ? m.buffer(3).data : nullptr};
    m_routingFx->process({p->channels, n0, inputs, outputs, nullptr});

    // Path i reads work pair 2 * i and writes signal pair 8 + 2 * i, so path 1 goes from buffers 2
    // and 3 to buffers 10 and 11. Children beyond the second are ignored because the frame has no
    // buffers for them.
    for (int i = std::min(size(), 2) - 1; i >= 0; --i) {
        const int work = 2 * i;
        const int signal = SplitProcessingFrame::kPathASignal + 2 * i;
        if (!pathEnabled(i)) {
            // A disabled path must be silent: its signal pair is zeroed at its present length,
            // since the mixer reads it regardless.
            m.clear(signal, m.buffer(signal).size);
            m.clear(signal + 1, m.buffer(signal + 1).size);
            continue;
        }
        ProcessParam path{p->channels, p->outChannels, m.pair(work), m.pair(signal), p->groupInput};
        // An empty or idle path passes its input through; without the copy the mixer would get the
        // zeros written at the start.
        if (at(i) == nullptr || !at(i)->Process(&path)) {
            m.copy(signal, work);
            m.copy(signal + 1, work + 1);
        }
    }

    {
        // Held through the whole walk, so an edit of the list waits for the block to finish and no
        // entry is destroyed while it runs.
        std::lock_guard guard(m_middleFxGroup.mutex());
        if (!m_middleFxGroup.list().empty()) {
            SplitProcessingFrame& w = m_middleFrame;
            w.header = *p;
            w.clear(0, n0);
            w.clear(1, n0);
            w.clear(2, n1);
            w.clear(3, n1);
            // The middle effects work on a second frame that starts from the paths' results. The
            // mixer's frame is touched only if one of them reports a result.
            for (const int b : {8, 9, 10, 11})
                w.copyFrom(b, m.buffer(b));
            bool any = false;
            for (const auto& middle : m_middleFxGroup.list()) {
                if (!middle->ProcessSplitFrame(w))
                    continue;
                any = true;
                // The result becomes the signal for the next middle effect, which chains them in
                // list order. One that returns false is skipped and the next sees the signal
                // unchanged.
                w.copy(10, 2);
                w.copy(11, 3);
                w.copy(8, 0);
                w.copy(9, 1);
            }
            // With one channel only buffers 8 and 10 carry signal, so the odd ones are left alone.
            if (any && (p->channels == 1 || p->channels == 2))
                for (const int b : {8, 9, 10, 11})
                    if (p->channels == 2 || b % 2 == 0)
                        m.copyFrom(b, w.buffer(b));
        }
    }
    m_mixer->ProcessSplitFrame(m);
    return true;
}

void Splitter::onSystemParamChanged(const SystemParam& s)
{
    ParallelAudioProcessorGroup::onSystemParamChanged(s);
    applyToEffect(*m_routingFx, s, false);
    if ((s.changeMask & audioprocessor::kMaxBlockSizeChanged) != 0) {
        m_mixFrame.prepare(s.maxBlockSize);
        m_middleFrame.prepare(s.maxBlockSize);
    }
    // The lock keeps entries from being erased while they are being told of the change.
    std::lock_guard guard(m_middleFxGroup.mutex());
    for (const auto& middle : m_middleFxGroup.list())
        middle->onSystemParamChanged(s);
}

int Splitter::getNumParameters() const
{
    return m_routingFx ? m_routingFx->getNumParameters() : 0;
}

float Splitter::getParameter(int index) const
{
    return m_routingFx ? m_routingFx->getParameter(index) : 0.0f;
}

std::wstring Splitter::getParameterText(int index) const
{
    return m_routingFx ? m_routingFx->getParameterText(index) : std::wstring();
}

void Splitter::setParameter(int index, float value)
{
    // Values from presets, the page, MIDI and automation reach the routing
    // effect, so a saved split sounds as it was saved.
    if (m_routingFx && index >= 0 && index < m_routingFx->getNumParameters())
        m_routingFx->setParameter(index, value);
    for (IFxObserver* observer : CFx::observers())
        observer->FxParameterChanged(this, index);
}

void Splitter::process_midi(int controller, int value)
{
    const std::vector<int> indexes = parameterIndexesOfMidi(controller);
    if (indexes.empty())
        return;
    // A controller value of 64 gives 0.504: parameters 0 and 1 turn that into the middle choice
    // 0.001, while the others receive 0.504 itself. For the first two, values 0 to 41 select the
    // first choice, 42 to 85 the second and 86 to 127 the third.
    const float x = static_cast<float>(value) / 127.0f;
    for (const int i : indexes)
        if (i != -1)
            setParameter(i, i == 0 || i == 1 ? choiceByThirds(x) : x);
}

bool Splitter::process_automation(int slot, float value)
{
    const int i = getParamIndexByAutomation(slot);
    if (i == -1)
        return false;
    const float v = i > 1 ? value : choiceByThirds(value);
    // Set before the list is locked, because setParameter calls observers, and one that edits the
    // middle effects would otherwise block on a mutex this thread already holds.
    setParameter(i, v);
    std::lock_guard guard(m_middleFxGroup.mutex());
    for (const auto& middle : m_middleFxGroup.list())
        middle->process_automation(slot, v);
    return true;
}

Json::Value Splitter::Serialize() const
{
    Json::Value entry(Json::objectValue);
    entry["descriptor"] = "Splitter";
    entry["active"] = IsActive();
    Json::Value parameters(Json::arrayValue);
    for (int i = 0; i < kSplitterParams; ++i) {
        Json::Value parameter(Json::objectValue);
        parameter["index"] = i;
        parameter["value"] = static_cast<double>(getParameter(i));
        parameters.append(parameter);
    }
    entry["Parameters"] = parameters;
    return entry;
}

Mixer::Mixer(Splitter* splitter)
    : CFx(&mixerDescriptor(), nullptr), m_mixFx(std::make_unique<DravikLib::MultiChannelFx>("MixerTrueStereo")),
      m_splitter(splitter)
{
    m_mixFx->setChannels(2);
    m_mixFx->powerOn(true);
    m_stereoInput.prepare(2, m_systemParam.maxBlockSize);
}

Mixer::~Mixer()
{
    handleMemoryCleanUpInDtor();
}

// Switches on ownership for the mixer and for the chain inside it, so that the base destructors
// delete both levels.
void Mixer::handleMemoryCleanUpInDtor()
{
    setOwnsElements(true);
    // Whatever the count, every child that is a group goes with its effects.
    if (size() != 1)
        engine::log(LogLevel::Error, category::kSigpath, "mixer must have exactly one child");
    for (AudioProcessor* child : items()) {
        auto* chain = dynamic_cast<AudioProcessorGroup*>(child);
        if (chain == nullptr) {
            engine::log(LogLevel::Error, category::kSigpath, "mixer single element is not a processor group");
            continue;
        }
        chain->setOwnsElements(true);
    }
}

// Runs the chain behind the mixer on the mixed signal. It returns false only if the block's
// channel count differs from that of the mixing effect; otherwise there is always output, if need
// be a copy of the input.
bool Mixer::Process(ProcessParam* p)
{
    std::lock_guard guard(m_mixMutex);
    if (p->channels != m_mixFx->channels())
        return false;
    ProcessParam stereo = *p;
    const int n = p->in[0].size;
    // A second input that is shorter than the first or has no data marks a mono signal, even if
    // the entry itself exists.
    if (p->in[1].size < n || p->in[1].data == nullptr) {
        // The signal after the mixer is stereo: a mono input feeds both sides.
        for (int c = 0; c < 2; ++c) {
            AutoBuffer& copy = m_stereoInput.setLength(c, n);
            if (p->in[0].data != nullptr)
                std::copy_n(p->in[0].data, n, copy.data);
        }
        stereo.in = m_stereoInput.views();
    }
    // Written to the caller's block as well, so that whatever comes next sees two channels.
    p->channels = 2;
    stereo.channels = 2;
    bool any = false;
    for (int i = size() - 1; i >= 0; --i)
        if (at(i) != nullptr && at(i)->Process(&stereo))
            any = true;
    if (!any) {
        // No child produced output, so the input goes through. Reading from stereo.in matters: for
        // a mono block it is the doubled copy, and both outputs get the same signal.
        audioprocessor::copyChannel(p->out[0], stereo.in[0]);
        audioprocessor::copyChannel(p->out[1], stereo.in[1]);
    }
    return true;
}

// Mixes the four signal buffers 8 to 11 into the block's left and right output. With one channel
// the right-hand inputs of both paths are null, yet two outputs are written. The lock keeps the
// channel count from changing between the test and the mixing.
bool Mixer::ProcessSplitFrame(SplitProcessingFrame& frame) const
{
    std::lock_guard guard(m_mixMutex);
    const int channels = frame.header.channels;
    if (channels != m_mixFx->channels())
        return false;
    const int n = frame.header.in[0].size;
    float* inputs[4] = {frame.buffer(8).data, channels >= 2 ? frame.buffer(9).data : nullptr, frame.buffer(10).data,
                        channels >= 2 ? frame.buffer(11).data : nullptr};
    for (int c = 0; c < 2; ++c)
        if (frame.header.out[c].size < n)
            frame.header.out[c].resizeTo(n); // the mix always has a left and a right
    // The mixing effect may read all four path slots: path B's outputs are empty.
    float* outputs[4] = {frame.header.out[0].data, frame.header.out[1].data, nullptr, nullptr};
    m_mixFx->process({channels, n, inputs, outputs, nullptr});
    return true;
}

void Mixer::onSystemParamChanged(const SystemParam& s)
{
    std::lock_guard guard(m_mixMutex);
    // The mixing effect gets the block's real channel count, as it reads the paths before the mix.
    // The chain behind it is told 2 below, since it only ever sees the stereo result.
    applyToEffect(*m_mixFx, s, true);
    if ((s.changeMask & audioprocessor::kMaxBlockSizeChanged) != 0)
        m_stereoInput.prepare(2, s.maxBlockSize);
    SystemParam stereo = s;
    stereo.inChannels = 2;
    SerialAudioProcessorGroup::onSystemParamChanged(stereo);
}

// Parameters 1 to 4 come from the mixing effect and 5 is the link switch as 0 or 1. Index 0, any
// other index and a mixer without a splitter give 0.
float Mixer::getParameter(int index) const
{
    if (m_splitter == nullptr)
        return 0.0f;
    if (index >= 1 && index <= 4)
        return m_mixFx->getParameter(index);
    if (index == 5)
        return linked() ? 1.0f : 0.0f;
    return 0.0f;
}

std::wstring Mixer::getParameterText(int index) const
{
    if (index == 5)
        return L"Link Channel";
    if (index >= 0 && index <= 4)
        return m_mixFx->getParameterText(index);
    return {};
}

// Parameters 1 and 3 are the gains of the two paths, 2 and 4 their pans, and 5 links the gains. A
// value outside 0 to 1, or NaN, is refused for 1 to 4 without telling the observers.
void Mixer::setParameter(int index, float x)
{
    const bool inRange = x >= 0.0f && x <= 1.0f;
    switch (index) {
    case 1:
    case 3:
        if (!inRange)
            return;
        m_mixFx->setParameter(index, x);
        // While linked, the gains move together from either side: setting parameter 3 to 0.4 sets
        // 1 to 0.4 too. Observers are told only of the index that was set.
        if (linked())
            m_mixFx->setParameter(index == 1 ? 3 : 1, x);
        break;
    case 2:
    case 4:
        if (!inRange)
            return;
        m_mixFx->setParameter(index, x);
        break;
    case 5:
        // Switching the link on makes path B take over path A's gain at once. Switching it off
        // leaves both gains where they are.
        setLinked(x > 0.5f);
        if (linked())
            m_mixFx->setParameter(3, m_mixFx->getParameter(1));
        break;
    default:
        return;
    }
    for (IFxObserver* observer : CFx::observers())
        observer->FxParameterChanged(this, index);
}

void Mixer::process_midi(int controller, int value)
{
    // Controller value 64 gives 0.504 and switches the link on, 63 gives 0.496 and switches it
    // off.
    const float x = static_cast<float>(static_cast<double>(value) / 127.0);
    for (const int i : parameterIndexesOfMidi(controller))
        if (i != -1)
            setParameter(i, x);
}

bool Mixer::process_automation(int slot, float value)
{
    const int i = getParamIndexByAutomation(slot);
    if (i == -1)
        return false;
    // True means that the slot is mapped to a parameter, not that the value was accepted.
    setParameter(i, value);
    return true;
}

Json::Value Mixer::serialize() const
{
    Json::Value entry(Json::objectValue);
    entry["descriptor"] = "Mixer";
    entry["active"] = IsActive();
    entry["linked"] = linked();
    Json::Value parameters(Json::arrayValue);
    for (int i = 0; i < 6; ++i) {
        Json::Value parameter(Json::objectValue);
        parameter["index"] = i;
        double value = 0.0;
        // Read from the mixing effect directly, because getParameter would give 0 for a mixer
        // without a splitter and the real gains would be lost. Index 0 is stored as 0 to keep the
        // positions aligned with the indexes.
        if (i >= 1 && i <= 4)
            value = static_cast<double>(m_mixFx->getParameter(i));
        else if (i == 5)
            value = linked() ? 1.0 : 0.0;
        parameter["value"] = value;
        parameters.append(parameter);
    }
    entry["Parameters"] = parameters;
    Json::Value channels(Json::arrayValue);
    // Repeats gain and pan by path: path 0 takes parameters 1 and 2, path 1 takes 3 and 4, and a
    // further path would get zeros. Without a splitter the array stays empty.
    if (m_splitter != nullptr)
        for (int path = 0; path < m_splitter->size(); ++path) {
            Json::Value channel(Json::objectValue);
            channel["index"] = path;
            channel["gain"] = path < 2 ? static_cast<double>(m_mixFx->getParameter(path == 0 ? 1 : 3)) : 0.0;
            channel["pan"] = path < 2 ? static_cast<double>(m_mixFx->getParameter(path == 0 ? 2 : 4)) : 0.0;
            channels.append(channel);
        }
    entry["channels"] = channels;
    return entry;
}

} // namespace qv
