/*
 * Puts up the information alert, reads the screens' scale factors and runs the open dialogs,
 * through JUCE unless a replacement is set. Each public function first asks its own static
 * std::function slot: a filled one takes the whole call with the same arguments, an empty one
 * tests false and lets the JUCE code below it run. The setters at the end fill or empty these
 * slots, which are shared by the whole process and hold no lock, so they must be set before the
 * calls that should see them.
 */
#include "core/NativeCommandHandler/NativeDesktop.h"

namespace qv::native_desktop {
namespace {

// A function-local static is built on first use, so a setter or a call made during another unit's
// static initialisation still finds a constructed slot. The other slots follow the same pattern.
ShowAlert& alertOverride()
{
    static ShowAlert f;
    return f;
}

ScreenScales& scalesOverride()
{
    static ScreenScales f;
    return f;
}

ChooseFiles& chooserOverride()
{
    static ChooseFiles f;
    return f;
}

ChooseFileAsync& asyncChooserOverride()
{
    static ChooseFileAsync f;
    return f;
}

ChooseFolder& folderChooserOverride()
{
    static ChooseFolder f;
    return f;
}

ChooseFile& fileChooserOverride()
{
    static ChooseFile f;
    return f;
}

// Turns a finished modal dialog into a path. Both signs of cancelling count: a false return from
// the dialog, or an empty juce::File as its result.
std::optional<std::string> chosenPath(const juce::FileChooser& chooser, bool chosen)
{
    const juce::File result = chooser.getResult();
    if (!chosen || result == juce::File())
        return std::nullopt;
    return result.getFullPathName().toStdString();
}

} // namespace

void showAlert(const std::string& message, juce::Component* parent)
{
    if (alertOverride())
        return alertOverride()(message, parent);
    juce::AlertWindow::showMessageBox(juce::MessageBoxIconType::InfoIcon, juce::String(), juce::String(message),
                                      "ok", parent);
}

std::optional<std::vector<double>> screenScales()
{
    if (scalesOverride())
        return scalesOverride()();
    const juce::Displays& displays = juce::Desktop::getInstance().getDisplays();
    // Without a primary display the list is not meaningful, so the answer is nothing rather than
    // an empty vector.
    if (displays.getPrimaryDisplay() == nullptr)
        return std::nullopt;
    std::vector<double> scales;
    for (const juce::Displays::Display& display : displays.displays)
        scales.push_back(display.scale);
    return scales;
}

std::optional<std::vector<std::string>> chooseFiles(const std::string& title, const juce::File& start,
                                                    const std::string& filter)
{
    if (chooserOverride())
        return chooserOverride()(title, start, filter);
    // The two flags ask for the system's own dialog and for packages not to be treated as folders.
    juce::FileChooser chooser(juce::String(title), start, juce::String(filter), true, false, nullptr);
    if (!chooser.browseForMultipleFilesToOpen())
        return std::nullopt;
    std::vector<std::string> paths;
    for (const juce::File& file : chooser.getResults())
        paths.push_back(file.getFullPathName().toStdString());
    return paths;
}

void chooseFileAsync(juce::FileChooser& chooser, std::function<void(const std::string& path)> done)
{
    if (asyncChooserOverride())
        return asyncChooserOverride()(chooser, std::move(done));
    // The callback owns done, because this function has returned by the time the dialog closes.
    chooser.launchAsync(juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                        [done = std::move(done)](const juce::FileChooser& closed) {
                            const juce::File chosen = closed.getResult();
                            // A cancelled dialog yields an empty juce::File, which reaches done as
                            // an empty text, so done runs in both cases.
                            done(chosen == juce::File() ? std::string() : chosen.getFullPathName().toStdString());
                        });
}

std::optional<std::string> chooseFolder(const std::string& title, const juce::File& start)
{
    if (folderChooserOverride())
        return folderChooserOverride()(title, start);
    juce::FileChooser chooser(juce::String(title), start, juce::String(), true, false, nullptr);
    // The dialog runs while the arguments are evaluated; chosenPath takes the chooser by reference
    // and reads its result only after the dialog has closed.
    return chosenPath(chooser, chooser.browseForDirectory());
}

std::optional<std::string> chooseFile(const std::string& title, const juce::File& start)
{
    if (fileChooserOverride())
        return fileChooserOverride()(title, start);
    juce::FileChooser chooser(juce::String(title), start, juce::String(), true, false, nullptr);
    return chosenPath(chooser, chooser.browseForFileToOpen());
}

void setShowAlertForTesting(ShowAlert f) { alertOverride() = std::move(f); }
void setScreenScalesForTesting(ScreenScales f) { scalesOverride() = std::move(f); }
void setChooseFilesForTesting(ChooseFiles f) { chooserOverride() = std::move(f); }
void setChooseFileAsyncForTesting(ChooseFileAsync f) { asyncChooserOverride() = std::move(f); }
void setChooseFolderForTesting(ChooseFolder f) { folderChooserOverride() = std::move(f); }
void setChooseFileForTesting(ChooseFile f) { fileChooserOverride() = std::move(f); }

} // namespace qv::native_desktop
