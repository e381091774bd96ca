/*
 * Keeps an amplifier's engine block list in step with a collection of block models. The listeners
 * set up in init() repeat an insertion, removal or swap on the core with the same indexes; with no
 * core set the event is dropped and not replayed when one arrives. Loading goes through the same
 * collection, so a core attached beforehand follows it block by block.
 */
#include "QvAudioSDK/QvModelBase/AmpHeadModel.h"

#include "QvAudioSDK/QvModelBase/BlockModel.h"

QvModel::PropertyMap AmpHeadModel::defaults()
{
    auto blocks = std::make_unique<QvCollection>();
    blocks->init();
    return {{"blocks", __QvValue__(std::move(blocks))}};
}

QvCollection& AmpHeadModel::blocks() const
{
    auto* collection = dynamic_cast<QvCollection*>(qvValueAs<std::unique_ptr<QvModel>>(_get("blocks")).get());
    if (collection == nullptr)
        throw std::bad_variant_access();
    return *collection;
}

void AmpHeadModel::init()
{
    QvModel::init();
    m_core = nullptr;
    QvCollection& list = blocks();
    list.on("add", this, [this](std::string, void*, const QvArguments& args) {
        auto* block = dynamic_cast<BlockModel*>(qvSubModel(qv::detail::QvDictionaryGet(args, "item")));
        if (m_core != nullptr && block != nullptr)
            m_core->addBlock(block->core(), dict_value<std::int32_t>(args, "index"));
    });
    list.on("remove", this, [this](std::string, void*, const QvArguments& args) {
        if (m_core != nullptr)
            m_core->removeBlock(dict_value<std::int32_t>(args, "index"));
    });
    list.on("exchange", this, [this](std::string, void*, const QvArguments& args) {
        if (m_core != nullptr)
            m_core->exchangeBlock(dict_value<std::int32_t>(args, "index1"), dict_value<std::int32_t>(args, "index2"));
    });
}

void AmpHeadModel::deserializeJson(const Json::Value& json)
{
    QvCollection& list = blocks();
    // Removing at 0 moves the rest down, so the core is told index 0 once per block.
    while (list.count() > 0)
        list.remove(0);

    // The factory is lent to the collection for this load only.
    const std::unique_ptr<QvCollection::ItemFactory> factory = getBlockModelFactory();
    // Declared after the factory and so destroyed before it: even when the load throws, the
    // collection is not left pointing at a deleted factory.
    struct Lend {
        QvCollection& list;
        ~Lend() { list.setItemFactory(nullptr); }
    } lend{list};
    list.setItemFactory(factory.get());
    list.deserializeJson(json["blocks"]);

    set("selBlock", QvValue());
    for (const QvValue& item : list.items()) {
        QvModel* block = qvSubModel(item);
        if (block != nullptr && qvValueAs<std::string>(block->get("selected")) == "true") {
            set("selBlock", block->get("id"));
            break;
        }
    }
    trigger("didDeserializeJson", {});
}

Json::Value AmpHeadModel::serializeToJson() const
{
    return serializeJsonProperties({"blocks"});
}
