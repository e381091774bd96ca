// Installs the gear lists for one user (scripts/install runs it):
//
//   lumora-gearlists key <key file> [--from <deployment key file>]
//       makes the key file (a random key, mode 0600) unless there is one;
//       an existing key is kept. With --from, the key file takes the
//       deployment's key (its file readable by its owner only) instead.
//   lumora-gearlists encrypt <key file> <source folder> <GearLists folder>
//       encrypts <source folder>/AmpList.json, CabList.json and FxList.json
//       (tools/gear/gen_gear_lists.py) with that key into <GearLists
//       folder>/AmpList, CabList and FxList.
//
// The key travels only in its file, never on a command line. Each document
// is decoded as the catalogue decodes it before anything is written, so a
// broken list is never installed; each file is replaced whole (temporary
// file and rename). Exit status 0 on success, 1 on failure, 2 on bad usage.
#include "core/Gear/GearListKey.h"
#include "core/Gear/GearManager.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace {

namespace fs = std::filesystem;

int fail(const std::string& message)
{
    std::fprintf(stderr, "lumora-gearlists: %s\n", message.c_str());
    return 1;
}

template <typename T>
qv::Result<std::string, std::string> checkedList(const fs::path& source)
{
    std::ifstream in(source, std::ios::binary);
    if (!in.is_open())
        return qv::ErrorResult("cannot read " + source.string());
    std::stringstream text;
    text << in.rdbuf();
    auto document = qv::json::parseString(text.str());
    if (document.hasError())
        return qv::ErrorResult(source.string() + ": " + document.error());
    auto list = gearlist::decode<typename GearManager::GearData<T>::List>(document.value());
    if (list.hasError())
        return qv::ErrorResult(source.string() + ": " + list.error());
    return text.str();
}

bool writeFile(const fs::path& path, const std::vector<std::uint8_t>& bytes)
{
    auto temporary = path;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        if (!out.flush())
            return false;
    }
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (ec)
        fs::remove(temporary, ec);
    return !ec;
}

int installKey(const fs::path& keyFile, const fs::path& from)
{
    auto key = gearlist::readKeyFile(from);
    if (key.hasError())
        return fail("key file " + from.string() + ": " + key.error());
    if (const auto current = gearlist::readKeyFile(keyFile); current.hasValue() && current.value() == key.value()) {
        std::printf("kept %s\n", keyFile.c_str());
        return 0;
    }
    if (auto installed = gearlist::installKeyFile(keyFile, key.value()); installed.hasError())
        return fail("key file " + from.string() + ": " + installed.error());
    std::printf("installed %s from %s\n", keyFile.c_str(), from.c_str());
    return 0;
}

int makeKey(const fs::path& keyFile)
{
    auto made = gearlist::ensureKeyFile(keyFile);
    if (made.hasError())
        return fail(made.error());
    std::printf("%s %s\n", made.value() ? "made" : "kept", keyFile.c_str());
    return 0;
}

int encryptLists(const fs::path& keyFile, const fs::path& sources, const fs::path& destination)
{
    auto key = gearlist::readKeyFile(keyFile);
    if (key.hasError())
        return fail("key file " + keyFile.string() + ": " + key.error());

    const qv::Result<std::string, std::string> lists[] = {checkedList<gear::Amp>(sources / "AmpList.json"),
                                                          checkedList<gear::Cab>(sources / "CabList.json"),
                                                          checkedList<gear::Fx>(sources / "FxList.json")};
    const char* names[] = {"AmpList", "CabList", "FxList"};
    for (const auto& list : lists)
        if (list.hasError())
            return fail(list.error());

    std::error_code ec;
    fs::create_directories(destination, ec);
    if (ec)
        return fail("cannot make " + destination.string() + ": " + ec.message());
    for (std::size_t i = 0; i < std::size(names); ++i) {
        auto bytes = gearlist::encrypt(lists[i].value(), key.value());
        if (bytes.hasError())
            return fail("key file " + keyFile.string() + ": " + bytes.error());
        if (!writeFile(destination / names[i], bytes.value()))
            return fail("cannot write " + (destination / names[i]).string());
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "key" && argc == 3)
        return makeKey(argv[2]);
    if (command == "key" && argc == 5 && std::string(argv[3]) == "--from")
        return installKey(argv[2], argv[4]);
    if (command == "encrypt" && argc == 5)
        return encryptLists(argv[2], argv[3], argv[4]);
    std::fprintf(stderr, "usage: lumora-gearlists key <key file> [--from <deployment key file>]\n"
                         "       lumora-gearlists encrypt <key file> <source folder> <GearLists folder>\n");
    return 2;
}
