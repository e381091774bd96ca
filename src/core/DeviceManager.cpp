/*
 * Finds the primary network interface by reading kernel text files below two root folders, then
 * reads and checks that interface's hardware address. The address lookup asks for the interface
 * name first and turns an empty name into the not-found exception. Nothing is cached between
 * calls, so a changed route shows in the next answer.
 */
#include "core/DeviceManager.h"

#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <array>
#include <fstream>
#include <sstream>
#include <vector>

namespace qv {

namespace {

constexpr int ethernetType = 1; // ARPHRD_ETHER

std::string firstLine(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

bool isInterfaceName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

} // namespace

DeviceManager& DeviceManager::get()
{
    // Constructed on the first call with the default roots; C++ makes this initialisation safe
    // when several threads arrive together.
    static DeviceManagerLinuxImp manager;
    return manager;
}

DeviceManagerLinuxImp::DeviceManagerLinuxImp(std::filesystem::path procRoot, std::filesystem::path sysRoot)
    : procRoot_(std::move(procRoot))
    , sysRoot_(std::move(sysRoot))
{
}

std::string DeviceManagerLinuxImp::primaryInterface() const
{
    // Iface Destination Gateway Flags ... Mask ...: the default route has
    // destination and mask 0 and the "up" flag.
    std::ifstream routes(procRoot_ / "net" / "route");
    std::string line;
    std::getline(routes, line); // column titles
    while (std::getline(routes, line)) {
        // A line with fewer than eight fields, such as a blank one, is skipped.
        std::istringstream fields(line);
        std::string name, destination, gateway, flags, refCount, use, metric, mask;
        if (!(fields >> name >> destination >> gateway >> flags >> refCount >> use >> metric >> mask))
            continue;
        // The flags are hexadecimal text: "0003" gives 3, and 3 & 1 is 1, so the route is up.
        const bool up = (std::strtoul(flags.c_str(), nullptr, 16) & 0x1) != 0;
        if (up && destination == "00000000" && mask == "00000000" && name != "lo" && isInterfaceName(name))
            return name;
    }

    const auto netFolder = sysRoot_ / "class" / "net";
    std::vector<std::string> names;
    // With the error code, a folder that cannot be opened gives an empty loop, and so an empty
    // name, instead of an exception.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(netFolder, ec))
        names.push_back(entry.path().filename().string());
    // Directory order is unspecified; sorting makes the choice repeatable, eth0 before eth1.
    std::sort(names.begin(), names.end());
    for (const auto& name : names) {
        if (name == "lo" || !isInterfaceName(name))
            continue;
        if (firstLine(netFolder / name / "type") == std::to_string(ethernetType))
            return name;
    }
    return {};
}

std::string DeviceManagerLinuxImp::getMACAddress()
{
    const auto name = primaryInterface();
    if (name.empty())
        throw MacAddressNotFoundException();
    const auto addressFile = sysRoot_ / "class" / "net" / name / "address";
    if (!std::filesystem::exists(addressFile))
        throw MacAddressNotFoundException();
    const std::string text = firstLine(addressFile);

    // Exactly six two-digit hexadecimal bytes joined by colons.
    std::array<unsigned, 6> bytes{};
    // Six bytes of two digits and five colons make 17 characters, which also keeps the fixed
    // offsets below inside the text.
    if (text.size() != 17)
        throw InvalidMacAddressException();
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Byte i starts at i * 3: byte 5 covers characters 15 and 16 and has no colon after it,
        // hence the i < 5 test.
        const auto part = text.substr(i * 3, 2);
        if (!std::isxdigit(static_cast<unsigned char>(part[0])) || !std::isxdigit(static_cast<unsigned char>(part[1]))
            || (i < 5 && text[i * 3 + 2] != ':'))
            throw InvalidMacAddressException();
        bytes[i] = static_cast<unsigned>(std::stoul(part, nullptr, 16));
    }
    return fmt::format("{:02x}:{:02x}:{:02x}:{:02x}:{:02x}:{:02x}", bytes[0], bytes[1], bytes[2], bytes[3], bytes[4],
                       bytes[5]);
}

} // namespace qv
