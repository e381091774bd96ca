// Which key creates which effect class. Keys are part of the stored presets'
// vocabulary: spelled exactly, matched byte for byte. One include and one row
// per effect class; the map orders the keys itself.
#include "Lib/FxRegistry.h"

// Effect classes, one include per line.

namespace DravikLib {

namespace {

template <class T>
void add(const char* key)
{
    addFactory(key, std::make_unique<FxFactory<T>>());
}

} // namespace

void fillFactoryTable()
{
    // One row per key.
}

} // namespace DravikLib
