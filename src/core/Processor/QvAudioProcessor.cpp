/*
 * Assembles one plug-in instance, ties its models to the engine and gives the host its editor
 * windows. Construction has a fixed order: process set-up and folders, then the engines, then the
 * models bound to the engines' blocks, and last the undo manager, which captures the live model.
 * Notices for the page go through postToMessageThread, whose tasks hold only a weak reference to
 * the instance and do nothing once it is gone. The destructor works in steps, so that whatever
 * uses the editor or the engine ends before they do.
 */
#include "core/Processor/QvAudioProcessor.h"

#include "core/AudioSDKImpl/NeuralModels.h"
#include "core/AudioSDKImpl/TarnLiveSigPathImpl.h"
#include "core/BuildSettings.h"
#include "core/DebugModeManager.h"
#include "core/FileWrite.h"
#include "core/JsonFile.h"
#include "base/Log.h"
#include "core/MultiLangTranslator.h"
#include "core/NativeCommandHandler/LevelDetection/InputLevelDetection.h"
#include "core/PresetMenu/FactoryUpgrade.h"
#include "core/ProcessSetUp.h"
#include "core/ProductConstant.h"
#include "core/Processor/PageScript.h"
#include "core/Processor/QvAudioEditorWrapper.h"
#include "core/Singleton.h"
#include "core/UserSetting.h"

#include "QvAudioSDK/AudioProcessorManager/AudioProcessorManagerImpl.h"
#include "QvAudioSDK/util/TextHelpers.h"

#include <mutex>

namespace fs = std::filesystem;

namespace {

const qv::log::Logger systemLogger{"system"};
const qv::log::Logger audioLogger{"audio"};

// Held around each use of editorFactory(), since every processor in the process shares that one
// factory.
std::mutex editorFactoryMutex;
QvAudioProcessor::EditorFactory& editorFactory()
{
    // Built on first use, so a factory can be registered during static initialisation without
    // depending on the order of source files.
    static QvAudioProcessor::EditorFactory factory;
    return factory;
}

} // namespace

// The cast drops any fraction of a sample: 44100 Hz gives 13230 samples per channel.
qv::StereoOfflineRenderer::StereoOfflineRenderer(float sampleRate, std::unique_ptr<tarn::IAudioProcessorManager> engine)
    : buffer(BufferSize{2, static_cast<int>(sampleRate * 0.3f)}), engine(std::move(engine))
{
}

// Affects only processors that have no editor yet; one already made by ensureEditor stays as it
// is.
void QvAudioProcessor::setEditorFactory(EditorFactory factory)
{
    std::lock_guard lock(editorFactoryMutex);
    editorFactory() = std::move(factory);
}

QvAudioProcessor::QvAudioProcessor()
    : juce::AudioProcessor(BusesProperties()
                               .withInput("Input", juce::AudioChannelSet::stereo(), true)
                               .withOutput("Output", juce::AudioChannelSet::stereo(), true))
    , m_appModel()
    , m_asyncJob(std::make_unique<AsyncJob>())
    , m_alive(std::make_shared<QvAudioProcessor*>(this))
{
    // The outbox's thread reports what the audio thread raised: the MIDI of
    // each block goes to the job worker, tempo status and reports to the
    // message thread, the tempo warning to the log.
    m_outbox = std::make_unique<AudioThreadOutbox>(AudioThreadOutbox::Handlers{
        [this](const juce::MidiBuffer& block) {
            // The job owns a copy of the block, because it runs on the worker later and must not
            // depend on the outbox's buffer. The counter goes up before queuing, so it counts jobs
            // handed over, not jobs finished.
            m_midiJobsPosted.fetch_add(1);
            m_asyncJob->addJob([this, copy = block] { m_midiProcessor.ProcessMidi(copy); });
        },
        [this] { sendBpmStatusToPage(); },
        [](float bpm) { audioLogger.warn("unsupported BPM: {}", bpm); },
        [this] { sendFatalOutputToPage(); }});
    {
        // The scope gives the tempo lock back before construct(), where loading the default preset
        // can run a callback that takes it again. Posting to the outbox likewise keeps the status
        // callback out of sendBpmStatusToPage, which takes this lock itself.
        auto bpm = m_bpmManager.lock();
        bpm->statusCallback = [this](const BpmManager::Status&) { m_outbox->postStatus(); };
        bpm->unsupportedBpmReporter = [this](float value) { m_outbox->postUnsupportedBpm(value); };
    }
    construct();
}

