/*
 * Defines the destructor where the builder and serializer types are complete, which unique_ptr
 * needs in order to delete them.
 */
#include "QvAudioSDK/live_integration/SoundFlow/SigPathPresetHelper.h"

#include "QvAudioSDK/live_integration/SigPathPresetBuilder/SigpathPresetBuilder.h"
#include "QvAudioSDK/live_integration/SigpathSerializer/SigpathSerializer.h"

namespace qv {

SigPathPresetHelper::~SigPathPresetHelper()
{
    m_registry.reset();
    m_serializer.reset();
    m_builder.reset();
}

} // namespace qv
