#pragma once

// Descriptors: the recipe for one kind of chain effect, registered by name.
#include <json/value.h>

#include <map>
#include <memory>
#include <string>

class CFx;

class IFxDescriptor {
public:
    virtual ~IFxDescriptor() = default;
    // The name the descriptor is registered and looked up under.
    virtual std::wstring name() const = 0;
    // A new, inactive wrapper, or empty.
    virtual std::unique_ptr<CFx> createFx() = 0;
    // The product kind of what it makes.
    virtual std::wstring productId() const = 0;
};

// One effect of the effect library. A name may carry a variant after "!":
// the library key is the part before the first "!", the name stays whole.
class FxDescriptor : public IFxDescriptor {
public:
    explicit FxDescriptor(std::wstring name) : m_name(std::move(name)) {}
    std::wstring name() const override { return m_name; }
    // Throws std::invalid_argument("invalid fxid") for an unknown key.
    std::unique_ptr<CFx> createFx() override;
    std::wstring productId() const override { return name(); }

private:
    std::wstring m_name;
};

// Descriptors by UTF-8 name; a descriptor added under a name already held
// replaces (and destroys) the earlier one.
class FxDescriptorManager {
public:
    FxDescriptorManager() = default;
    FxDescriptorManager(const FxDescriptorManager&) = delete;
    FxDescriptorManager& operator=(const FxDescriptorManager&) = delete;
    virtual ~FxDescriptorManager() = default;

    virtual IFxDescriptor* getFxProvider(const std::string& name) const;
    virtual IFxDescriptor* getFxProviderBySigPathElement(const Json::Value& element) const = 0;
    void addDescriptor(std::unique_ptr<IFxDescriptor> descriptor);

private:
    std::map<std::string, std::unique_ptr<IFxDescriptor>> m_descriptors;
};