void QvAudioProcessor::construct()
{
    qv::setUpProcessOnce(juce::PluginHostType().getHostDescription());
    m_scanOutput = Singleton<qv::DebugModeManager>::GetInstance().devSettingsEnabled();
    Singleton<util::MultiLangTranslator>::GetInstance().setLanguage(0);

    m_midiProcessor.setControllerCallback([this](int controller, int value) { processFxMidi(controller, value); });
    // There is no editor yet, so the behaviours are registered with a null one here; ensureEditor
    // registers them again with the real one.
    initMidiProcessor();
    initAllProductsPresetFolders();
    currentWrapperType = static_cast<int>(wrapperType);

    recoverInterruptedUpgrade();
    installNeuralModels();
    // Has to come before bindModels, which takes the engine's blocks from the manager created
    // here.
    buildEngines();

    // With an error code, a log folder that cannot be created does not stop construction.
    std::error_code ec;
    fs::create_directories(product_constant::logFolderPath(), ec);

    m_appModel.init();
    bindModels();

    systemLogger.info("build info: \nTARN Plugin version {}commit: {}\nBuilt at {} {}\t", qv::build::version,
                      LUMORA_COMMIT_ID, __TIME__, __DATE__);

    // If the setting is not an object, the store keeps its initial null value; an object without
    // this key gives null as well.
    if (const Json::Value userSetting = qv::user_setting::read(); userSetting.isObject())
        *m_frontEndData.lock() = userSetting["FrontEndData"];

    // The command manager keeps this raw pointer and the address of the model's edit mutex.
    // m_appModel is declared before m_commandManager, so it is destroyed after it and both stay
    // valid for the manager's whole life.
    LiveSigPathModel* live = &liveSigPathModel();
    m_commandManager = std::make_unique<CommandManager>(
        [this](int undo, int redo) {
            nlohmann::json counts{{"undo", undo}, {"redo", redo}};
            // The script is built on the calling thread, so only finished text travels to the
            // message thread.
            const std::string script = getNotifyScript("LiveSigPath.UndoRedoCounts", counts);
            postToMessageThread([script](QvAudioProcessor& p) {
                if (p.m_qveditor && p.m_qveditor->hasWebview())
                    p.m_qveditor->evaluateScript(script);
            });
        },
        [live] { return live->takeSnapshot(); },
        [live](const Json::Value& preset) { live->restoreSnapshot(preset); }, &live->editMutex());
    m_javoManager = std::make_unique<JavoManager>();
}

void QvAudioProcessor::recoverInterruptedUpgrade()
{
    qv::recoverInterruptedUpgrade(qv::UpgradeFolders::installed());
}

void QvAudioProcessor::buildEngines()
{
    // The rate is shared by the process, so another instance's prepareToPlay may already have
    // moved it away from 44100.
    const float rate = currentSampleRate.load();
    auto path = std::make_unique<qv::TarnLiveSigPathImpl>();
    path->initProcessorAndTopology();
    m_processorManager = std::make_unique<qv::tarn::TarnAudioProcessorManagerImpl>(rate, std::move(path));
    m_processorManager->muteOutput(false);

    // The renderer gets a path and a manager of its own instead of the live ones, at the same
    // rate.
    auto twinPath = std::make_unique<qv::NormalizationLiveSigPathImpl>();
    twinPath->initProcessorAndTopology();
    m_offlineRenderer = std::make_unique<qv::StereoOfflineRenderer>(
        rate, std::make_unique<qv::tarn::NormalizationProcessorManagerImpl>(rate, std::move(twinPath)));
}

LiveSigPathModel& QvAudioProcessor::liveSigPathModel()
{
    return *m_appModel.project()->liveSigPath();
}

void QvAudioProcessor::loadPresetLibrary()
{
    m_presetMenuManager = qv::createPresetMenuManager();
    // The pointer stays null for the life of the processor in this case, so users of
    // presetMenuManager() must expect null.
    if (!m_presetMenuManager) {
        systemLogger.error("no preset library is installed: presets are not available");
        return;
    }
    std::error_code ec;
    // The presence of this folder marks a library that was set up earlier: it is loaded as it is,
    // with no import and no new user bank.
    if (fs::exists(product_constant::docGlobalPresetsPath(), ec)) {
        m_presetMenuManager->load(false);
        return;
    }
    // First set-up: the import runs before the load so that the load finds the imported banks, and
    // the user bank is added to the loaded library under a fresh id.
    m_presetMenuManager->importBundleBanksToDoc();
    m_presetMenuManager->load(false);
    m_presetMenuManager->createBank(qv::PresetMenuManager::BankType::user,
                                    juce::Uuid().toDashedString().toUpperCase().toStdString(), "User", "", false, "");
}

