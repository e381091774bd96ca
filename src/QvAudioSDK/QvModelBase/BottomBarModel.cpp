/*
 * Connects the bottom bar's settings to four engine blocks: two gain blocks, a noise gate and a
 * doubler. The block pointers are atomic and may be null, in which case a setter keeps what its
 * model stores and leaves the engine alone. The levels are sub-models held as properties, whereas
 * gate and doubler are plain members that BottomBarModel loads and saves by hand. Threshold
 * learning runs on its own thread, which polls the block, so stopLearning() has to finish before
 * that block is destroyed.
 */
#include "QvAudioSDK/QvModelBase/BottomBarModel.h"

#include "QvAudioSDK/log/EngineLog.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

using qv::engine::LogLevel;
namespace category = qv::engine::category;

// The 24 dB from -12 to 12 map onto 0 to 1: 0 dB gives 12 / 24 = 0.5, and 20 dB is cut to 12 and
// gives 1.
float inputLevelDbToValue(float db)
{
    if (db < -12.0f)
        return 0.0f;
    return (std::min(db, 12.0f) + 12.0f) / 24.0f;
}

float outputLevelDbToValue(float db)
{
    if (std::isnan(db))
        return 0.0f;
    // Neighbouring segments share their end values, so the curve has no jumps. Because the lower
    // ends descend, the first one not above x belongs to the right segment: -9 dB skips -6,
    // matches -12 and gives 0.5 + 3 * 0.2 / 6 = 0.6.
    struct Segment {
        float dbFrom, dbTo, valueFrom, valueTo;
    };
    // Highest lower end first.
    static constexpr std::array<Segment, 5> kSegments{{{-6.0f, 12.0f, 0.7f, 1.0f},
                                                       {-12.0f, -6.0f, 0.5f, 0.7f},
                                                       {-24.0f, -12.0f, 0.3f, 0.5f},
                                                       {-36.0f, -24.0f, 0.2f, 0.3f},
                                                       {-60.0f, -36.0f, 0.0f, 0.2f}}};
    // Holding x at -60 or more makes sure that the last segment matches when no earlier one does.
    const float x = std::clamp(db, -60.0f, 12.0f);
    for (const Segment& s : kSegments)
        if (x >= s.dbFrom)
            return s.valueFrom + (x - s.dbFrom) * (s.valueTo - s.valueFrom) / (s.dbTo - s.dbFrom);
    return 0.0f;
}

// ---------------------------------------------------------------- levels

std::recursive_mutex LevelControlModel::_core_lock;

void LevelControlModel::setCore(qv::tarn::IBlock* core)
{
    std::lock_guard guard(_core_lock);
    m_core.store(core);
}

QvValue LevelControlModel::get(const std::string& key) const
{
    // Loaded once, so the null test and the call use the same pointer even if setCore() runs in
    // between.
    qv::tarn::IBlock* block = m_core.load();
    if (block != nullptr && key == "level")
        return __QvValue__(block->paramValue(kLevelParam));
    // stof reads the leading number and ignores what follows, so a text such as "-3.5 dB" gives
    // -3.5.
    if (block != nullptr && key == "db")
        return __QvValue__(std::stof(block->paramValueString(kLevelParam)));
    return QvModel::get(key);
}

void LevelControlModel::_innerSet(const std::string& key, const QvValue& oldValue, const QvValue& newValue)
{
    if (key == "level") {
        const float value = qvValueAs<float>(newValue);
        if (qv::tarn::IBlock* block = m_core.load())
            block->setParam(kLevelParam, value);
    } else if (key == "levelInDb") {
        const float db = qvValueAs<float>(newValue);
        // With the input mapping, 0 dB reaches the block as 0.5. Without a mapping the block stays
        // as it is, but the property is still stored below.
        if (dBValueToDspValue_) {
            const float value = dBValueToDspValue_(db);
            if (qv::tarn::IBlock* block = m_core.load())
                block->setParam(kLevelParam, value);
        } else {
            qv::engine::log(LogLevel::Error, category::kSigpath, "dBValueToDspValue_ not set in LevelControlModel");
        }
    }
    QvModel::_innerSet(key, oldValue, newValue);
}

// When both keys are present "levelInDb" is applied last and decides the block's level. The "db"
// that serializeToJson writes is not read back.
void LevelControlModel::deserializeJson(const Json::Value& json)
{
    if (json.isMember("level") && !json["level"].isNull())
        set("level", __QvValue__(json["level"].asFloat()));
    if (json.isMember("levelInDb") && !json["levelInDb"].isNull())
        set("levelInDb", __QvValue__(json["levelInDb"].asFloat()));
}

Json::Value LevelControlModel::serializeToJson() const
{
    return serializeJsonProperties({"level", "db"});
}

// ------------------------------------------------------------ noise gate

NoiseGateModel::~NoiseGateModel()
{
    // The job uses this object, and m_wakeLock and m_wake, declared after the future, would be
    // destroyed before the future's own destructor could wait. No stop is requested here, so this
    // can last until the learning timeout.
    std::lock_guard job(m_jobLock);
    if (m_learningJob.valid())
        m_learningJob.wait();
}

