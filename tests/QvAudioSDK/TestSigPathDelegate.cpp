/*
 * Supplies test effects to the preset builder and the serializer, and writes built chains back as
 * a JSON array. The constructor fills the registry and registers the component kinds for both
 * directions. To create an effect, an element or id is resolved to a descriptor, and decorate then
 * makes the effect, wraps it for MIDI and marks amps. On writing, the descriptor kept by the
 * effect tells whether the element needs the amp's two ids.
 */
#include "TestSigPathDelegate.h"

#include "EngineTestSupport.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFxFactory.h"
#include "QvAudioSDK/live_integration/SigPathPresetBuilder/SigpathComponentBuilders.h"
#include "QvAudioSDK/log/EngineLog.h"
#include "QvAudioSDK/util/TextHelpers.h"

namespace enginetest {
namespace {

// An amp preset: registered under its id, plays a registry effect, and is
// written as "TarnOneAmp" with its "ampId".
class AmpDescriptor : public FxDescriptor {
public:
    AmpDescriptor(const std::wstring& id, std::string key) : FxDescriptor(id), key_(std::move(key)) {}
    std::unique_ptr<CFx> createFx() override
    {
        // The effect is given this descriptor, which serializeFxForPreset asks for later. The
        // registry owns it, so the delegate must still exist when a chain is written.
        auto effect = std::make_unique<DravikLib::MultiChannelFx>(key_);
        effect->setChannels(2);
        return std::make_unique<CFx>(this, std::move(effect));
    }
    // Amps share this product id while name() keeps the individual id; the two become "dspId" and
    // "ampId" on writing.
    std::wstring productId() const override { return L"TarnOneAmp"; }

private:
    std::string key_;
};

} // namespace

IFxDescriptor* TestSigPathDelegate::Registry::getFxProviderBySigPathElement(const Json::Value& element) const
{
    std::string key = element["dspId"].asString();
    // "TarnOneAmp" does not say which amp is meant, so the lookup goes on with "ampId", for
    // example "amp.classic".
    if (key == "TarnOneAmp")
        key = element["ampId"].asString();
    IFxDescriptor* found = getFxProvider(key);
    if (found == nullptr)
        qv::engine::log(qv::engine::LogLevel::Error, qv::engine::category::kSigpath, "descriptor not defined for: {}", key);
    return found;
}

TestSigPathDelegate::TestSigPathDelegate()
{
    registerTestEffects();
    // Splitter and Mixer are registered as ordinary effects as well; a second Mixer in a preset is
    // built as the plain effect of that name.
    for (const std::string& key : {kGain, kMonoGain, kPass, kRecorder, std::string("Splitter"), std::string("Mixer"),
                                   std::string("MixerTrueStereo"), std::string("EQ4")})
        m_registry.addDescriptor(std::make_unique<FxDescriptor>(qv::utf8toWStr(key)));
    m_registry.addDescriptor(std::make_unique<AmpDescriptor>(qv::utf8toWStr(kAmpId), kGain));
    // Must match the name under which the amp's descriptor is registered, or decorate would not
    // mark it and presets would be refused for having no amp.
    m_ampNames = {kAmpId};
    builder.appendComponentBuilder(std::make_unique<qv::detail::SigpathSplitterBuilder>());
    builder.appendComponentBuilder(std::make_unique<qv::detail::SigpathMixerBuilder>());
    builder.appendComponentBuilder(std::make_unique<qv::detail::SigpathCFXBuilder>());
    serializer.appendComponentSerializer(std::make_unique<qv::detail::SigpathSplitterSerializer>());
    serializer.appendComponentSerializer(std::make_unique<qv::detail::SigpathMixerSerializer>());
    serializer.appendComponentSerializer(std::make_unique<qv::detail::SigpathCFXSerializer>());
}

// Returns an empty pointer for a null descriptor or a failed creation, so callers can pass on a
// lookup result unchecked. The amp mark depends on the effect's name, not on the registry effect
// it plays.
std::unique_ptr<CFxMidiDeco> TestSigPathDelegate::decorate(IFxDescriptor* descriptor) const
{
    if (descriptor == nullptr)
        return {};
    std::shared_ptr<CFx> fx = CFxFactory::sharedInstance().CreateFx(descriptor);
    if (!fx)
        return {};
    auto deco = std::make_unique<CFxMidiDeco>(fx);
    deco->setAmp(m_ampNames.count(fx->name()) > 0);
    return deco;
}

std::unique_ptr<CFxMidiDeco> TestSigPathDelegate::createFX(const Json::Value& element) const
{
    IFxDescriptor* descriptor = m_registry.getFxProviderBySigPathElement(element);
    if (descriptor == nullptr) {
        // A description is logged instead of the element itself, because ERROR lines must not
        // contain JSON bodies.
        qv::engine::log(qv::engine::LogLevel::Error, qv::engine::category::kSigpath, "cannot get provider via fxValue: {}",
                        qv::describeElement(element));
        return {};
    }
    return decorate(descriptor);
}

std::unique_ptr<CFxMidiDeco> TestSigPathDelegate::createFXById(const std::string& id) const
{
    return decorate(m_registry.getFxProvider(id));
}

std::unique_ptr<CFxMidiDeco> TestSigPathDelegate::createFXByDescriptor(const std::string& descriptor, const std::string&) const
{
    return decorate(m_registry.getFxProvider(descriptor));
}

bool TestSigPathDelegate::serializeFxForPreset(Json::Value& element, const CFx& fx) const
{
    // Whatever the caller had in the element is dropped, even when the call then fails. For
    // effects other than amps it stays null and the call still succeeds.
    element = Json::Value();
    const auto* deco = dynamic_cast<const CFxMidiDeco*>(&fx);
    if (deco == nullptr) {
        qv::engine::log(qv::engine::LogLevel::Error, qv::engine::category::kSigpath, "dynamic_cast to CFxMidiDeco failed");
        return false;
    }
    if (deco->descriptor() != nullptr && deco->descriptor()->productId() == L"TarnOneAmp") {
        element["dspId"] = "TarnOneAmp";
        element["ampId"] = qv::wstrToUtf8(deco->descriptor()->name());
    }
    return true;
}

// Leaves the parameter untouched and only tells whether the effect is a MIDI decorator.
bool TestSigPathDelegate::serializeMidiParam(Json::Value&, const CFx& fx, int) const
{
    return dynamic_cast<const CFxMidiDeco*>(&fx) != nullptr;
}

Json::Value TestSigPathDelegate::write(const qv::audioprocessor::SerialAudioProcessorGroup& root) const
{
    Json::Value sigPath(Json::arrayValue);
    for (auto* member : root.items()) {
        const auto* block = dynamic_cast<const CFx*>(member);
        if (block == nullptr)
            continue;
        // The current array size serves as the position, so numbering runs on into the mixer's
        // chain: with five root blocks at 0 to 4, the first effect after the mixer gets 5.
        sigPath.append(serializer.serialize(*block, static_cast<int>(sigPath.size())));
        if (!block->isMixer())
            continue;
        const auto* mixer = dynamic_cast<const qv::audioprocessor::AudioProcessorGroup*>(member);
        if (mixer == nullptr || mixer->size() == 0)
            continue;
        // Effects after the mixer are not in the root but in the mixer's first member. They are
        // appended right after the mixer, which restores the flat order of the preset.
        if (const auto* after = dynamic_cast<const qv::audioprocessor::AudioProcessorGroup*>(mixer->at(0)))
            for (auto* element : after->items())
                if (const auto* fx = dynamic_cast<const CFx*>(element))
                    sigPath.append(serializer.serialize(*fx, static_cast<int>(sigPath.size())));
    }
    return sigPath;
}

} // namespace enginetest
