#pragma once

// What the processor needs of the user's preset library at start: besides
// what the live model reads (qv::PresetLibrary), loading the library from
// disk, importing the installed factory banks and creating a bank. The
// library installs a factory for it; without one the processor runs with no
// library (the live model then loads no presets from it).
#include "core/QvModel/PresetLibrary.h"

#include <functional>
#include <memory>
#include <string>

namespace qv {

class PresetMenuManager : public PresetLibrary {
public:
    enum class BankType : int { factory = 0, user = 1 };

    // Reads the library's banks from one root (true: the installed factory
    // presets); false when it cannot be read.
    virtual bool load(bool factoryRoot) = 0;
    // Imports every factory bank into the user library as new banks.
    virtual void importBundleBanksToDoc() = 0;
    // Appends a bank, makes its folder and writes its files.
    virtual bool createBank(BankType type, const std::string& uuid, const std::string& name,
                            const std::string& userId, bool isCloud, const std::string& cloudId) = 0;
};

using PresetMenuManagerFactory = std::function<std::unique_ptr<PresetMenuManager>()>;
void setPresetMenuManagerFactory(PresetMenuManagerFactory factory);
std::unique_ptr<PresetMenuManager> createPresetMenuManager();

} // namespace qv
