/*
 * Builds a network from a model's JSON text, given directly or read from a path. The version is
 * checked first, then the weights are converted and the metadata is checked, and only then does
 * the architecture name pick a builder, so an unknown name is reported after faults in those. The
 * weights live in a local vector that the builders see as a span, so a network has to copy what it
 * keeps.
 */
#include "neural/ModelLoader.h"

#include "neural/ModelBuilders.h"
#include "neural/ModelFile.h"
#include "neural/ModelSettings.h"

#include <nlohmann/json.hpp>

#include <sstream>
#include <stdexcept>

namespace qv {

using model_settings::member;

namespace {

// Rethrows std::stoi's exceptions with the same type but with the whole version in the message. An
// empty part, such as the patch of "0.5", has no digits and counts as invalid.
int versionPart(const std::string& text, const std::string& version)
{
    try {
        return std::stoi(text);
    } catch (const std::invalid_argument&) {
        throw std::invalid_argument("Invalid version string: " + version);
    } catch (const std::out_of_range&) {
        throw std::out_of_range("Version string out of range: " + version);
    }
}

// Null means no parameters. An empty array throws here, although the LSTM constructor accepts one
// for the same setting.
std::vector<std::string> parametricNames(const nlohmann::json& parametric)
{
    std::vector<std::string> names;
    if (parametric.is_null())
        return names;
    if (!parametric.is_object())
        throw std::runtime_error("model setting \"parametric\" is not an object");
    // Object members come in byte order of their names.
    for (const auto& [name, value] : parametric.items())
        names.push_back(name);
    return names;
}

} // namespace

void verifyModelVersion(const std::string& version)
{
    std::istringstream parts(version);
    std::string major, minor, patch;
    std::getline(parts, major, '.');
    std::getline(parts, minor, '.');
    std::getline(parts, patch);
    // All three parts are converted before any is judged, so "1.x.0" is reported as invalid and
    // not as unsupported.
    const int a = versionPart(major, version);
    const int b = versionPart(minor, version);
    const int c = versionPart(patch, version);
    if (a < 0 || b < 0 || c < 0)
        throw std::invalid_argument("Negative version component: " + version);
    if (a != 0 || b != 5)
        throw model_settings::unsupportedVersion(version);
}

std::unique_ptr<DSP<float>> get_dsp(const std::string& path)
{
    return get_dsp_from_json(model_file::readModelFile(path));
}

std::unique_ptr<DSP<float>> get_dsp_from_json(std::string_view text)
{
    const nlohmann::json model = nlohmann::json::parse(text);
    verifyModelVersion(model_settings::toString(member(model, "version"), "version"));
    // These references point into model, or at the null that member shares, so model has to stay
    // alive until the network is built.
    const nlohmann::json& architecture = member(model, "architecture");
    const nlohmann::json& config = member(model, "config");
    // Tested separately because member would give null for an absent key and toFloatList would
    // turn that into an empty list. An explicit null still passes as one.
    if (!model.contains("weights"))
        throw std::runtime_error("Corrupted model file is missing weights.");
    const std::vector<float> weights = model_settings::toFloatList(model["weights"], "weights");
    // The loudness has no effect on the sound, but a file that gives one
    // must give a number.
    const nlohmann::json& metadata = member(model, "metadata");
    // Called for its throw when "metadata" is neither null nor an object; the result is dropped.
    member(metadata, "loudness");
    if (metadata.is_object() && metadata.contains("loudness"))
        model_settings::toDouble(metadata["loudness"], "loudness");

    // A value that is not a string becomes an empty name, matches no architecture and ends in the
    // throw below.
    const std::string name = architecture.is_string() ? architecture.get<std::string>() : std::string();
    if (name == "Linear")
        return model_builders::makeLinear(config, weights);
    if (name == "ConvNet")
        return model_builders::makeConvNet(config, weights);
    // Any "parametric" setting is left unread here: the network gets null, so it has no parameters
    // and input_size must be 1.
    if (name == "LSTM")
        return model_builders::makeLSTM(config, weights, nullptr);
    if (name == "CatLSTM")
        return model_builders::makeLSTM(config, weights, member(config, "parametric"));
    if (name == "WaveNet")
        return model_builders::makeWaveNet(config, weights, {});
    if (name == "CatWaveNet")
        return model_builders::makeWaveNet(config, weights, parametricNames(member(config, "parametric")));
    throw std::runtime_error("Unrecognized architecture");
}

} // namespace qv
