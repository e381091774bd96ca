#pragma once

// The plug-in window's size rule: the window keeps the proportions
// 1440 : 900; only the diagonal of a requested size counts, bounded below by
// a 450-pixel-high window and above by a share of the monitor's height (0.9,
// or 0.8 in Reaper; the monitor height itself taken within 450..1980).
// ResizingHelper applies the rule again whenever the window lands on a
// monitor area of another size. Everything here runs on the message thread.
#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>

namespace qv {

inline constexpr double widthOverDiagonal = 0.847998304005088;
inline constexpr double heightOverDiagonal = 0.5299989400031799;
inline constexpr int minimumEditorHeight = 450;

struct EditorSize {
    int width = 0;
    int height = 0;
    bool operator==(const EditorSize&) const = default;
};

// The rule itself, for a monitor area monitorHeight pixels high.
EditorSize editorSizeFor(float width, float height, int monitorHeight, bool reaper);

// What the rule reads of its surroundings: the monitor area that holds a
// component, and whether the host is Reaper. Tests put a fake monitor and
// host in their place; an empty function restores the real one.
struct EditorSizeEnvironment {
    std::function<juce::Rectangle<int>(const juce::Component&)> monitorArea;
    std::function<bool()> hostIsReaper;
};
void setEditorSizeEnvironment(EditorSizeEnvironment environment);
juce::Rectangle<int> monitorAreaOf(const juce::Component& component);

// Applies the rule to the requested size and sets the editor's size, keeping
// its position.
void setPluginEditorSize(juce::AudioProcessorEditor& editor, float width, float height);

// Every 100 ms: when the window the host shows sits on a monitor area of
// another size than last time, applies the rule to its current size.
class ResizingHelper : private juce::Timer {
public:
    explicit ResizingHelper(juce::AudioProcessor& processor);
    ~ResizingHelper() override;

    void timerCallback() override;

    int lastMonitorWidth = 1440;
    int lastMonitorHeight = 900;

private:
    juce::AudioProcessor& processor;
};

} // namespace qv
