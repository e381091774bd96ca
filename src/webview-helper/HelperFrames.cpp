/*
 * Turns messages into length-prefixed byte strings and cuts a received byte stream back into
 * frames. append adds bytes behind a read position and next takes one frame from there, so a
 * caller repeats next until it returns nothing. A malformed frame sets broken, and both then
 * ignore further input.
 */
#include "HelperFrames.h"

namespace qv::webview {
namespace {

void putU32(std::string& out, std::uint32_t v)
{
    // Shifting gives the same byte order on every host: 0x0102 is written as 02 01 00 00.
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((v >> (8 * i)) & 0xffu));
}

std::uint32_t getU32(const char* p)
{
    std::uint32_t v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

} // namespace

std::string encodeFrame(const nlohmann::json& header, std::string_view body)
{
    // Invalid UTF-8 in a string is replaced; the default handler would throw.
    const std::string text = header.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string out;
    out.reserve(8 + text.size() + body.size());
    putU32(out, static_cast<std::uint32_t>(text.size()));
    putU32(out, static_cast<std::uint32_t>(body.size()));
    out += text;
    out.append(body.data(), body.size());
    return out;
}

void FrameReader::append(const char* data, std::size_t size)
{
    if (broken)
        return;
    // Drop what was consumed before growing, so a long session does not keep
    // every byte it ever read.
    if (readPos > 0 && readPos == pending.size())
    {
        pending.clear();
        readPos = 0;
    }
    else if (readPos > (1u << 16))
    {
        // Erasing moves the unread tail forward, so it waits until more than 65536 bytes are
        // consumed.
        pending.erase(0, readPos);
        readPos = 0;
    }
    pending.append(data, size);
}

std::optional<Frame> FrameReader::next()
{
    if (broken || pending.size() - readPos < 8)
        return std::nullopt;
    const char* p = pending.data() + readPos;
    const std::uint32_t headerBytes = getU32(p);
    const std::uint32_t bodyBytes = getU32(p + 4);
    if (headerBytes == 0 || headerBytes > kMaxHeaderBytes || bodyBytes > kMaxBodyBytes)
    {
        broken = true;
        return std::nullopt;
    }
    // The limits checked above keep this 32-bit sum from wrapping. Nothing is consumed yet, so a
    // later call reads the lengths again.
    if (pending.size() - readPos < 8u + headerBytes + bodyBytes)
        return std::nullopt;

    Frame frame;
    frame.header = nlohmann::json::parse(p + 8, p + 8 + headerBytes, nullptr, false);
    if (frame.header.is_discarded() || ! frame.header.is_object())
    {
        broken = true;
        return std::nullopt;
    }
    frame.body.assign(p + 8 + headerBytes, bodyBytes);
    readPos += 8u + headerBytes + bodyBytes;
    return frame;
}

} // namespace qv::webview
