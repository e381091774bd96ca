#pragma once

// Bank zip files: writing chosen banks of the library into one archive and
// adding the banks of an archive to the library (message thread; the
// dialogs stay with the caller).
#include "core/PresetMenu/BankExchange.h"

#include <json/value.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace qv {
class PresetMenu;
}

namespace qv::bank_archive {

// What an import may unpack; an archive beyond either is refused whole.
struct Limits {
    std::size_t maxEntries = bank_exchange::kMaxEntries;
    std::uint64_t maxBytes = bank_exchange::kMaxUnpackedBytes; // as inflated, whatever the archive declares
};

// Writes "exported_banks_(<time>).zip" into the folder: the banks' files,
// then exported_bank.json, every entry stored. The archive appears only
// once all of it was written. False when an id names no bank folder (or is
// no UUID text), bank.json cannot be read while ids are given, or writing
// failed.
bool write(const Json::Value& bankIds, PresetMenu& library, const std::filesystem::path& folder);

// Unpacks the archive into a private folder (links and names leading
// elsewhere are skipped) and adds its banks to the library. False when it
// is no archive of banks, is past the limits, or adding them failed; the
// library then stays as it was.
bool read(const std::filesystem::path& archive, PresetMenu& library, const Limits& limits = {});

} // namespace qv::bank_archive
