/*
 * Sets up the amp catalogue and effect registry that the signal path tests share, and builds
 * presets as JSON for them. prepare() fills both once per process and must run before ampPreset(),
 * which looks up the amp's cabinet parameters in the installed catalogue. parseJson() turns those
 * texts into values.
 */
#include "ProductFixtures.h"

#include "support/ProbeFx.h"

#include "Lib/FxRegistry.h"

#include <json/json.h>

#include <mutex>
#include <sstream>

namespace productfixture {

namespace {

const char* kPanelData = R"({"sigPath": {"blocks": {"items": [
    {"id": "Amp.Transformer", "isActive": true, "selected": "true"},
    {"id": "Amp.PostProcessing", "isActive": true}]}}})";

// Two controls act on the first stage and one on the second. Of the switch positions only the
// first has a combination: [1, 0, 0] stands for 0.5.
const char* kPanelLayout = R"([
    {"type": "knob", "displayName": "Gain", "blockInfo": {"id": "Amp.Transformer", "instanceOrder": 0, "index": 0}},
    {"type": "compositeSwitch", "numSwitches": 3, "displayNames": ["A", "B", "C"],
     "blockInfo": {"id": "Amp.Transformer", "instanceOrder": 0, "index": 3},
     "combinations": [{"configuration": [1, 0, 0], "val": 0.5}]},
    {"type": "knob", "displayName": "Level", "blockInfo": {"id": "Amp.PostProcessing", "instanceOrder": 0, "index": 0}}])";

} // namespace

void prepare()
{
    // Fixtures call this again for each test; call_once turns the later calls into no-ops and
    // makes callers on other threads wait for the first.
    static std::once_flag once;
    std::call_once(once, [] {
        DravikLib::initFactories();
        for (const char* key : {"LIVE.", "LIVE.Hidden", "LIVE", "TimeModeler", "Test.Overridden"})
            DravikLib::addFactory(key, std::make_unique<DravikLib::FxFactory<ProbeFx>>());
        // Static because setAmpCatalogue gets its address: the catalogue has to stay alive after
        // this lambda returns.
        static FolderAmpCatalogue catalogue(std::filesystem::path(LUMORA_SOURCE_DIR) / "resources" / "FactoryLumoraAmps");
        catalogue.add(kPanelAmp, kPanelData, kPanelLayout, R"([{"id": 3, "value": 0.5}])");
        catalogue.add(kOverridden, kPanelData, "[]", "[]");
        catalogue.add(kNeuralName, kPanelData, "[]", "[]");
        qv::setAmpCatalogue(&catalogue);
    });
}

Json::Value parseJson(const std::string& text)
{
    Json::Value value;
    Json::CharReaderBuilder builder;
    std::string errors;
    std::istringstream stream(text);
    Json::parseFromStream(builder, stream, &value, &errors);
    return value;
}

Json::Value ampPreset(const std::string& name, const std::string& ampId)
{
    const std::optional<std::string> cab = qv::ampCatalogue().cabinetParamsText(ampId);
    // An amp without cabinet text counts as an empty list, so the loop below appends nothing and
    // the cabinet has no "param" at all. For kPanelAmp it gets the one entry with id 3 and value
    // 0.5.
    Json::Value cabParams = parseJson(cab.value_or("[]"));
    Json::Value preset;
    preset["name"] = name;
    preset["bpm"] = 100;
    // A reference into preset, so the appends below fill the preset itself. append stores a copy,
    // so each object must be complete before it is added.
    Json::Value& chain = preset["sigPath"];
    Json::Value amp;
    amp["dspId"] = "TarnOneAmp";
    amp["ampId"] = ampId;
    amp["id"] = name + "-amp";
    amp["active"] = true;
    chain.append(amp);
    Json::Value spring;
    spring["dspId"] = "Amp.SpringReverbTank";
    spring["id"] = name + "-spring";
    spring["active"] = true;
    chain.append(spring);
    Json::Value cabinet;
    cabinet["dspId"] = "DorvelCab";
    cabinet["id"] = name + "-amp"; // an amp and its cabinet share the id
    cabinet["active"] = true;
    for (const Json::Value& entry : cabParams)
        cabinet["param"].append(entry);
    chain.append(cabinet);
    return preset;
}

} // namespace productfixture
