/*
 * Tests the life of the gear list key: creating it privately, keeping it, replacing it with a
 * deployment's key and refusing to read it when its permissions are too open. The tests inspect
 * file modes and contents on disk after the calls. The last one uses keys to encrypt a list and
 * read it back, tying the key's text form to the encrypted layout.
 */
#include "core/Gear/GearListKey.h"

#include "core/Gear/EncryptedGearList.h"

#include "GearFixtures.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace gearfixture;
namespace fs = std::filesystem;

namespace {

// Reads the mode without following a link, and the mask drops the file type bits so that the
// result compares directly with values such as 0600.
unsigned modeOf(const fs::path& path)
{
    struct stat st {};
    ::lstat(path.c_str(), &st);
    return st.st_mode & 07777;
}

} // namespace

TEST(GearListKey, AMissingKeyIsMadePrivateAndAnExistingOneKept)
{
    const auto folder = freshFolder("key-made");
    const auto keyFile = folder / "data" / "Quorvane" / "LUMORA" / "gearlist.key";
    // Taken before the call, since the test relies on the mode staying the same and not on a
    // particular value.
    const unsigned folderMode = modeOf(folder);
    const auto made = gearlist::ensureKeyFile(keyFile);
    ASSERT_TRUE(made.hasValue()) << made.error();
    // True means that a key was made; the second call below gives false because one is already
    // there.
    EXPECT_TRUE(made.value());
    EXPECT_EQ(modeOf(keyFile), 0600u);
    EXPECT_EQ(modeOf(keyFile.parent_path()), 0700u);
    EXPECT_EQ(modeOf(folder / "data"), 0700u);
    EXPECT_EQ(modeOf(folder), folderMode) << "an existing folder keeps its mode";

    const auto key = gearlist::readKeyFile(keyFile);
    ASSERT_TRUE(key.hasValue()) << key.error();
    // 32 hexadecimal digits for a 16-byte key, plus a newline. The first character outside the
    // upper-case digits is at index 32, so all those before it are valid.
    ASSERT_EQ(key.value().size(), 33u);
    EXPECT_EQ(key.value().find_first_not_of("0123456789ABCDEF"), 32u);
    EXPECT_EQ(key.value().back(), '\n');

    EXPECT_FALSE(gearlist::ensureKeyFile(keyFile).value());
    EXPECT_EQ(gearlist::readKeyFile(keyFile).value(), key.value());
    // Two users' keys differ.
    EXPECT_TRUE(gearlist::ensureKeyFile(folder / "other.key").value());
    EXPECT_NE(gearlist::readKeyFile(folder / "other.key").value(), key.value());
}

TEST(GearListKey, ADeploymentsKeyReplacesTheUsersOnlyWhenItIsAKey)
{
    const auto folder = freshFolder("key-deployment");
    const auto keyFile = folder / "LUMORA" / "gearlist.key";
    ASSERT_TRUE(gearlist::ensureKeyFile(keyFile).value());
    const auto before = gearlist::readKeyFile(keyFile).value();

    // Empty, too short, not hexadecimal, and one byte too long; after all four the old key must
    // still be readable unchanged.
    for (const std::string& bad : std::vector<std::string>{"", "0123", "not hexadecimal text", randomKey() + "00"})
        EXPECT_TRUE(gearlist::installKeyFile(keyFile, bad).hasError()) << bad;
    EXPECT_EQ(gearlist::readKeyFile(keyFile).value(), before);

    const std::string deployment = randomKey() + "\n";
    ASSERT_TRUE(gearlist::installKeyFile(keyFile, deployment).hasValue());
    // The text is kept as given, with its trailing newline.
    EXPECT_EQ(gearlist::readKeyFile(keyFile).value(), deployment);
    EXPECT_EQ(modeOf(keyFile), 0600u);
    // No file of this name may stay beside the key once installing has succeeded.
    EXPECT_FALSE(fs::exists(folder / "LUMORA" / "gearlist.key.new"));
    // Into a fresh home, too.
    ASSERT_TRUE(gearlist::installKeyFile(folder / "fresh" / "gearlist.key", deployment).hasValue());
    EXPECT_EQ(modeOf(folder / "fresh"), 0700u);
}

TEST(GearListKey, NothingIsWrittenThroughALinkInTheKeysPlace)
{
    const auto folder = freshFolder("key-link");
    // The link's target does not exist, so an ordinary creating open would follow the link and
    // make "elsewhere". The link counts as something already in place, hence false and not an
    // error.
    fs::create_symlink(folder / "elsewhere", folder / "gearlist.key");
    EXPECT_FALSE(gearlist::ensureKeyFile(folder / "gearlist.key").value());
    EXPECT_FALSE(fs::exists(folder / "elsewhere"));
    EXPECT_TRUE(gearlist::readKeyFile(folder / "gearlist.key").hasError());
}

TEST(GearListKey, AKeyOthersMayReadIsRefused)
{
    const auto folder = freshFolder("key-open");
    // The content is a valid key, so a refusal below can come only from the mode.
    writeText(folder / "gearlist.key", randomKey());
    // Group read, other read, and both: either bit alone is enough for refusal. Owner-only 0400 is
    // then accepted, even without write permission.
    for (const unsigned mode : {0640u, 0604u, 0644u}) {
        ::chmod((folder / "gearlist.key").c_str(), mode);
        EXPECT_TRUE(gearlist::readKeyFile(folder / "gearlist.key").hasError()) << std::oct << mode;
    }
    ::chmod((folder / "gearlist.key").c_str(), 0400);
    EXPECT_TRUE(gearlist::readKeyFile(folder / "gearlist.key").hasValue());
    // A folder in place of the key file is an error as well.
    EXPECT_TRUE(gearlist::readKeyFile(folder).hasError());
}

TEST(GearListKey, EncryptedListsHaveTheInstalledLayoutAndAFreshNonce)
{
    const auto folder = freshFolder("encrypt");
    const std::string key = randomKey();
    const std::string plaintext = R"({"version": "1.0.0", "value": {"a": {}}})";
    const auto first = gearlist::encrypt(plaintext, key);
    // White space around the key is tolerated, so a key file's text can be passed with its
    // newline.
    const auto second = gearlist::encrypt(plaintext, " " + key + "\n");
    ASSERT_TRUE(first.hasValue()) << first.error();
    ASSERT_TRUE(second.hasValue()) << second.error();
    // GCM keeps the plaintext's length; the 28 extra bytes are the 16-byte tag and the 12-byte
    // nonce.
    EXPECT_EQ(first.value().size(), plaintext.size() + 28);
    // The last 12 bytes are the nonce, new at every call.
    EXPECT_FALSE(std::equal(first.value().end() - 12, first.value().end(), second.value().end() - 12));

    writeBytes(folder / "List", first.value());
    const auto read = gearlist::decryptFile(folder / "List", key);
    ASSERT_TRUE(read.hasValue()) << read.error();
    EXPECT_EQ(read.value(), plaintext);
    // Another key of the right length is detected by the tag, so no garbled plaintext is returned.
    EXPECT_EQ(gearlist::decryptFile(folder / "List", randomKey()).error(), "failed to authenticate");

    // 30 digits make only 15 bytes, while the "zz" key has the right length but cannot be decoded.
    EXPECT_EQ(gearlist::encrypt(plaintext, key.substr(0, 30)).error(), "invalid key length");
    EXPECT_TRUE(gearlist::encrypt(plaintext, "zz" + key.substr(2)).hasError());
}
