#pragma once

// Answers questions about the machine: the hardware (MAC) address of the
// primary Ethernet interface, as six two-digit lower-case hexadecimal numbers
// joined by colons ("02:fc:00:00:00:01").
//
// On this platform the primary interface is the one that carries the default
// route (/proc/net/route), else the first Ethernet interface other than the
// loopback in name order; its address is read from /sys/class/net. No shell
// command is run.

#include <exception>
#include <filesystem>
#include <string>

namespace qv {

class DeviceManager {
public:
    struct InvalidMacAddressException : std::exception {
        const char* what() const noexcept override { return "Invalid MAC address."; }
    };
    struct MacAddressNotFoundException : std::exception {
        const char* what() const noexcept override { return "MAC address not found."; }
    };

    virtual ~DeviceManager() = default;
    // Throws MacAddressNotFoundException when no interface or address is
    // found, InvalidMacAddressException when the address is not six bytes.
    virtual std::string getMACAddress() = 0;

    // The process-wide device manager, created on first use.
    static DeviceManager& get();
};

class DeviceManagerLinuxImp : public DeviceManager {
public:
    // The roots of /proc and /sys (tests pass folders of their own).
    explicit DeviceManagerLinuxImp(std::filesystem::path procRoot = "/proc", std::filesystem::path sysRoot = "/sys");

    std::string getMACAddress() override;

private:
    std::string primaryInterface() const;

    std::filesystem::path procRoot_;
    std::filesystem::path sysRoot_;
};

} // namespace qv
