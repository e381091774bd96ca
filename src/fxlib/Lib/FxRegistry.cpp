#include "Lib/FxRegistry.h"

namespace DravikLib {

std::map<std::string, IFxFactory*> factories;

// The key table itself, in FxRegistryTable.cpp.
void fillFactoryTable(std::map<std::string, IFxFactory*>& table);

void initFactories()
{
    if (!factories.empty())
        return;
    fillFactoryTable(factories);
}

std::vector<std::string> GetFxIds()
{
    initFactories();
    std::vector<std::string> ids;
    ids.reserve(factories.size());
    for (const auto& entry : factories)
        ids.push_back(entry.first);
    return ids;
}

IFxCommon* CreateFx(const std::string& key)
{
    initFactories();
    const auto found = factories.find(key);
    return found == factories.end() ? nullptr : found->second->CreateFx();
}

int SizeOfFx(const std::string& key)
{
    initFactories();
    const auto found = factories.find(key);
    return found == factories.end() ? 0 : found->second->size();
}

} // namespace DravikLib
