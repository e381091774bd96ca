#pragma once

// The desktop services the command families use: the information alert,
// the screens' scale factors and the open dialogs for files. Each is a
// replaceable function so tests can stand in for the user; the defaults use
// JUCE. Message thread, except where a function says so.
#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qv::native_desktop {

// A modal information alert: empty title, the message, one button "ok",
// associated with parent (may be null). Returns when the user dismissed
// it. Any thread: JUCE runs the box on the message thread.
using ShowAlert = std::function<void(const std::string& message, juce::Component* parent)>;

// The scale factor of every attached screen, in the system's order; nothing
// when the system does not answer (no main screen).
using ScreenScales = std::function<std::optional<std::vector<double>>()>;

// The system's open dialog with the title, starting at start, accepting the
// patterns of filter (wildcards separated by commas or semicolons; empty
// accepts every file), several files selectable, no folders. The chosen
// files' full paths in the dialog's order, or nothing when cancelled.
using ChooseFiles = std::function<std::optional<std::vector<std::string>>(
    const std::string& title, const juce::File& start, const std::string& filter)>;

// The open dialog the chooser describes (title, start, patterns, dialog
// kind) for one file, without waiting: it returns at once and done runs
// later, once, on the message thread, with the chosen file's full path or
// an empty text when the user cancelled. The chooser keeps the dialog and
// must outlive it; destroying it ends the dialog without calling done.
// Message thread.
using ChooseFileAsync =
    std::function<void(juce::FileChooser& chooser, std::function<void(const std::string& path)> done)>;

// The system's modal dialog with the title, starting at start, for one
// existing folder (ChooseFolder) or one existing file of any type
// (ChooseFile): its full path once the user chose, nothing when cancelled.
using ChooseFolder = std::function<std::optional<std::string>(const std::string& title, const juce::File& start)>;
using ChooseFile = std::function<std::optional<std::string>(const std::string& title, const juce::File& start)>;

void showAlert(const std::string& message, juce::Component* parent);
std::optional<std::vector<double>> screenScales();
std::optional<std::vector<std::string>> chooseFiles(const std::string& title, const juce::File& start,
                                                    const std::string& filter);
void chooseFileAsync(juce::FileChooser& chooser, std::function<void(const std::string& path)> done);
std::optional<std::string> chooseFolder(const std::string& title, const juce::File& start);
std::optional<std::string> chooseFile(const std::string& title, const juce::File& start);

// Replace the defaults (an empty function puts the default back). Tests
// only; not synchronised with calls in flight.
void setShowAlertForTesting(ShowAlert f);
void setScreenScalesForTesting(ScreenScales f);
void setChooseFilesForTesting(ChooseFiles f);
void setChooseFileAsyncForTesting(ChooseFileAsync f);
void setChooseFolderForTesting(ChooseFolder f);
void setChooseFileForTesting(ChooseFile f);

} // namespace qv::native_desktop
