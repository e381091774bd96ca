/*
 * Checks how a MAC address is chosen and validated, first on the host itself and then on small
 * proc and sys trees written to a fresh folder. A test adds interfaces and routes and then asks
 * for the address, which builds a new reader over both folders, so the files must be in place by
 * then. The cases cover the default route's precedence, the fallback by interface name and the two
 * exceptions.
 */
#include "core/DeviceManager.h"

#include "TemporaryHome.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace {

struct FakeMachine {
    FakeMachine()
        : root(freshFolder("machine"))
    {
        std::filesystem::create_directories(root / "proc" / "net");
        std::ofstream(root / "proc" / "net" / "route")
            << "Iface\tDestination\tGateway \tFlags\tRefCnt\tUse\tMetric\tMask\t\tMTU\tWindow\tIRTT\n";
    }
    void route(const std::string& name, const std::string& destination, const std::string& flags)
    {
        // Append mode keeps the header and earlier rows; the temporary stream closes at the end of
        // the statement, so the row is on disk before mac() reads.
        std::ofstream(root / "proc" / "net" / "route", std::ios::app)
            << name << "\t" << destination << "\t010200C0\t" << flags << "\t0\t0\t0\t00000000\t0\t0\t0\n";
    }
    void interface(const std::string& name, int type, const std::string& address)
    {
        const auto folder = root / "sys" / "class" / "net" / name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder / "type") << type << "\n";
        // An empty address leaves the file out altogether, which differs from a file holding bad
        // text.
        if (!address.empty())
            std::ofstream(folder / "address") << address << "\n";
    }
    std::string mac() { return qv::DeviceManagerLinuxImp(root / "proc", root / "sys").getMACAddress(); }

    std::filesystem::path root;
};

} // namespace

TEST(DeviceManager, ThisMachineGivesSeventeenLowerCaseCharacters)
{
    const std::string mac = qv::DeviceManager::get().getMACAddress();
    EXPECT_EQ(mac.size(), 17u);
    EXPECT_TRUE(std::regex_match(mac, std::regex("([0-9a-f]{2}:){5}[0-9a-f]{2}"))) << mac;
}

TEST(DeviceManager, DefaultRouteInterfaceComesFirst)
{
    FakeMachine machine;
    machine.interface("eth0", 1, "02:00:00:00:00:01");
    machine.interface("eth1", 1, "0A:1B:2C:3D:4E:5F");
    // This destination is a subnet, so eth0 loses although it sorts first; eth1 wins through
    // destination 00000000.
    machine.route("eth0", "000200C0", "0001");
    machine.route("eth1", "00000000", "0003");
    EXPECT_EQ(machine.mac(), "0a:1b:2c:3d:4e:5f");
}

TEST(DeviceManager, WithoutADefaultRouteTheFirstEthernetInterfaceByName)
{
    FakeMachine machine;
    machine.interface("lo", 772, "00:00:00:00:00:00");
    machine.interface("ib0", 32, "80:00:00:48:fe:80:00:00:00:00:00:00:00:00:00:00:00:00:00:01");
    machine.interface("wlan0", 1, "aa:bb:cc:dd:ee:ff");
    // Added last but first by name, so creation order cannot explain the result.
    machine.interface("enp3s0", 1, "11:22:33:44:55:66");
    // A default route that is down does not count.
    machine.route("wlan0", "00000000", "0002");
    EXPECT_EQ(machine.mac(), "11:22:33:44:55:66");
}

TEST(DeviceManager, MissingOrMalformedAddressesThrow)
{
    FakeMachine none;
    none.interface("lo", 772, "00:00:00:00:00:00");
    try {
        none.mac();
        FAIL() << "no interface";
    } catch (const qv::DeviceManager::MacAddressNotFoundException& e) {
        EXPECT_STREQ(e.what(), "MAC address not found.");
    }

    FakeMachine noAddress;
    noAddress.interface("eth0", 1, "");
    EXPECT_THROW(noAddress.mac(), qv::DeviceManager::MacAddressNotFoundException);

    // Five groups, wrong separators, a non-hexadecimal digit and seven groups; the last shows that
    // a valid prefix is not enough.
    for (const char* bad : {"02:fc:00:00:00", "02-fc-00-00-00-01", "02:fc:00:00:00:0g", "02:fc:00:00:00:01:02"}) {
        FakeMachine machine;
        machine.interface("eth0", 1, bad);
        try {
            machine.mac();
            // Unlike FAIL, this does not return from the test, so the remaining texts are still
            // tried.
            ADD_FAILURE() << bad;
        } catch (const qv::DeviceManager::InvalidMacAddressException& e) {
            EXPECT_STREQ(e.what(), "Invalid MAC address.");
        }
    }
}