void QvAudioProcessor::bindModels()
{
    LiveSigPathModel& live = liveSigPathModel();
    // Set before the default preset is loaded below, so that load can already apply its tempo. The
    // engine is looked up at each call because the destructor frees it while the models still
    // exist.
    live.m_onPresetBpmLoaded = [this] {
        if (m_processorManager)
            m_bpmManager.lock()->applyPresetBpm(m_processorManager.get(), liveSigPathModel());
    };
    // These are borrowed pointers into the engine, valid only until the destructor resets
    // m_processorManager. They and the library pointer are in place before the first preset is
    // loaded.
    live.m_liveSigPath = m_processorManager->liveSigPath();
    live.m_ampQuerier = &m_processorManager->liveSigPath()->ampQuerier();
    loadPresetLibrary();
    // Null when no preset library is installed.
    live.m_presetMenuManager = m_presetMenuManager.get();
    live.loadBundleDefaultPreset();
    // The instance's preset keeps one id: a preset without one would be
    // written with a new id at every save, and hosts would mark their
    // project modified with no edit.
    if (qvValueAs<std::string>(live.get("id")).empty())
        live.setPresetIdToMetadata(qv::getUUID());

    BottomBarModel& bar = *m_appModel.bottomBar();
    bar.inputLevel()->setCore(m_processorManager->input());
    bar.outputLevel()->setCore(m_processorManager->output());
    bar.noiseGate().setCore(m_processorManager->noiseGate());
    bar.doubler().setCore(m_processorManager->doubler());
    // These starting values are written straight to the engine's blocks, not through the bottom
    // bar's models.
    m_processorManager->doubler()->setParam(0, 0.1764706f);
    m_processorManager->input()->setParam(2, 0.5f);
    m_processorManager->output()->setParam(2, 0.8f);

    GuitarModelingModel& modeling = *m_appModel.project()->guitarModeling();
    modeling.setCore(m_processorManager->guitarModeling());
    modeling.manager().loadFromFileSystem();
    // The temporary preset starts from the parameters as they stand after the core is attached and
    // the files are read.
    modeling.manager().InitTempPresetInfo(modeling.serializeParams());
}

QvAudioProcessor::~QvAudioProcessor()
{
    // Library workers use the editor, the live model and the library.
    m_libraryWorkers.waitAll();
    {
        // Clearing the callbacks under the tempo lock means that whoever takes the lock next finds
        // none, and so cannot reach the outbox that is reset below.
        auto bpm = m_bpmManager.lock();
        bpm->statusCallback = nullptr;
        bpm->unsupportedBpmReporter = nullptr;
    }
    // The outbox's thread is the other user of m_alive: it stops first.
    // Tasks already posted to the message thread then find the processor gone.
    m_outbox.reset();
    m_alive.reset();
    // Goes before the editor, because MIDI jobs reach m_qveditor through processFxMidi.
    m_asyncJob.reset();
    // The editor was made with a reference to this processor, so it goes while the engine and the
    // models still exist.
    m_qveditor.reset();
    // The detection thread and the noise gate's learning job read the
    // engine's blocks: both end before the engine goes.
    if (m_processorManager)
        qv::level_detection::endEngineJobs(*m_appModel.bottomBar(), m_processorManager->input());
    m_processorManager.reset();
    systemLogger.debug("~QvAudioProcessor");
}

void QvAudioProcessor::postToMessageThread(std::function<void(QvAudioProcessor&)> f)
{
    std::weak_ptr<QvAudioProcessor*> alive = m_alive;
    juce::MessageManager::callAsync([alive, f = std::move(f)] {
        if (const auto processor = alive.lock()) {
            // An exception leaving the task would travel into the host's message loop, so it ends
            // here in the log.
            try {
                f(**processor);
            } catch (const std::exception& e) {
                systemLogger.error("message-thread task failed: {}", e.what());
            } catch (...) {
                systemLogger.error("message-thread task failed");
            }
        }
    });
}

void QvAudioProcessor::sendBpmStatusToPage()
{
    // The lock lasts for this one statement and is not held while the script is built and posted.
    const nlohmann::json status = toJson(m_bpmManager.lock()->getStatus());
    const std::string script = getNotifyScript("AudioProcessorManager.BpmChanged", status);
    postToMessageThread([script](QvAudioProcessor& p) {
        if (p.m_qveditor && p.m_qveditor->hasWebview())
            p.m_qveditor->evaluateScript(script);
    });
}

void QvAudioProcessor::sendFatalOutputToPage()
{
    postToMessageThread([](QvAudioProcessor& p) {
        if (p.m_qveditor && p.m_qveditor->hasWebview())
            p.m_qveditor->evaluateScript(getNotifyScript("Audio.FatalOutput", nullptr));
    });
}

