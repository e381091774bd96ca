#pragma once

// The plug-in's audio processor: what the host's wrapper (VST3, LV2,
// Standalone) creates for every instance. It owns the main engine and its
// loudness-measuring twin, the engine's channel buffers, the application
// models, the MIDI processor, the USB controller's objects, the background
// job worker, the undo history, the user preset library, the page's data,
// the tempo state and the load measurer; the editor once the host first asks
// for one.
//
// Threads: construction, state and the editor on the message thread (or
// the host's state thread); processBlock on the host's audio thread, which
// only ever tries the tempo lock and hands MIDI, tempo notifications and
// reports to the audio outbox's thread; MIDI processing on the job worker.
// Nothing the host calls lets an exception out.
#include "core/AsyncJob.h"
#include "core/Javo/JavoManager.h"
#include "core/MIDI/MidiProcessor.h"
#include "core/MutexGuarded.h"
#include "core/NativeCommandHandler/CommandManager/CommandManager.h"
#include "core/PresetMenu/LibraryWorkers.h"
#include "core/Processor/AudioThreadOutbox.h"
#include "core/Processor/BpmManager.h"
#include "core/Processor/PresetMenuManager.h"
#include "core/Processor/ProcessorEditor.h"
#include "core/QvModel/AppModel.h"

#include "QvAudioSDK/AudioProcessorManager/IAudioProcessorManager.h"
#include "QvAudioSDK/util/Buffer.h"

#include "fxlib/Common/AutoBuffer.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <json/value.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace qv {

// The loudness-measuring twin with its 0.3 s stereo buffer.
class StereoOfflineRenderer {
public:
    StereoOfflineRenderer(float sampleRate, std::unique_ptr<tarn::IAudioProcessorManager> engine);

    Buffer<float, SplitChannelsLayout> buffer;
    std::unique_ptr<tarn::IAudioProcessorManager> engine;
};

} // namespace qv

class QvAudioProcessor : public juce::AudioProcessor {
public:
    using EditorFactory = std::function<std::unique_ptr<IProcessorEditor>(QvAudioProcessor&)>;

    QvAudioProcessor();
    ~QvAudioProcessor() override;

    // --- host answers
    const juce::String getName() const override;
    void prepareToPlay(double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override {}
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    void reset() override {}
    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override;
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 1; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock& destData) override;
    void setStateInformation(const void* data, int sizeInBytes) override;
    void numChannelsChanged() override;
    bool isBusesLayoutSupported(const BusesLayout& layouts) const override;

    // No host parameters. The legacy parameter calls answer as the host
    // interface of the original format did: names are the index, values 0.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    int getNumParameters() override { return 0; }
    const juce::String getParameterName(int index) override { return juce::String(index); }
    float getParameter(int) override { return 0.0f; }
    // Empty text when the slot cannot be read (never an exception).
    const juce::String getParameterText(int index) override;
    void setParameter(int, float) override {}
    const juce::String getInputChannelName(int index) const override { return juce::String(index + 1); }
    const juce::String getOutputChannelName(int index) const override { return juce::String(index + 1); }
    bool isInputChannelStereoPair(int) const override { return true; }
    bool isOutputChannelStereoPair(int) const override { return true; }
#pragma GCC diagnostic pop

    // The automation slot's current value as six-decimal text; throws
    // std::runtime_error("uninitialized core") without an engine path.
    std::string getParameterTextOfSlot(int slot) const;

    // --- block processing
    void updateIORoutingState();
    void processFxMidi(int controllerNumber, int value);
    void reportFatalOutput();

    // --- state
    void setStateInformationImpl(const Json::Value& state);
    // The state document as it is written into the host's block (styled
    // text and a NUL byte).
    std::string stateText();

    // --- MIDI and folders
    void initMidiProcessor();
    void initAllProductsPresetFolders();

    // --- editor: created once on the host's first request, kept until the
    // processor is destroyed.
    static void setEditorFactory(EditorFactory factory);
    IProcessorEditor* editor() const { return m_qveditor.get(); }
    // What createEditor does besides making the window: the one editor,
    // then the MIDI set-up again around it. Null without an editor factory.
    IProcessorEditor* ensureEditor();

