/*
 * Copies one channel's samples into another, leaving the samples alone when both views already
 * share the same array.
 */
#include "QvAudioSDK/fundamental/ChannelScratch.h"

#include <algorithm>

namespace qv::audioprocessor {

void copyChannel(AutoBuffer& dst, const AutoBuffer& src)
{
    if (&dst == &src)
        return;
    dst.resizeTo(src.size);
    if (src.size > 0 && src.data != nullptr && dst.data != src.data)
        std::copy_n(src.data, src.size, dst.data);
}

} // namespace qv::audioprocessor
