#include "Lib/FxRegistry.h"

namespace DravikLib {

// Built before, and destroyed after, every ordinary static object: other
// files' static initialisers (the benchmark table) already read the registry.
std::map<std::string, IFxFactory*> factories __attribute__((init_priority(101)));

namespace {

// Frees the factories when the process ends, after every user and before the
// map itself goes: otherwise they are lost at exit and leak checkers fail.
struct FactoryOwner {
    ~FactoryOwner()
    {
        for (auto& entry : factories)
            delete entry.second;
        factories.clear();
    }
} factoryOwner __attribute__((init_priority(102)));

} // namespace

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
