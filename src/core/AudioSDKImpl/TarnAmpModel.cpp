/*
 * Builds an amp's stages and controls from its preset documents. The head model supplies a factory
 * that turns each stage's JSON into a block model with a processing core, and loadWithUUID fills
 * the head first and the layout second. That order matters because the controls work on the
 * stages, and the destructor undoes it in reverse. Failures are logged rather than thrown for the
 * cases caught here, so an amp may end up with fewer stages or controls than its preset lists.
 */
#include "core/AudioSDKImpl/TarnAmpModel.h"

#include "core/AudioSDKImpl/AmpBlockIds.h"

#include "QvAudioSDK/AudioProcessorManager/BlockImpl.h"
#include "QvAudioSDK/log/EngineLog.h"

#include <cmath>
#include <stdexcept>

using qv::engine::LogLevel;
namespace category = qv::engine::category;
using qv::tarn_amp::param::Control;
using qv::tarn_amp::param::Layout;

std::unique_ptr<BlockModel> TarnAmpBlockModelFactory::createTarnAmpBlock(const std::string& id)
{
    if (!block_name::isAmpBlockId(id)) {
        qv::engine::log(LogLevel::Error, category::kSigpath, "invalid amp block id: {}", id);
        return nullptr;
    }
    auto model = std::make_unique<BlockModel>();
    model->init();
    model->set("id", __QvValue__(id));

    qv::audioprocessor::SystemParam settings;
    const float rate = BlockModel::initSampleRate_.load();
    // The comparisons keep the cast in range: 48000 is used as it is, while 0, NaN or an infinite
    // rate falls back to 44100.
    settings.sampleRate = std::isfinite(rate) && rate >= 1.0f && rate < 1.0e7f ? static_cast<int>(rate) : 44100;
    settings.reserved = 0;
    settings.inChannels = 2;
    settings.outChannels = 2;
    settings.changeMask = 32;
    settings.bpm = 120.0;
    try {
        // An invalid_argument thrown here frees the half-made model, and the null result becomes
        // an error in operator().
        model->setCore(new qv::tarn::BlockImpl(id, &settings));
    } catch (const std::invalid_argument& e) {
        qv::engine::log(LogLevel::Error, category::kSigpath, "invalid argument: {}", e.what());
        return nullptr;
    }
    return model;
}

qv::Result<std::unique_ptr<QvModel>, std::string> TarnAmpBlockModelFactory::operator()(const Json::Value& item)
{
    // The object test must come first, since jsoncpp throws when a string, number or array is
    // indexed by key. A missing "id" reads as null and fails the string test.
    if (!item.isObject() || !item["id"].isString())
        return qv::ErrorResult(fmt::format("invalid block params {}", item));
    const std::string id = item["id"].asString();
    std::unique_ptr<BlockModel> block = createTarnAmpBlock(id);
    if (!block)
        return qv::ErrorResult(fmt::format("failed to create amp block with id {}", id));
    return std::unique_ptr<QvModel>(std::move(block));
}

std::unique_ptr<QvCollection::ItemFactory> TarnAmpHeadModel::getBlockModelFactory()
{
    return std::make_unique<TarnAmpBlockModelFactory>();
}

TarnAmpModel::~TarnAmpModel()
{
    // The controls refer to the stages: they go first.
    m_layout.reset();
}

QvModel::PropertyMap TarnAmpModel::defaults()
{
    auto head = std::make_unique<TarnAmpHeadModel>();
    head->init();
    // head() looks the model up by this same key, so the two must change together.
    return {{"TarnAmpHeadModel", __QvValue__(std::move(head))}};
}

AmpHeadModel* TarnAmpModel::head() const
{
    return dynamic_cast<AmpHeadModel*>(qvSubModel(_get("TarnAmpHeadModel")));
}

BlockModel* TarnAmpModel::block(const std::string& id, int instanceOrder) const
{
    const AmpHeadModel* amp = head();
    if (amp == nullptr)
        return nullptr;
    int seen = 0;
    for (const QvValue& item : amp->blocks().items()) {
        auto* stage = dynamic_cast<BlockModel*>(qvSubModel(item));
        if (stage == nullptr || stage->description() != id)
            continue;
        // instanceOrder counts from 0 among stages with the same id: for stages A, B, A, asking
        // for A with order 1 gives the third. An order past the last match, or a negative one,
        // gives null.
        if (seen++ == instanceOrder)
            return stage;
    }
    return nullptr;
}

void TarnAmpModel::loadWithUUID(const std::string& id)
{
    const std::optional<AmpPresetDocuments> documents = m_presets.find(id);
    if (!documents) {
        qv::engine::log(LogLevel::Error, category::kPreset, "amp with id = {} does not exist", id);
        return;
    }
    const Json::Value& data = documents->data;
    const Json::Value sigPath = data.isObject() ? data["sigPath"] : Json::Value();
    // Both documents are checked before anything is changed, so a refused preset leaves the
    // existing stages and layout alone.
    if (sigPath.isNull() || !documents->layout.isArray()) {
        qv::engine::log(LogLevel::Error, category::kPreset, "amp with id = {} has invalid resource files", id);
        return;
    }
    try {
        head()->deserializeJson(sigPath);
    } catch (const Json::Exception& e) {
        // A stage chain of the wrong shape: the stages built before it stay.
        qv::engine::log(LogLevel::Error, category::kPreset, "amp with id = {} has invalid stages: {}", id, e.what());
        return;
    }

    // Reached only once the stages are built. After a stage error on a new amp there is no layout,
    // so it reports no parameters though some stages may exist.
    m_layout = std::make_unique<Layout>(documents->layout);
    for (const Json::Value& element : documents->layout) {
        try {
            m_layout->append(Control::createControl(element, this));
        } catch (const Json::Exception& e) {
            qv::engine::log(LogLevel::Error, category::kPreset, "amp layout init fail: {}",
                            fmt::format("layout controls init: {}", e.what()));
            // Stopping keeps the parameter numbers of the controls already added. Skipping just
            // the bad one would shift the later ones: with controls of 2, 1 and 3 parameters,
            // losing the second would move the third from index 3 to 2.
            break;
        }
    }
}