std::string NoiseGateModel::stateText(State state)
{
    switch (state) {
    case State::On:
        return "on";
    case State::Learning:
        return "learning";
    default:
        return "off";
    }
}

NoiseGateModel::State NoiseGateModel::state() const
{
    std::lock_guard guard(m_lock);
    return m_state;
}

void NoiseGateModel::setCore(qv::tarn::IBlock* core)
{
    m_core.store(core);
    std::lock_guard guard(m_lock);
    // Done before the null test, so detaching a block also ends the Learning state.
    if (m_state == State::Learning)
        m_state = State::On;
    if (core == nullptr)
        return;
    if (m_state == State::On && !core->isActive())
        core->activate();
    else if (m_state == State::Off && core->isActive())
        core->deactivate();
    setThresholdParam(m_threshold.load());
}

void NoiseGateModel::setThresholdParam(float x)
{
    // Written as a negated range test so that NaN, which fails both comparisons, is refused too.
    if (!(x >= 0.0f && x <= 1.0f)) {
        qv::engine::log(LogLevel::Error, category::kAudio, "value is not in [0, 1]: {}", x);
        return;
    }
    qv::tarn::IBlock* block = m_core.load();
    if (block == nullptr) {
        m_threshold.store(x);
        return;
    }
    block->setParam(kThresholdParam, x);
    // Reads the value back, so threshold() reports what the block holds, even if it adjusted x.
    m_threshold.store(block->paramValue(kThresholdParam));
}

void NoiseGateModel::setEnabled(bool enable)
{
    // Enabling while Learning changes nothing. Disabling while Learning sets Off at once but
    // leaves the job running; when it ends it finds a state other than Learning and keeps Off.
    std::lock_guard guard(m_lock);
    qv::tarn::IBlock* block = m_core.load();
    if (enable && m_state == State::Off) {
        if (block != nullptr)
            block->activate();
        m_state = State::On;
    } else if (!enable && m_state != State::Off) {
        if (block != nullptr)
            block->deactivate();
        m_state = State::Off;
    }
}

void NoiseGateModel::startLearning(LearningCallback callback)
{
    {
        // This lock is released before the wait below: the earlier job takes m_lock when it ends,
        // so holding it here would deadlock.
        std::lock_guard guard(m_lock);
        qv::tarn::IBlock* block = m_core.load();
        if (m_state == State::On && block != nullptr) {
            m_state = State::Learning;
            block->setParam(kLearnParam, 1.0f);
            qv::engine::log(LogLevel::Debug, category::kAudio, "start learning");
        }
    }
    std::lock_guard job(m_jobLock);
    // The callback runs inside the job, so it must not call startLearning() or stopLearning():
    // either would wait for the very job it is running on.
    if (m_learningJob.valid())
        m_learningJob.wait();
    m_learningJob = std::async(std::launch::async, [this, callback = std::move(callback)] {
        const std::optional<float> result = waitForLearning();
        {
            std::lock_guard guard(m_lock);
            // Only Learning goes back to On, which preserves an Off set by setEnabled() during the
            // job.
            if (m_state == State::Learning)
                m_state = State::On;
        }
        // An empty callback throws here; the error stays in the future.
        callback(result);
    });
}

void NoiseGateModel::stopLearning()
{
    {
        // Set under the lock the job sleeps with, so the request cannot fall between its check of
        // the flag and its sleep and go unnoticed.
        std::lock_guard wake(m_wakeLock);
        m_stopLearning = true;
    }
    m_wake.notify_all();
    {
        std::lock_guard job(m_jobLock);
        if (m_learningJob.valid())
            m_learningJob.wait();
    }
    // Cleared only after the job has ended; left set, it would end the next learning job at its
    // first sleep.
    std::lock_guard wake(m_wakeLock);
    m_stopLearning = false;
}

