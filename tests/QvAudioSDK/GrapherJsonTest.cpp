#include "DualPathFixture.h"

#include "QvAudioSDK/live_integration/SigpathGrapher/SigpathGroupGrapherSerializer.h"

#include <gtest/gtest.h>

#include <json/json.h>

using namespace enginetest;

namespace {

// Each processor's name; the effect named "skip" gets no entry.
class NameDelegate : public qv::SigpathGroupGrapherSerializeDelegate {
public:
    explicit NameDelegate(const ChainFixture& chain) : chain_(chain) {}
    Json::Value Serialize(const qv::audioprocessor::AudioProcessor& processor) const override
    {
        const std::string name = chain_.nameOf(&processor);
        return name == "skip" ? Json::Value() : Json::Value(name);
    }

private:
    const ChainFixture& chain_;
};

std::string compact(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

std::string grapherJson(const ChainFixture& chain)
{
    const NameDelegate delegate(chain);
    return compact(qv::SigpathGroupGrapherSerializer(delegate).Serialize(*chain.flow.grapher()));
}

} // namespace

TEST(GrapherJson, WritesEveryGroupKindAsSingleOrDual)
{
    ChainLayout layout;
    layout.before = {"A", "skip"};
    layout.split = true;
    layout.pathA = {"C"};
    layout.pathB = {};
    layout.sections = {Section{{"M"}, {"E"}, {"F"}}};
    layout.after = {};
    ChainFixture chain(layout);
    // The splitter ends the first group, a missing entry shortens its array,
    // an empty path B stays an empty array, middle effects are a single
    // group, and the mixer group over an empty chain holds only the mixer.
    EXPECT_EQ(grapherJson(chain), R"([{"Fxs":["A","Splitter"],"purpose":"single"},)"
                                  R"({"Fxs":[["C"],[]],"purpose":"dual"},)"
                                  R"({"Fxs":["M"],"purpose":"single"},)"
                                  R"({"Fxs":[["E"],["F"]],"purpose":"dual"},)"
                                  R"({"Fxs":["Mixer"],"purpose":"single"}])");
}

TEST(GrapherJson, AnEmptyGroupListIsNull)
{
    qv::LiveSoundFlowImpl flow(nullptr);
    const ChainFixture other{ChainLayout{}};
    const NameDelegate delegate(other);
    EXPECT_TRUE(qv::SigpathGroupGrapherSerializer(delegate).Serialize(*flow.grapher()).isNull());
}
