// Which key creates which effect class. Keys are part of the stored presets'
// vocabulary: spelled exactly, matched byte for byte. One include and one row
// per effect class; the map orders the keys itself.
#include "Lib/FxRegistry.h"

// Effect classes, one include per line.
#include "System/fxAutoGain.h"
#include "VolNormalization/BaseWhiteNoiseFiltGenerator.h"
#include "VolNormalization/ComputeLKFS.h"
#include "VolNormalization/GainCompensate.h"

namespace DravikLib {

namespace {

template <class T>
void add(std::map<std::string, IFxFactory*>& table, const char* key)
{
    table.emplace(key, new FxFactory<T>());
}

} // namespace

void fillFactoryTable(std::map<std::string, IFxFactory*>& table)
{
    // One row per key.
    add<fxAutoGain>(table, "AutoGain");
    add<ComputeLKFS>(table, "ComputeLKFS");
    add<GainCompensate>(table, "GainCompensate");
    add<BaseWhiteNoiseFiltGenerator>(table, "WhiteNoiseGenerator");
    (void)table;
}

} // namespace DravikLib
