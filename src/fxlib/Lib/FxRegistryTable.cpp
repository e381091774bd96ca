// Which key creates which effect class. Keys are part of the stored presets'
// vocabulary: spelled exactly, matched byte for byte. Keep the rows in key
// order.
#include "Lib/FxRegistry.h"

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
    (void)table;
}

} // namespace DravikLib
