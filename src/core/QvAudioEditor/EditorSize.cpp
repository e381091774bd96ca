#include "core/QvAudioEditor/EditorSize.h"

#include <cmath>
#include <mutex>
#include <utility>

namespace qv {
namespace {

std::mutex environmentMutex;
EditorSizeEnvironment& environment()
{
    static EditorSizeEnvironment current;
    return current;
}

bool hostIsReaper()
{
    std::function<bool()> fake;
    {
        std::lock_guard lock(environmentMutex);
        fake = environment().hostIsReaper;
    }
    return fake ? fake() : juce::PluginHostType().isReaper();
}

} // namespace

namespace {

// The smallest and largest diagonal the rule allows on a monitor area
// monitorHeight pixels high.
std::pair<double, double> diagonalBounds(int monitorHeight, bool reaper)
{
    const double share = reaper ? 0.8 : 0.9;
    const int cappedHeight = monitorHeight < minimumEditorHeight ? minimumEditorHeight : std::min(1980, monitorHeight);
    return {minimumEditorHeight / heightOverDiagonal, cappedHeight * share / heightOverDiagonal};
}

} // namespace

EditorSize editorSizeFor(float width, float height, int monitorHeight, bool reaper)
{
    const auto [minimumDiagonal, maximumDiagonal] = diagonalBounds(monitorHeight, reaper);
    // The diagonal is taken in single precision and then truncated: that is
    // why 1440 x 900 itself comes out one pixel smaller.
    float d = std::sqrt(width * width + height * height);
    if (minimumDiagonal > d)
        d = static_cast<float>(minimumDiagonal);
    if (d > maximumDiagonal)
        d = static_cast<float>(maximumDiagonal);
    return {static_cast<int>(static_cast<double>(d) * widthOverDiagonal),
            static_cast<int>(static_cast<double>(d) * heightOverDiagonal)};
}

void setEditorSizeEnvironment(EditorSizeEnvironment next)
{
    std::lock_guard lock(environmentMutex);
    environment() = std::move(next);
}

juce::Rectangle<int> monitorAreaOf(const juce::Component& component)
{
    std::function<juce::Rectangle<int>(const juce::Component&)> fake;
    {
        std::lock_guard lock(environmentMutex);
        fake = environment().monitorArea;
    }
    return fake ? fake(component) : component.getParentMonitorArea();
}

void setPluginEditorSize(juce::AudioProcessorEditor& editor, float width, float height)
{
    const EditorSize size = editorSizeFor(width, height, monitorAreaOf(editor).getHeight(), hostIsReaper());
    editor.setBounds(editor.getX(), editor.getY(), size.width, size.height);
}

ResizingHelper::ResizingHelper(juce::AudioProcessor& p) : processor(p)
{
    startTimer(100);
}

ResizingHelper::~ResizingHelper()
{
    stopTimer();
}

void ResizingHelper::timerCallback()
{
    juce::AudioProcessorEditor* editor = processor.getActiveEditor();
    if (editor == nullptr)
        return;
    const auto area = monitorAreaOf(*editor);
    if (area.getWidth() == lastMonitorWidth && area.getHeight() == lastMonitorHeight)
        return;
    lastMonitorWidth = area.getWidth();
    lastMonitorHeight = area.getHeight();
    // The rule applied to a size it gave before takes off about a pixel
    // more (its diagonal is truncated): a window that already fits the new
    // monitor keeps its size, so that one opened again at its saved size
    // does not shrink at every start.
    const auto [minimumDiagonal, maximumDiagonal] = diagonalBounds(area.getHeight(), hostIsReaper());
    const double diagonal = std::hypot(static_cast<double>(editor->getWidth()), static_cast<double>(editor->getHeight()));
    if (diagonal >= minimumDiagonal && diagonal <= maximumDiagonal)
        return;
    setPluginEditorSize(*editor, static_cast<float>(editor->getWidth()), static_cast<float>(editor->getHeight()));
}

} // namespace qv
