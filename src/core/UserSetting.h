#pragma once

// The user-setting file ".qvlumora_user_setting" in the documents folder:
// one JSON object shared by every plug-in instance, in this process and in
// others, where each part of the program keeps members of its own (the
// page's saved data under "FrontEndData", the guitar-modelling family's
// flags). Every read and every read-modify-write cycle holds one
// process-wide lock, and a cycle keeps the members it does not change.
#include <json/value.h>

#include <filesystem>
#include <functional>

namespace qv::user_setting {

// <documents>/Quorvane/LUMORA/.qvlumora_user_setting
std::filesystem::path defaultPath();

// The file's object; null when the file is missing, does not parse or
// holds another kind of value.
Json::Value read(const std::filesystem::path& file = defaultPath());

// Reads the file's object (an empty object when the file is missing or
// holds none), lets `change` alter it and writes it back whole, styled with
// CR LF line ends, replacing the file in one step (its folders are made
// when missing). A file that is there but holds no JSON object is first
// kept beside it as "<name>.bak" (WARN), so nothing the user had is lost
// unseen; when it cannot be kept, nothing is written. False (logged) when
// the file could not be written. keptUnreadable, when given, tells whether
// an unreadable file was set aside.
bool update(const std::function<void(Json::Value& document)>& change,
            const std::filesystem::path& file = defaultPath(), bool* keptUnreadable = nullptr);

} // namespace qv::user_setting
