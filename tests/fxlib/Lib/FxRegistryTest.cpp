/*
 * Checks the registry that maps string keys to effect factories: key order, exact lookup, separate
 * instances and repeated filling. The registry is shared by the whole process, so each test calls
 * addTestKeys itself and does not depend on another having run. Lookups then go through CreateFx
 * and SizeOfFx.
 */
#include "Lib/FxRegistry.h"
#include "support/ProbeFx.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>

using namespace DravikLib;

namespace {

// Test-only entries, beside whatever the product registers.
void addTestKeys()
{
    initFactories();
    for (const char* key : {"Test.Zeta", "Test.alpha", "Test.Amp"})
        addFactory(key, std::make_unique<FxFactory<ProbeFx>>());
}

} // namespace

TEST(FxRegistry, KeysComeInByteWiseOrder)
{
    addTestKeys();
    const auto ids = GetFxIds();
    EXPECT_EQ(ids.size(), factories.size());
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end(), [](const std::string& a, const std::string& b) {
        // Compares the common length first; on a tie the shorter key comes first, so a prefix
        // sorts before its extensions.
        return std::memcmp(a.data(), b.data(), std::min(a.size(), b.size())) < 0 ||
               (std::memcmp(a.data(), b.data(), std::min(a.size(), b.size())) == 0 && a.size() < b.size());
    }));
    const auto at = [&](const char* key) { return std::find(ids.begin(), ids.end(), key) - ids.begin(); };
    EXPECT_LT(at("Test.Amp"), at("Test.Zeta"));
    EXPECT_LT(at("Test.Zeta"), at("Test.alpha")); // capitals sort before small letters
}

TEST(FxRegistry, KeysMatchExactly)
{
    addTestKeys();
    // CreateFx hands over ownership, hence the unique_ptr.
    std::unique_ptr<IFxCommon> hit(CreateFx("Test.Amp"));
    EXPECT_NE(hit, nullptr);
    for (const char* miss : {"test.amp", "", "Test.Amp ", "Nonexistent"}) {
        EXPECT_EQ(CreateFx(miss), nullptr) << miss;
        // An unknown key yields a null effect and a size of 0 rather than an exception.
        EXPECT_EQ(SizeOfFx(miss), 0) << miss;
    }
    EXPECT_EQ(SizeOfFx("Test.Amp"), static_cast<int>(sizeof(ProbeFx)));
}

TEST(FxRegistry, EachCallMakesAnIndependentInstance)
{
    addTestKeys();
    std::unique_ptr<IFxCommon> a(CreateFx("Test.Amp")), b(CreateFx("Test.Amp"));
    ASSERT_NE(a.get(), b.get());
    a->setParameter(ProbeFx::kGain, 0.9f);
    // The second instance still holds the default of 0.5.
    EXPECT_EQ(b->getParameter(ProbeFx::kGain), 0.5f);
}

TEST(FxRegistry, FillingTwiceChangesNothing)
{
    addTestKeys();
    const size_t before = factories.size();
    initFactories();
    initFactories();
    EXPECT_EQ(factories.size(), before);
}
