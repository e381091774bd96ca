#pragma once

#include "Common/IFxCommon.h"

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace DravikLib {

// One entry of the registry: makes instances of one effect class.
class IFxFactory {
public:
    virtual IFxCommon* CreateFx() = 0;
    virtual ~IFxFactory() = default;
    virtual int size() = 0;
};

template <class T>
class FxFactory final : public IFxFactory {
public:
    IFxCommon* CreateFx() override { return new T(); }
    int size() override { return static_cast<int>(sizeof(T)); }
};

// Key to factory, ordered byte-wise. Filled once, never shrunk; the factory
// objects live for the whole process.
extern std::map<std::string, IFxFactory*> factories;

// Adds a key to the registry unless it is there already; the registry keeps
// the factory until the process exits.
void addFactory(const std::string& key, std::unique_ptr<IFxFactory> factory);

// Fills the registry when it is empty. The first call must complete before a
// second thread uses the registry.
void initFactories();
std::vector<std::string> GetFxIds();
// A new effect for key, owned by the caller; null for an unknown key.
IFxCommon* CreateFx(const std::string& key);
int SizeOfFx(const std::string& key);

} // namespace DravikLib
