/*
 * Looks effects up by key: each lookup first makes sure the table is filled, then reads the map,
 * whose raw pointers stay valid because ownedFactories holds the objects.
 */
#include "Lib/FxRegistry.h"

namespace DravikLib {

namespace {
// Owns the factory objects, so nothing is left behind at exit.
std::vector<std::unique_ptr<IFxFactory>> ownedFactories;
} // namespace

std::map<std::string, IFxFactory*> factories;

// The key table itself, in FxRegistryTable.cpp.
void fillFactoryTable();

void addFactory(const std::string& key, std::unique_ptr<IFxFactory> factory)
{
    // The raw pointer goes into the map before ownership moves. For a repeated key emplace keeps
    // the first entry, and the new factory is destroyed on return.
    if (factories.emplace(key, factory.get()).second)
        ownedFactories.push_back(std::move(factory));
}

void initFactories()
{
    if (!factories.empty())
        return;
    fillFactoryTable();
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
