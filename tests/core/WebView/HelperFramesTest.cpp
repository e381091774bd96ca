/*
 * Checks that what encodeFrame writes comes back whole from FrameReader, however the bytes are cut
 * up, and that one bad frame ends the stream for good. Bytes go in through append, and next is
 * called until it has no further frame to give.
 */
#include "HelperFrames.h"

#include <gtest/gtest.h>

namespace qv::webview {
namespace {

TEST(HelperFrames, FramesSurviveArrivingInPiecesAndBackToBack)
{
    const std::string body("script with \"quotes\", \0 a NUL and \xc3\xbc", 40);
    const std::string bytes = encodeFrame({{"t", "eval"}, {"n", 1}}, body) + encodeFrame({{"t", "reload"}});
    FrameReader reader;
    std::vector<Frame> frames;
    for (char c : bytes)
    {
        reader.append(&c, 1);
        while (auto frame = reader.next())
            frames.push_back(std::move(*frame));
    }
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0].type(), "eval");
    EXPECT_EQ(frames[0].body, body);
    EXPECT_EQ(frames[1].type(), "reload");
    EXPECT_TRUE(frames[1].body.empty());
    EXPECT_FALSE(reader.failed());
}

TEST(HelperFrames, OversizedOrMalformedFramesStopTheReader)
{
    // Read as little-endian, the first four bytes are the length of the JSON part: 3 for abc, 2
    // for [] and 2147483647 here. Such a length must fail at once, without waiting for that many
    // bytes to arrive.
    const std::string oversized("\xff\xff\xff\x7f\0\0\0\0", 8);
    const std::string notJson = std::string("\x03\0\0\0\0\0\0\0", 8) + "abc";
    const std::string notObject = std::string("\x02\0\0\0\0\0\0\0", 8) + "[]";
    for (const auto& bytes : {oversized, notJson, notObject})
    {
        FrameReader reader;
        reader.append(bytes.data(), bytes.size());
        EXPECT_FALSE(reader.next().has_value());
        EXPECT_TRUE(reader.failed());
        const std::string good = encodeFrame({{"t", "x"}});
        reader.append(good.data(), good.size());
        EXPECT_FALSE(reader.next().has_value()) << "a broken stream stays broken";
    }
}

} // namespace
} // namespace qv::webview
