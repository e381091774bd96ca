#include "Common/AutoBuffer.h"

#include <gtest/gtest.h>

#include <new>

TEST(AutoBuffer, SameSizeKeepsTheContentsNewSizeZeroFills)
{
    AutoBuffer b;
    EXPECT_EQ(b.size, 0);
    EXPECT_EQ(b.data, nullptr);
    EXPECT_FALSE(b.owned);
    float* first = b.resizeTo(4);
    first[2] = 5.0f;
    EXPECT_EQ(b.resizeTo(4), first);
    EXPECT_EQ(b.data[2], 5.0f);
    float* second = b.resizeTo(8);
    EXPECT_EQ(b.size, 8);
    EXPECT_TRUE(b.owned);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(second[i], 0.0f);
}

TEST(AutoBuffer, NegativeSizeThrows)
{
    AutoBuffer b;
    EXPECT_THROW(b.resizeTo(-1), std::bad_alloc);
}
