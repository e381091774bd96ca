// A bank archive's names and lists: the lines before a line "%%" are entry
// names, screened as the import screens them before unpacking; the part
// after it is an exported_bank.json and the part after a second "%%" the
// library's bank.json, merged as the import merges them. A screened name
// never leads outside the unpack folder and only UUID texts name folders
// to move.
#include "base/Log.h"
#include "core/PresetMenu/BankExchange.h"
#include "core/PresetMenu/PresetFolders.h"

#include "core/JsonFile.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

std::string_view part(std::string_view& input)
{
    const std::size_t end = input.find("\n%%\n");
    const std::string_view head = input.substr(0, end);
    input = end == std::string_view::npos ? std::string_view() : input.substr(end + 4);
    return head;
}

void check(bool holds)
{
    if (!holds)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool quiet = (qv::log::Sinks::setDefaultSinks({}), true);
    (void)quiet;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view names = part(input);
    while (!names.empty()) {
        const std::size_t end = names.find('\n');
        const auto path = qv::bank_exchange::screenEntryName(names.substr(0, end));
        names = end == std::string_view::npos ? std::string_view() : names.substr(end + 1);
        if (!path)
            continue;
        const std::filesystem::path relative(path->relative);
        check(!path->relative.empty() && relative.is_relative());
        for (const auto& step : relative)
            check(step != ".." && step != "." && step.string().find('\\') == std::string::npos);
        check(("/unpack" / relative).lexically_normal().string().starts_with("/unpack/"));
    }

    Json::Value exported, library;
    json::parseJsonText(part(input), exported);
    json::parseJsonText(part(input), library);
    int n = 0;
    const auto merge = qv::bank_exchange::mergeExportedBanks(exported, library, "2024-05-01_14-03-09", [&] {
        const std::string count = std::to_string(n++);
        return "00000000-0000-0000-0000-" + std::string(12 - count.size(), '0') + count;
    });
    if (merge)
        for (const auto& [old, fresh] : merge->moves)
            check(qv::isUuidFolderName(old) && qv::isUuidFolderName(fresh));
    return 0;
}