const juce::String QvAudioProcessor::getName() const
{
    return "Lumora";
}

std::string QvAudioProcessor::getParameterTextOfSlot(int slot) const
{
    qv::LiveSigPathImpl* path = m_processorManager ? m_processorManager->liveSigPath() : nullptr;
    if (path == nullptr)
        throw std::runtime_error("uninitialized core");
    // std::to_string writes six decimals, so 0.5 reads 0.500000.
    return std::to_string(path->getFirstAutomationValue(slot));
}

const juce::String QvAudioProcessor::getParameterText(int index)
{
    try {
        return getParameterTextOfSlot(index);
    } catch (const std::exception& e) {
        systemLogger.error("getParameterText: {}", e.what());
        return {};
    }
}

bool QvAudioProcessor::isBusesLayoutSupported(const BusesLayout& layouts) const
{
    // One bus each way, mono or stereo (a host connecting one channel gets
    // the mono adaptations of the block callback); no input at all is
    // accepted too, for hosts that run effects as generators.
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    // A disabled input with a stereo output passes, while any layout without an output fails. Mono
    // in with stereo out passes both tests, which is why the VST3 case below is refused
    // separately; the other formats accept it.
    const bool inOk = in == juce::AudioChannelSet::mono() || in == juce::AudioChannelSet::stereo() || in.isDisabled();
    const bool outOk = out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo();
    // A VST3 host may ask for mono in and stereo out and then hand over an
    // input bus of another width, which the VST3 wrapper replaces with
    // silence (Ardour does, on every mono track). A VST3 offers mono in with
    // mono out only: the host spreads the output itself.
    if (wrapperType == wrapperType_VST3 && in == juce::AudioChannelSet::mono() &&
        out == juce::AudioChannelSet::stereo())
        return false;
    return inOk && outOk;
}

bool QvAudioProcessor::hasEditor() const
{
    std::lock_guard lock(editorFactoryMutex);
    // Tells whether a factory is registered, not whether an editor has been made.
    return static_cast<bool>(editorFactory());
}

IProcessorEditor* QvAudioProcessor::ensureEditor()
{
    if (m_qveditor)
        return m_qveditor.get();
    // The factory is copied under the lock and called outside it. The mutex is not recursive, so a
    // factory that called hasEditor() or setEditorFactory() with the lock held would deadlock.
    EditorFactory factory;
    {
        std::lock_guard lock(editorFactoryMutex);
        factory = editorFactory();
    }
    if (!factory)
        return nullptr;
    // A null result is not remembered as a failure: the next call finds m_qveditor empty and tries
    // the factory again.
    m_qveditor = factory(*this);
    if (m_qveditor)
        initMidiProcessor();
    return m_qveditor.get();
}

juce::AudioProcessorEditor* QvAudioProcessor::createEditor()
{
    // Never lets an exception into the host: without an editor the host
    // gets no window.
    try {
        // The unique_ptr owns the wrapper until release(), so an early return or an exception
        // destroys the window part, while an editor already made stays in m_qveditor.
        auto wrapper = std::make_unique<QvAudioEditorWrapper>(*this);
        wrapper->setName("QvAudioEditorWrapper");
        systemLogger.debug("QvAudioEditorWrapper constructor");
        // Must be read before ensureEditor, which fills m_qveditor.
        const bool existed = m_qveditor != nullptr;
        if (!existed)
            systemLogger.debug("Create new editor, {}", reinterpret_cast<std::uintptr_t>(wrapper.get()));
        IProcessorEditor* editor = ensureEditor();
        juce::AudioProcessorEditor* child = editor != nullptr ? editor->component() : nullptr;
        if (child == nullptr)
            return nullptr;
        // Set before setSize, because a size change calls resized(), which reaches the child
        // through this pointer.
        wrapper->editor = editor;
        wrapper->setSize(child->getWidth(), child->getHeight());
        child->setVisible(true);
        // addChildComponent leaves visibility alone, hence the setVisible call before it. If the
        // child still has another parent, JUCE moves it here.
        wrapper->addChildComponent(child);
        editor->windowShowOnOpen();
        child->focusGained(juce::Component::focusChangedDirectly);
        if (existed)
            systemLogger.debug("Skip create editor, {}", reinterpret_cast<std::uintptr_t>(wrapper.get()));
        // Matches the size once more in case showing or focusing the child has changed it.
        wrapper->setSize(child->getWidth(), child->getHeight());
        // From here the caller owns the wrapper, but not the editor inside it.
        return wrapper.release();
    } catch (const std::exception& e) {
        systemLogger.error("createEditor failed: {}", e.what());
    } catch (...) {
        systemLogger.error("createEditor failed");
    }
    return nullptr;
}
