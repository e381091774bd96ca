#pragma once

// Presets exchanged with the online preset service through the page:
// downloads stored into banks (one by one, a list of them, or a cloud
// bank's fresh copy replacing the old ones) and the upload data of a stored
// preset or of the sound playing now.
#include "core/PresetMenu/PresetMenu.h"

#include <json/value.h>

#include <string>

class LiveSigPathModel;

namespace qv::shared_presets {

// Stores one download entry (under a free name in its bank when asked),
// holding the model's edit mutex and then the library's lock throughout,
// so no upgrade or reload comes between its files. The model's save result.
Json::Value saveDownload(LiveSigPathModel& model, PresetMenu& library, const Json::Value& entry, bool freeName);

// Stores the download entries in order, each under a free name in its
// bank; stops at the first one refused (earlier ones stay stored). True
// when every entry was stored (an empty list included).
bool saveDownloadList(LiveSigPathModel& model, PresetMenu& library, const Json::Value& list);

// Stores the entry into its bank, then removes the bank's earlier copies
// (presets with the entry's cloud id; none for an empty id) and drops them
// from the favourites. When the current preset was among them, the last
// preset of the bank with the entry's name becomes current. A refused entry
// removes nothing. The model's save result.
Json::Value saveToCloudBank(LiveSigPathModel& model, PresetMenu& library, const Json::Value& entry);

// The upload data of a stored preset (its data.json restyled, its metadata,
// the scene slot names), local paths cut; {} when no bank holds it or its
// data.json does not parse.
Json::Value uploadDataOf(PresetMenu& library, const std::string& presetUuid);

// The upload data of the sound playing now (compact preset text) with the
// current preset's metadata ({} without one); null when the sound does not
// serialise to JSON.
Json::Value uploadDataOfCurrent(const LiveSigPathModel& model, PresetMenu& library);

} // namespace qv::shared_presets