std::optional<float> NoiseGateModel::waitForLearning()
{
    using namespace std::chrono;
    qv::tarn::IBlock* block = m_core.load();
    if (block == nullptr)
        return std::nullopt; // no block to learn in
    const auto t0 = steady_clock::now();
    // The block signals the end of learning by bringing this parameter down to 0. It is polled
    // about every 100 ms for just under 3 s.
    while (block->paramValue(kLearnParam) > 0.0f) {
        if (steady_clock::now() - t0 > nanoseconds(2'999'999'999))
            break;
        std::unique_lock wake(m_wakeLock);
        // wait_for returns the predicate's value, so true means a stop request and a plain timeout
        // goes on polling.
        if (m_wake.wait_for(wake, milliseconds(100), [this] { return m_stopLearning; }))
            return std::nullopt;
    }
    // Read again because the loop ends both on completion and on timeout; a block that finishes
    // right at the deadline still counts as done.
    if (block->paramValue(kLearnParam) > 0.0f) {
        qv::engine::log(LogLevel::Debug, category::kAudio, "learning timeout");
        return std::nullopt;
    }
    const float x = block->paramValue(kThresholdParam);
    m_threshold.store(x);
    qv::engine::log(LogLevel::Debug, category::kAudio, "learning complete: {}", x);
    return x;
}

// --------------------------------------------------------------- doubler

Json::Value DoublerModel::serialize() const
{
    qv::tarn::IBlock* block = m_core.load();
    const float value = block != nullptr ? block->paramValue(0) : 0.0f;
    Json::Value json(Json::objectValue);
    json["enabled"] = m_enabled.load();
    json["isActive"] = m_isActive.load();
    // Inverse of setDelayTime(): 0.5 becomes 0.5 * 17 + 3 = 11.5 ms. Without a block the value is
    // 0 and 3 ms is written.
    json["param"] = static_cast<double>(value * 17.0f + 3.0f);
    json["min"] = static_cast<double>(kMinDelayMs);
    json["max"] = static_cast<double>(kMaxDelayMs);
    return json;
}

void DoublerModel::deserialize(const Json::Value& json)
{
    if (json.isNull())
        return;
    // The flags are stored directly and not through their setters, so the block is switched once,
    // after the delay is set.
    if (json.isObject()) {
        if (json["enabled"].isBool())
            m_enabled.store(json["enabled"].asBool());
        if (json["isActive"].isBool())
            m_isActive.store(json["isActive"].asBool());
        if (json["param"].isNumeric())
            setDelayTime(json["param"].asFloat());
    }
    applyActivation();
}

void DoublerModel::setDelayTime(float ms)
{
    if (!(ms >= kMinDelayMs && ms <= kMaxDelayMs)) {
        qv::engine::log(LogLevel::Error, category::kAudio, "Invalid delay time: {}", ms);
        return;
    }
    // Maps 3 to 20 ms onto 0 to 1: 11.5 ms gives 8.5 / 17 = 0.5. Without a block the delay is not
    // kept.
    if (qv::tarn::IBlock* block = m_core.load())
        block->setParam(0, (ms - kMinDelayMs) / (kMaxDelayMs - kMinDelayMs));
}

void DoublerModel::setEnabled(bool enabled)
{
    m_enabled.store(enabled);
    applyActivation();
}

void DoublerModel::setActive(bool active)
{
    m_isActive.store(active);
    applyActivation();
}

void DoublerModel::applyActivation()
{
    qv::tarn::IBlock* block = m_core.load();
    if (block == nullptr)
        return;
    // Comparing with the block's own state makes repeated calls harmless: a block already running
    // is not restarted.
    const bool run = m_enabled.load() && m_isActive.load();
    if (run && !block->isActive()) {
        block->activate();
        block->setParam(1, 1.0f); // restarts the delay line at the set delay
    } else if (!run && block->isActive()) {
        block->deactivate();
    }
}

// ------------------------------------------------------------ bottom bar

QvModel::PropertyMap BottomBarModel::defaults()
{
    auto input = std::make_unique<LevelControlModel>(inputLevelDbToValue);
    input->init();
    auto output = std::make_unique<LevelControlModel>(outputLevelDbToValue);
    output->init();
    return {{"inputLevelLock", __QvValue__(false)},
            {"inputLevel", __QvValue__(std::move(input))},
            {"outputLevel", __QvValue__(std::move(output))}};
}

std::vector<std::string> BottomBarModel::propertiesForJsonSerialization()
{
    return {"inputLevelLock", "inputLevel", "outputLevel"};
}

LevelControlModel* BottomBarModel::level(const std::string& key)
{
    // The cast is unchecked, so the key must name a property that holds a LevelControlModel, as
    // the two set up in defaults() do.
    return static_cast<LevelControlModel*>(qvValueAs<std::unique_ptr<QvModel>>(_get(key)).get());
}

LevelControlModel* BottomBarModel::inputLevel()
{
    return level("inputLevel");
}

LevelControlModel* BottomBarModel::outputLevel()
{
    return level("outputLevel");
}

void BottomBarModel::deserializeJson(const Json::Value& json)
{
    deserializePropertiesFromJson(propertiesForJsonSerialization(), json);
    m_doubler.deserialize(json["doubler"]);
    const Json::Value& gate = json["noiseGate"];
    if (!gate.isObject())
        return;
    if (gate["enabled"].isBool())
        m_noiseGate.setEnabled(gate["enabled"].asBool());
    if (gate["threshold"].isNumeric())
        m_noiseGate.setThresholdParam(gate["threshold"].asFloat());
}

Json::Value BottomBarModel::serializeToJson() const
{
    Json::Value json = serializeJsonProperties(propertiesForJsonSerialization());
    json["doubler"] = m_doubler.serialize();
    // Learning is saved as enabled, so a gate saved in the middle of learning loads as On.
    json["noiseGate"]["enabled"] = m_noiseGate.state() != NoiseGateModel::State::Off;
    json["noiseGate"]["threshold"] = static_cast<double>(m_noiseGate.threshold());
    return json;
}
