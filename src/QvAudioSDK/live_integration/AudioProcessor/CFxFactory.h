#pragma once

// The process-wide maker of effect wrappers: serialises every creation and
// remembers, per effect name, the parameter values its first wrapper had.
#include "QvAudioSDK/fundamental/ObservableVector.h"

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

class CFx;
class IFxDescriptor;

class CFxFactory {
public:
    static CFxFactory& sharedInstance();

    // A new wrapper from d (empty for null d or when d makes none). The
    // descriptor's exceptions pass to the caller.
    std::shared_ptr<CFx> CreateFx(IFxDescriptor* d);
    // The default values recorded under an effect name, in index order.
    std::optional<std::vector<double>> defaultValues(const std::string& name);

private:
    CFxFactory();

    CppLock m_lock;
    std::unordered_map<std::string, std::vector<double>> m_defaults;
};
