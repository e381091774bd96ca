// Which key creates which effect class. Keys are part of the stored presets'
// vocabulary: spelled exactly, matched byte for byte. One include and one row
// per effect class; the map orders the keys itself.
#include "Lib/FxRegistry.h"

// Effect classes, one include per line.
#include "Vantor/include/compatibility/tarn_one/PowerampAdapter.h"
#include "Vantor/include/compatibility/tarn_one/PreampAdapter.h"
#include "Vantor/include/compatibility/tarn_one/TonestackAdapter.h"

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
    add<PowerampAdapter>("Amp.PowerampX");
    add<PreampAdapter>("Amp.PreampX");
    add<TonestackAdapter>("Amp.TonestackX");
}

} // namespace DravikLib