    qv::tarn::IAudioProcessorManager* engine() const { return m_processorManager.get(); }
    qv::StereoOfflineRenderer& offlineRenderer() { return *m_offlineRenderer; }
    AppModel& appModel() { return m_appModel; }
    LiveSigPathModel& liveSigPathModel();
    MidiProcessor& midiProcessor() { return m_midiProcessor; }
    JavoManager& javoManager() { return *m_javoManager; }
    qv::MutexGuarded<BpmManager>& bpmManager() { return m_bpmManager; }
    CommandManager& commandManager() { return *m_commandManager; }
    qv::PresetMenuManager* presetMenuManager() const { return m_presetMenuManager.get(); }
    // The background work on the preset library (upgrades, download lists);
    // waited for before the editor, the models and the library go.
    qv::LibraryWorkers& libraryWorkers() { return m_libraryWorkers; }
    // The page's saved data, each store behind its own lock (the commands,
    // the state save and the state restore take it): the user store, loaded
    // from the user-setting file at construction, and the instance store,
    // kept with the plug-in state.
    qv::MutexGuarded<Json::Value>& frontEndData() { return m_frontEndData; }
    qv::MutexGuarded<Json::Value>& frontendInstanceData() { return m_frontendInstanceData; }
    const juce::AudioProcessLoadMeasurer& loadMeasurer() const { return m_loadMeasurer; }
    // MIDI jobs handed to the job worker so far.
    std::uint64_t midiJobsPosted() const { return m_midiJobsPosted.load(); }
    bool fatalOutputReported() const { return m_fatalOutputReported.load(); }

    // The DSP rate of the process: the last prepareToPlay of any processor
    // sets it; engines are built at it.
    static inline std::atomic<float> currentSampleRate{44100.0f};
    static inline std::atomic<int> currentWrapperType{0};

    // The host's longest block, as last prepared.
    int preparedMaxBlock() const { return m_preparedMaxBlock.load(); }
    // The rates the engine runs at; the host's others run at 44.1 kHz.
    static bool isSupportedSampleRate(int rate);

    std::atomic<int> m_inputMode{0};
    std::atomic<int> m_presetViewType{0};
    int windowWidth = 1440;
    int windowHeight = 900;

private:
    void construct();
    void recoverInterruptedUpgrade();
    void buildEngines();
    void bindModels();
    void loadPresetLibrary();
    void onBpmStatus();
    void sendBpmStatusToPage();
    void sendFatalOutputToPage();
    // Runs f on the message thread unless the processor is gone by then.
    void postToMessageThread(std::function<void(QvAudioProcessor&)> f);
    qv::audioprocessor::SystemParam systemParamFor(int sampleRate);
    void setStateInformationGuarded(const void* data, int sizeInBytes);
    void processBlockUnguarded(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi);

    // Declaration order is the construction order; destruction runs the
    // destructor's explicit steps first, then the rest in reverse.
    std::unique_ptr<qv::tarn::IAudioProcessorManager> m_processorManager;
    std::unique_ptr<qv::StereoOfflineRenderer> m_offlineRenderer;
    std::unique_ptr<IProcessorEditor> m_qveditor;
    std::array<AutoBuffer, 8> m_inputBuffers;
    std::array<AutoBuffer, 8> m_outputBuffers;
    AppModel m_appModel;
    int m_numInputChannels = 0;
    int m_numOutputChannels = 0;
    std::atomic<int> m_preparedMaxBlock{4096}; // the host's largest block, as last prepared
    bool m_scanOutput = false;     // DEBUG_DEV_SETTINGS_ENABLE: look for non-finite output
    MidiProcessor m_midiProcessor;
    // The controller's objects go after the command manager and before the
    // MIDI processor.
    std::unique_ptr<JavoManager> m_javoManager;
    std::unique_ptr<AsyncJob> m_asyncJob;
    std::unique_ptr<CommandManager> m_commandManager;
    std::unique_ptr<qv::PresetMenuManager> m_presetMenuManager;
    qv::LibraryWorkers m_libraryWorkers;
    qv::MutexGuarded<Json::Value> m_frontEndData;
    qv::MutexGuarded<Json::Value> m_frontendInstanceData;
    qv::MutexGuarded<BpmManager> m_bpmManager;
    juce::AudioProcessLoadMeasurer m_loadMeasurer;
    std::atomic<bool> m_fatalOutputReported{false};
    std::atomic<std::uint64_t> m_midiJobsPosted{0};
    // Whether the process is alive for tasks posted to the message thread.
    std::shared_ptr<QvAudioProcessor*> m_alive;
    std::unique_ptr<AudioThreadOutbox> m_outbox;
};
