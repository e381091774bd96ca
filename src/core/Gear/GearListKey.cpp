/*
 * Creates, reads and replaces the private key file, and encrypts list files with such a key. Both
 * ways of writing a key first make the missing folders and then create a new file exclusively; a
 * replacement adds a rename over the old file. Encryption produces the byte order that decryptFile
 * takes apart.
 */
#include "core/Gear/GearListKey.h"

#include "core/Gear/EncryptedGearList.h"

#include <botan/auto_rng.h>
#include <botan/cipher_mode.h>
#include <botan/hex.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace gearlist {

namespace {

// Counts decoded bytes, not characters: 32 digits and a line end give 16. Text that is not
// hexadecimal gives 0, which fails the caller's comparison with 16.
std::size_t keyLength(std::string_view keyHex)
{
    try {
        return Botan::hex_decode_locked(std::string(keyHex), true).size();
    } catch (const std::exception&) {
        return 0;
    }
}

// Makes the folders of `path` that are missing, private; existing ones keep
// their modes.
qv::Result<void, std::string> makePrivateFolders(const std::filesystem::path& path)
{
    std::error_code ec;
    std::filesystem::path missing;
    // Climbs until a folder exists, leaving the topmost missing one in `missing`. For /a/b/c/key
    // with only /a present it visits /a/b/c and /a/b and ends with /a/b.
    for (auto folder = path.parent_path(); !folder.empty() && !std::filesystem::exists(folder, ec);
         folder = folder.parent_path())
        missing = folder;
    if (missing.empty())
        return {};
    std::filesystem::create_directories(path.parent_path(), ec);
    if (ec)
        return qv::ErrorResult("cannot make " + path.parent_path().string() + ": " + ec.message());
    // create_directories gives modes that depend on the umask, so the new folders are set to 0700
    // here, from the deepest up to `missing` and no further; /a in the example keeps its mode.
    for (auto folder = path.parent_path();; folder = folder.parent_path()) {
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
        if (folder == missing)
            break;
    }
    return {};
}

// Writes a new file of mode 0600; O_EXCL and O_NOFOLLOW: nothing is ever
// written through a file or a link that is already there.
qv::Result<void, std::string> writeNewPrivateFile(const std::filesystem::path& path, const std::string& text)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return qv::ErrorResult("cannot make " + path.string() + ": " + std::strerror(errno));
    // A short write counts as a failure, and the incomplete file is removed below so that it
    // cannot pass for a key.
    const bool written = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(path.c_str());
        return qv::ErrorResult("cannot write " + path.string());
    }
    return {};
}

} // namespace

std::string randomKey()
{
    Botan::AutoSeeded_RNG rng;
    return Botan::hex_encode(rng.random_vec(16));
}

qv::Result<std::string, std::string> readKeyFile(const std::filesystem::path& keyFile)
{
    struct stat st {};
    // stat() follows links, so a link is judged by the type and mode of its target.
    if (::stat(keyFile.c_str(), &st) != 0)
        return qv::ErrorResult("no key file");
    // Any group or other bit is enough to refuse: 0640 fails on the group's read bit, 0600 passes.
    if (!S_ISREG(st.st_mode) || (st.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return qv::ErrorResult("not a file readable by its owner only");
    std::ifstream in(keyFile, std::ios::binary);
    if (!in.is_open())
        return qv::ErrorResult("cannot be read");
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

qv::Result<bool, std::string> ensureKeyFile(const std::filesystem::path& keyFile)
{
    std::error_code ec;
    // symlink_status looks at the link itself, so even a link whose target is gone counts as
    // present and is left alone. Should a file appear after this check, the exclusive open fails
    // instead of overwriting it.
    if (std::filesystem::exists(std::filesystem::symlink_status(keyFile, ec)))
        return false;
    if (auto folders = makePrivateFolders(keyFile); folders.hasError())
        return qv::ErrorResult(std::move(folders).error());
    if (auto written = writeNewPrivateFile(keyFile, randomKey() + "\n"); written.hasError())
        return qv::ErrorResult(std::move(written).error());
    return true;
}

qv::Result<void, std::string> installKeyFile(const std::filesystem::path& keyFile, const std::string& keyText)
{
    // Checked before anything touches the disk, so a bad text leaves folders and the current key
    // as they were.
    if (keyLength(keyText) != 16)
        return qv::ErrorResult("not a key of 32 hexadecimal digits");
    if (auto folders = makePrivateFolders(keyFile); folders.hasError())
        return folders;
    // A leftover ".new" file from an interrupted run would make the exclusive open fail, so it is
    // removed first.
    auto temporary = keyFile;
    temporary += ".new";
    ::unlink(temporary.c_str());
    if (auto written = writeNewPrivateFile(temporary, keyText); written.hasError())
        return written;
    if (::rename(temporary.c_str(), keyFile.c_str()) != 0) {
        // The reason is saved before unlink(), which may change errno.
        const std::string reason = std::strerror(errno);
        ::unlink(temporary.c_str());
        return qv::ErrorResult("cannot replace " + keyFile.string() + ": " + reason);
    }
    return {};
}

qv::Result<std::vector<std::uint8_t>, std::string> encrypt(std::string_view plaintext, std::string_view keyHex)
{
    auto mode = Botan::Cipher_Mode::create(std::string(defaultCipher), Botan::ENCRYPTION);
    if (!mode)
        return qv::ErrorResult("cipher is not available");
    Botan::secure_vector<std::uint8_t> key;
    try {
        key = Botan::hex_decode_locked(std::string(keyHex), true);
    } catch (const std::exception&) {
        return qv::ErrorResult("the key setting is not hexadecimal text");
    }
    // Checked ahead of set_key(), which throws on a wrong length and is not inside a try block
    // here.
    if (!mode->key_spec().valid_keylength(key.size()))
        return qv::ErrorResult("invalid key length");
    mode->set_key(key);

    Botan::AutoSeeded_RNG rng;
    // Drawn anew for each call: GCM loses its protection when a nonce is used twice with the same
    // key.
    const auto nonce = rng.random_vec(mode->default_nonce_length());
    mode->start(nonce);
    Botan::secure_vector<std::uint8_t> buffer(plaintext.begin(), plaintext.end());
    // Encrypts in place and appends the tag, so 100 bytes of plaintext become 116, and 128 once
    // the nonce is added.
    mode->finish(buffer);
    std::vector<std::uint8_t> file(buffer.begin(), buffer.end());
    file.insert(file.end(), nonce.begin(), nonce.end());
    return file;
}

} // namespace gearlist
