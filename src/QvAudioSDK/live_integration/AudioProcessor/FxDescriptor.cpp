/*
 * Turns an effect name into an inactive two-channel wrapper and keeps the descriptors that do so
 * in a map by name.
 */
#include "QvAudioSDK/live_integration/AudioProcessor/FxDescriptor.h"

#include "QvAudioSDK/live_integration/AudioProcessor/CFx.h"
#include "QvAudioSDK/util/TextHelpers.h"

std::unique_ptr<CFx> FxDescriptor::createFx()
{
    // For a name such as "Reverb!2" the library key becomes "Reverb", while the wrapper still
    // reports the full name.
    std::wstring key = m_name;
    if (const auto cut = key.find(L'!'); cut != std::wstring::npos)
        key.erase(cut);
    auto effect = std::make_unique<DravikLib::MultiChannelFx>(qv::wstrToUtf8(key));
    effect->setChannels(2);
    // The wrapper keeps a plain pointer to this descriptor, which must therefore outlive it.
    return std::make_unique<CFx>(this, std::move(effect));
}

IFxDescriptor* FxDescriptorManager::getFxProvider(const std::string& name) const
{
    const auto found = m_descriptors.find(name);
    return found != m_descriptors.end() ? found->second.get() : nullptr;
}

void FxDescriptorManager::addDescriptor(std::unique_ptr<IFxDescriptor> descriptor)
{
    if (!descriptor)
        return;
    std::string key = qv::wstrToUtf8(descriptor->name());
    m_descriptors[std::move(key)] = std::move(descriptor);
}
