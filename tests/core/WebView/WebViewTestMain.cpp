// The web view tests need JUCE's message manager (and, for the display
// tests, its windowing); main() is the message thread.
#include <gtest/gtest.h>

#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

namespace {

int ignoreXErrors(::Display*, XErrorEvent*) { return 0; }

} // namespace

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    juce::ScopedJuceInitialiser_GUI gui;
    // Not a JUCEApplication: JUCE installs no X error handler, and Xlib's
    // default one ends the process on the first harmless error.
    if (auto* windowing = juce::XWindowSystem::getInstance(); windowing != nullptr && windowing->getDisplay() != nullptr)
        juce::X11Symbols::getInstance()->xSetErrorHandler(ignoreXErrors);
    return RUN_ALL_TESTS();
}
