/*
 * Plays a neural model and a tone control in series and blends the result with the dry input.
 * Audio passes through the inner group, which holds both stages, and Process applies the mix
 * afterwards. Bass, mid and treble calls go straight to the tone control, while the mix is an
 * atomic that the audio pass reads without a lock. A model is loaded into a fresh host first and
 * swapped in under the group's lock, so the slow work does not hold up audio.
 */
#include "core/AudioSDKImpl/NAMAmp.h"

#include "neural/ModelFile.h"

#include "QvAudioSDK/log/EngineLog.h"

#include <algorithm>
#include <array>
#include <charconv>

using qv::audioprocessor::ProcessParam;
using qv::audioprocessor::SystemParam;
using qv::engine::LogLevel;
namespace category = qv::engine::category;

namespace {

const std::array<const wchar_t*, NAMAmp::kParamCount> kParamNames = {L"bass", L"mid", L"treble", L"mix"};

// The tone indexes are handed to the tone control unchanged, so these enum values must stay
// consecutive and equal to its own band numbers.
bool isToneBand(int index)
{
    return index >= NAMAmp::kBass && index <= NAMAmp::kTreble;
}

// The page's model name as a log line may show it: control characters
// (a NUL, a line end) become '?'.
std::string printable(std::string text)
{
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    return text;
}

// "%f" in the C locale, whatever the process's locale is.
std::wstring fixedSix(double value)
{
    std::array<char, 64> text{};
    // 64 characters are enough for the one caller: the largest float times ten has 40 digits, plus
    // a sign, the point and six decimals, 48 in all.
    const auto end = std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed, 6).ptr;
    return std::wstring(text.data(), end);
}

} // namespace

NAMAmp::NAMAmp(const IFxDescriptor& descriptor)
    : CFx(&descriptor, nullptr)
    , m_block(&descriptor)
    , m_toneControl(std::make_shared<GlobalEQ>(descriptor))
{
    m_group.Activate();
    m_group.PushBack(&m_block);
    m_group.PushBack(m_toneControl.get());
    m_toneControl->Activate(false);
    m_block.Activate(false);
    m_group.Activate();
}

NAMAmp::~NAMAmp() = default;

bool NAMAmp::Process(ProcessParam* p)
{
    if (!IsActive())
        return false;
    const bool produced = m_group.Process(p);
    // Read once per block, so both channels use the same mix even if it is changed meanwhile.
    const float mix = m_mix.load(std::memory_order_relaxed);
    for (int c = 0; c < p->channels; ++c) {
        const AutoBuffer& in = p->in[c];
        AutoBuffer& out = p->out[c];
        const int n = std::min(in.size, out.size);
        // A group that produced nothing passed its input on; mix 0 is the
        // input exactly, signed zeros too.
        if (!produced || mix == 0.0f)
            std::copy_n(in.data, std::max(n, 0), out.data);
        // At 0 the copy above is already the answer, and at 1 the group's output stands untouched,
        // so neither end goes through the arithmetic.
        if (mix == 0.0f || mix == 1.0f)
            continue;
        // With mix 0.25, an output of 0.8 and an input of 0.4 give 0.2 + 0.3 = 0.5. The input is
        // read after the group has run, so it must still hold the dry signal.
        for (int j = 0; j < n; ++j)
            out.data[j] = mix * out.data[j] + (1.0f - mix) * in.data[j];
    }
    return true;
}

void NAMAmp::onSystemParamChanged(const SystemParam& s)
{
    m_systemParam = s;
    // Kept apart from m_systemParam as an atomic because loadModel reads it from the command
    // thread.
    m_maxBlockSize.store(s.maxBlockSize, std::memory_order_relaxed);
    qv::audioprocessor::applySystemParam(s, m_group);
}

std::wstring NAMAmp::getParameterName(int index) const
{
    return index >= 0 && index < kParamCount ? kParamNames[static_cast<std::size_t>(index)] : L"";
}

float NAMAmp::getParameter(int index) const
{
    if (isToneBand(index))
        return m_toneControl->getParameter(index);
    return index == kMix ? m_mix.load(std::memory_order_relaxed) : 0.0f;
}

std::wstring NAMAmp::getParameterText(int index) const
{
    if (isToneBand(index))
        return m_toneControl->getParameterText(index);
    // A mix of 0.5 reads "5.000000".
    return index == kMix ? fixedSix(static_cast<double>(m_mix.load(std::memory_order_relaxed)) * 10.0) : L"";
}

void NAMAmp::setParameter(int index, float value)
{
    if (isToneBand(index))
        m_toneControl->setParameter(index, value);
    else if (index == kMix)
        m_mix.store(value, std::memory_order_relaxed);
}

std::unique_ptr<VAModeller> NAMAmp::setModeller(std::unique_ptr<VAModeller> host)
{
    std::lock_guard guard(m_group.listLock());
    return m_block.exchangeModeller(std::move(host));
}

bool NAMAmp::loadModel(const std::filesystem::path& folder, const std::string& name)
{
    // A host must not be replaced while another load still fills it.
    std::lock_guard load(m_loadMutex);
    try {
        const std::filesystem::path path = model_file::modelPathIn(folder, name);
        std::unique_ptr<VAModeller> host = makeModeller(name);
        // Channels and block size are set before the model is read, and the host is installed
        // last. An exception from any step before that destroys only the new host.
        host->setChannels(2, 2);
        host->prepare(m_maxBlockSize.load(std::memory_order_relaxed));
        host->loadModel(path.string());
        // The replaced host, with its networks, goes here, outside the lock.
        setModeller(std::move(host));
        return true;
    } catch (const std::exception& e) {
        qv::engine::log(LogLevel::Error, category::kSigpath, "failed to load model file {}: {}", printable(name), printable(e.what()));
        return false;
    }
}
