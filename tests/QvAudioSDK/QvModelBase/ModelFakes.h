/*
 * Supplies property models, an event recorder and engine fakes whose calls can be compared as
 * text. FakeHead's factory turns a JSON item into a BlockModel over a two-parameter FakeBlock, and
 * FakeSigPath mirrors the order in which the head places such blocks. The fakes log a call before
 * acting on it, so a call that changes nothing is still visible. Nothing here is locked, so a test
 * with a second thread needs storage of its own.
 */
#pragma once

// Small models and fake engine objects for the model tests.
#include "QvAudioSDK/AudioProcessorManager/ISigPath.h"
#include "QvAudioSDK/QvModelBase/AmpHeadModel.h"
#include "QvAudioSDK/QvModelBase/BlockModel.h"

#include "support/StubBlock.h"

#include <string>
#include <vector>

namespace modeltest {

// One property of each alternative and a sub-model.
class LeafModel : public QvModel {
public:
    PropertyMap defaults() override { return {{"level", __QvValue__(0.25f)}}; }
    std::string description() const override { return "LeafModel"; }
};

class TreeModel : public QvModel {
public:
    PropertyMap defaults() override
    {
        // Initialized before it is moved into the map, which then holds it as a property value.
        auto leaf = std::make_unique<LeafModel>();
        leaf->init();
        // The literal's type picks the kind of value stored, so 3 and 4u must stay int and
        // unsigned.
        return {{"f", __QvValue__(0.5f)},          {"t", __QvValue__("text")},
                {"b", __QvValue__(true)},          {"i", __QvValue__(3)},
                {"u", __QvValue__(4u)},            {"leaf", __QvValue__(std::move(leaf))},
                {"none", QvValue()}};
    }
    std::string description() const override { return "TreeModel"; }
};

// Records every change event of a model.
struct EventLog {
    struct Entry {
        std::string event;
        QvValue oldValue;
        QvValue newValue;
    };
    // The handler keeps this log's address, so the log must not move, and must stay alive for as
    // long as the model can fire the event.
    void listen(QvModel& model, const std::string& event)
    {
        model.on(event, this, [this](std::string name, void*, const QvArguments& args) {
            entries.push_back({name, qv::detail::QvDictionaryGet(args, "oldValue"),
                               qv::detail::QvDictionaryGet(args, "newValue")});
        });
    }
    std::vector<Entry> entries;
};

// An engine block with a fixed number of parameters that records calls.
class FakeBlock : public StubBlock {
public:
    // Parameters start at 0. Without a call list nothing is recorded; a list that is passed in
    // stays the caller's and must outlive the calls made on the block.
    explicit FakeBlock(int params = 2, std::vector<std::string>* calls = nullptr)
        : values(static_cast<size_t>(params), 0.0f), calls(calls)
    {
    }
    int paramCount() override { return static_cast<int>(values.size()); }
    // An index out of range is logged but stores nothing, so a test can see a stray write without
    // memory being touched.
    void setParam(int index, float value) override
    {
        record("setParam " + std::to_string(index) + " " + std::to_string(value));
        if (index >= 0 && index < paramCount())
            values[static_cast<size_t>(index)] = value;
    }
    // Out of range reads as 0, with no log entry.
    float paramValue(int index) override
    {
        return index >= 0 && index < paramCount() ? values[static_cast<size_t>(index)] : 0.0f;
    }
    std::string getId() override { return "fake"; }
    std::string paramValueString(int index) override { return std::to_string(paramValue(index)); }
    bool isActive() override { return active; }
    // Recorded even if the block is already active, so a needless second activation shows up in
    // the log.
    void activate() override
    {
        record("activate");
        active = true;
    }
    void deactivate() override
    {
        record("deactivate");
        active = false;
    }

    void record(const std::string& call)
    {
        if (calls != nullptr)
            calls->push_back(call);
    }

    std::vector<float> values;
    bool active = false;
    std::vector<std::string>* calls;
};

// A block list that records the head's calls and the blocks it holds.
class FakeSigPath : public qv::tarn::ISigPath {
public:
    int blockCount() override { return static_cast<int>(blocks.size()); }
    // The index is not checked and must be below blockCount().
    qv::tarn::IBlock* getBlock(int index) override { return blocks[static_cast<size_t>(index)]; }
    // Blocks from this index on move up by one; an index equal to the count appends. Anything
    // larger is not allowed.
    void addBlock(qv::tarn::IBlock* block, int index) override
    {
        calls.push_back("add " + std::to_string(index));
        blocks.insert(blocks.begin() + index, block);
    }
    // Later blocks move down by one. The block itself is not deleted, as this list only borrows
    // its pointers.
    void removeBlock(int index) override
    {
        calls.push_back("remove " + std::to_string(index));
        blocks.erase(blocks.begin() + index);
    }
    void exchangeBlock(int a, int b) override
    {
        calls.push_back("exchange " + std::to_string(a) + " " + std::to_string(b));
        std::swap(blocks[static_cast<size_t>(a)], blocks[static_cast<size_t>(b)]);
    }
    // Volume adjustment leaves no trace in the log, so the expected call lists hold block
    // operations only.
    void addVolumeAdjust(int) override {}
    void removeVolumeAdjust() override {}
    std::string getBlockName(int) override { return {}; }

    std::vector<qv::tarn::IBlock*> blocks;
    std::vector<std::string> calls;
};

// Block models over fake blocks; ids starting with "bad" are refused.
class FakeBlockFactory : public QvCollection::ItemFactory {
public:
    qv::Result<std::unique_ptr<QvModel>, std::string> operator()(const Json::Value& item) override
    {
        // The object test must come first, because looking up a key in a JSON string or number is
        // an error in jsoncpp.
        if (!item.isObject() || !item["id"].isString())
            return qv::ErrorResult("not a block");
        // rfind with position 0 can match only at the start, so this is a prefix test: "bad1" is
        // refused, "abad" is not.
        if (item["id"].asString().rfind("bad", 0) == 0)
            return qv::ErrorResult("refused " + item["id"].asString());
        auto model = std::make_unique<BlockModel>();
        model->init();
        // The model takes ownership of the block. The item's id is only checked in this factory,
        // not stored in the model.
        model->setCore(new FakeBlock(2));
        return std::unique_ptr<QvModel>(std::move(model));
    }
};

class FakeHead : public AmpHeadModel {
public:
    std::unique_ptr<QvCollection::ItemFactory> getBlockModelFactory() override
    {
        return std::make_unique<FakeBlockFactory>();
    }
};

} // namespace modeltest
