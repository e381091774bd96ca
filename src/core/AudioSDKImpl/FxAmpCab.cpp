/*
 * Runs a two-channel cabinet engine with two microphone positions, each of which can use an
 * impulse response read from a user's file. loadIRFile reads the file, sets that microphone's
 * parameters and hands the samples to the engine, then remembers the path. serializeConfig writes
 * the remembered paths into the preset, and applyConfig loads them again. Choosing a cabinet model
 * turns the user responses off, so a model must be set before the files are loaded.
 */
#include "core/AudioSDKImpl/FxAmpCab.h"

#include "core/AudioSDKImpl/IRFileReader.h"

#include "base/Log.h"

#include <algorithm>

using qv::audioprocessor::ProcessParam;

namespace {

const qv::log::Logger fileIOLogger{"fileIO"};
const qv::log::Logger presetLogger{"preset"};

// Sizes the pointer arrays in Process, which live on the stack so that mapping the channels
// allocates nothing.
constexpr int kMaxChannels = 8;

std::unique_ptr<DravikLib::MultiChannelFx> makeCabEngine()
{
    auto engine = std::make_unique<DravikLib::MultiChannelFx>("DorvelCab");
    engine->setChannels(2);
    return engine;
}

// The parameter indices of one microphone, so that loadIRFile needs no separate branch per
// position.
struct MicParams {
    int userIR;
    int userRate;
    int userBypass;
};

MicParams paramsOf(FxAmpCab::MicPosition position)
{
    return position == FxAmpCab::kMic0
               ? MicParams{FxAmpCab::kMic0UserIR, FxAmpCab::kMic0UserRate, FxAmpCab::kMic0UserBypass}
               : MicParams{FxAmpCab::kMic1UserIR, FxAmpCab::kMic1UserRate, FxAmpCab::kMic1UserBypass};
}

// Resizes the output only when its length differs; an empty or null input copies nothing.
void copyThrough(AutoBuffer& out, const AutoBuffer& in)
{
    if (out.size != in.size)
        out.resizeTo(in.size);
    if (in.size > 0 && in.data != nullptr)
        std::copy_n(in.data, in.size, out.data);
}

} // namespace

FxAmpCab::FxAmpCab(const IFxDescriptor* descriptor)
    : CFx(descriptor, makeCabEngine())
{
}

FxAmpCab::~FxAmpCab() = default;

// While inactive, the first two channels pass through unchanged and the engine is not called.
bool FxAmpCab::Process(ProcessParam* p)
{
    if (!IsActive()) {
        copyThrough(p->out[0], p->in[0]);
        copyThrough(p->out[1], p->in[1]);
        return true;
    }
    // The engine leaves a block of another channel count unwritten.
    if (p->channels != channels())
        return false;
    float* inputs[kMaxChannels] = {};
    float* outputs[kMaxChannels] = {};
    float* sides[kMaxChannels] = {};
    for (int c = 0; c < p->channels && c < kMaxChannels; ++c) {
        inputs[c] = p->in[c].data;
        outputs[c] = p->out[c].data;
        // Without a group input the side pointers stay null.
        sides[c] = p->groupInput != nullptr ? p->groupInput[c].data : nullptr;
    }
    // The block length is taken from channel 0 and stands for all channels.
    process(DravikLib::IFxCommon::ProcessParam{p->channels, p->in[0].size, inputs, outputs, sides});
    return true;
}

// The requested count only decides whether the engine is set again; the value given is 2 in any
// case, so asking for 1 still leaves a stereo engine.
void FxAmpCab::setChannels(int n)
{
    if (m_fx && n != channels())
        m_fx->setChannels(2);
}

// The base class is called directly for the two resets, after the model itself is set. Writing the
// same model again also clears both flags.
void FxAmpCab::setParameter(int index, float value)
{
    CFx::setParameter(index, value);
    if (index == kCabinetModel) {
        CFx::setParameter(kMic0UserIR, 0.0f);
        CFx::setParameter(kMic1UserIR, 0.0f);
    }
}

// A path is left out while its microphone's user bypass is exactly 1. With no path to write the
// result is null, which applyConfig ignores.
Json::Value FxAmpCab::serializeConfig() const
{
    Json::Value config;
    if (m_irFiles[0] && getParameter(kMic0UserBypass) != 1.0f)
        config["mic0IRPath"] = m_irFiles[0]->string();
    if (m_irFiles[1] && getParameter(kMic1UserBypass) != 1.0f)
        config["mic1IRPath"] = m_irFiles[1]->string();
    return config;
}

void FxAmpCab::applyConfig(const Json::Value& config)
{
    if (!config.isObject())
        return;
    for (const auto& [key, position] : {std::pair{"mic0IRPath", kMic0}, std::pair{"mic1IRPath", kMic1}}) {
        const Json::Value& member = config[key];
        // A missing or non-text path leaves that microphone as it is instead of clearing it.
        if (!member.isString())
            continue;
        const std::filesystem::path file(member.asString());
        m_irFiles[static_cast<size_t>(position)] = file;
        // The path stays remembered when the load fails, so the preset keeps it.
        if (!loadIRFile(position, file))
            presetLogger.error("Failed to load IR file: {}", file.string());
    }
}

// A file that cannot be read returns before any parameter changes, so the microphone keeps its
// current response.
bool FxAmpCab::loadIRFile(MicPosition position, const std::filesystem::path& file)
{
    auto read = readIRFile(file);
    if (read.hasError()) {
        if (read.error() == IRFileError::NotFound)
            fileIOLogger.info("IR File does not exist, file = {}", file.string());
        else
            fileIOLogger.error("IR File loading failure, file = {}", file.string());
        return false;
    }
    // Refers into read, which keeps the samples alive until the function returns. Only channel 0
    // is handed over, with its length in bytes: 48000 samples make 192000.
    IRFile& ir = read.value();
    const MicParams mic = paramsOf(position);
    if (getParameter(mic.userIR) != 1.0f)
        setParameter(mic.userIR, 1.0f);
    setParameter(mic.userRate, static_cast<float>(ir.sampleRate));
    setParameter(mic.userBypass, 0.0f);
    // The rate and the samples are resampled and built into filters before
    // the wrapper's lock; under it the engine only swaps pointers.
    setBinaryData(position, ir.samples.channel(0), ir.samples.numSamples() * static_cast<int>(sizeof(float)));
    // Reached only after a successful read, so a failed load started outside applyConfig keeps the
    // earlier path.
    m_irFiles[static_cast<size_t>(position)] = file;
    return true;
}
