/*
 * Checks that resizing to the current length leaves the pointer and contents alone, that another
 * length gives zeroed samples, and that reserved capacity is reused without allocating.
 */
#include "Common/AutoBuffer.h"

#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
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

TEST(AutoBuffer, LengthsWithinTheReservedCapacityAllocateNothingAndStillZeroFill)
{
    AutoBuffer b;
    b.reserve(4096);
    // Counting starts after the reserve, so its own allocation is left out of the total.
    AllocationScope scope;
    for (int n : {1, 7, 4096, 33, 4096, 0, 128}) {
        float* x = b.resizeTo(n);
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(x[i], 0.0f) << "length " << n;
        std::fill_n(x, n, 3.0f);
        // For n = 0 the index falls back to 0, which is readable because the reserve left storage
        // behind, and the value is compared with itself.
        EXPECT_EQ(b.resizeTo(n)[n > 0 ? n - 1 : 0], n > 0 ? 3.0f : b.data[0]) << "the same length keeps its contents";
    }
    EXPECT_EQ(scope.count(), 0u);
    // Past the capacity it grows.
    b.resizeTo(5000);
    EXPECT_EQ(b.capacity, 5000);
    EXPECT_EQ(b.data[4999], 0.0f);
}
