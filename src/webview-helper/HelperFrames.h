#pragma once
// Frames exchanged between the plug-in and its web view helper process over
// one stream socket: a little-endian 32-bit header length, a little-endian
// 32-bit body length, the header as JSON text and the body as raw bytes.
// The header names the message ("t") and carries its small fields; scripts,
// request and response bodies travel in the body, unescaped.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv::webview {

struct Frame
{
    nlohmann::json header;
    std::string body;

    std::string type() const { return header.value("t", std::string{}); }
};

// Larger frames mean a broken or hostile peer; the reader stops there.
inline constexpr std::uint32_t kMaxHeaderBytes = 1u << 20;
inline constexpr std::uint32_t kMaxBodyBytes = 256u << 20;

std::string encodeFrame(const nlohmann::json& header, std::string_view body = {});

// Collects bytes as they arrive and hands out whole frames.
class FrameReader
{
public:
    void append(const char* data, std::size_t size);
    // The next complete frame, or nothing until more bytes arrive. After a
    // malformed frame it returns nothing for good and failed() is true.
    std::optional<Frame> next();
    bool failed() const { return broken; }

private:
    std::string pending;
    std::size_t readPos = 0;
    bool broken = false;
};

} // namespace qv::webview
