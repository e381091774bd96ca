// The Standalone's application: JUCE's plug-in window and player, with what
// a Linux program owes its user besides.
// - SIGTERM and SIGINT (a session manager, Ctrl-C in a terminal) end it as
//   closing its window does: the plug-in's state and the window's place are
//   saved first.
// - Its audio settings offer ALSA and JACK (JUCE loads the JACK library at
//   run time, so a machine without it starts on ALSA). With no saved audio
//   settings and a JACK server running (directly or through PipeWire), JACK
//   is chosen.
#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The write end of the pipe the signal handler wakes the message thread
// through (writing is all a handler may safely do).
int signalPipe[2] = {-1, -1};

void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(signalPipe[1], &byte, 1);
}

class LumoraStandaloneApp final : public juce::JUCEApplication {
public:
    LumoraStandaloneApp()
    {
        juce::PropertiesFile::Options options;
        options.applicationName = getApplicationName();
        options.filenameSuffix = ".settings";
        options.folderName = "~/.config";
        properties.setStorageParameters(options);
    }

    const juce::String getApplicationName() override { return JucePlugin_Name; }
    const juce::String getApplicationVersion() override { return JucePlugin_VersionString; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted(const juce::String&) override {}

    void initialise(const juce::String&) override
    {
        auto* settings = properties.getUserSettings();
        const bool audioSettingsSaved = settings->containsKey("audioSetup");
        window = std::make_unique<juce::StandaloneFilterWindow>(
            getApplicationName(),
            juce::LookAndFeel::getDefaultLookAndFeel().findColour(juce::ResizableWindow::backgroundColourId),
            settings, false);
        if (!audioSettingsSaved)
            preferJack();
        window->setVisible(true);
        watchQuitSignals();
    }

    void shutdown() override
    {
        if (signalPipe[0] >= 0)
            juce::LinuxEventLoop::unregisterFdCallback(signalPipe[0]);
        window = nullptr;
        properties.saveIfNeeded();
    }

    void systemRequestedQuit() override
    {
        if (window != nullptr)
            window->pluginHolder->savePluginState();
        // An open dialog is closed first; the request is then made again.
        if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents()) {
            juce::Timer::callAfterDelay(100, [] {
                if (auto* app = juce::JUCEApplicationBase::getInstance())
                    app->systemRequestedQuit();
            });
            return;
        }
        quit();
    }

private:
    void preferJack()
    {
        auto& devices = window->getDeviceManager();
        for (auto* type : devices.getAvailableDeviceTypes()) {
            if (type->getTypeName() != "JACK")
                continue;
            type->scanForDevices();
            if (!type->getDeviceNames(false).isEmpty())
                devices.setCurrentAudioDeviceType(type->getTypeName(), true);
        }
    }

    void watchQuitSignals()
    {
        if (::pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        juce::LinuxEventLoop::registerFdCallback(signalPipe[0], [this](int fd) {
            char drained[16];
            while (::read(fd, drained, sizeof drained) > 0) {
            }
            systemRequestedQuit();
        });
        struct sigaction action {};
        action.sa_handler = onQuitSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTERM, &action, nullptr);
        ::sigaction(SIGINT, &action, nullptr);
    }

    juce::ApplicationProperties properties;
    std::unique_ptr<juce::StandaloneFilterWindow> window;
};

} // namespace

juce::JUCEApplicationBase* juce_CreateApplication()
{
    return new LumoraStandaloneApp();
}
