// A model name from the page selects a regular file of the model folder and
// nothing else; the refusals happen before anything is read.
#include "neural/ModelFile.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// Gives each test a fresh model folder holding one valid file, with outside.nam beside it as the
// target for names and links that try to leave the folder.
class ModelFile : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folders.
        root = fs::temp_directory_path() / ("model-file-" + std::to_string(::getpid()));
        // Clears what an earlier run with the same id may have left; an existing FIFO or link
        // would make its creation fail.
        fs::remove_all(root);
        folder = root / "nam_models";
        fs::create_directories(folder / "sub");
        write(folder / "amp.nam", "{}");
        write(root / "outside.nam", "{}");
    }
    void TearDown() override { fs::remove_all(root); }

    // The stream is a temporary, so the file is flushed and closed when the statement ends.
    static void write(const fs::path& path, const std::string& text) { std::ofstream(path) << text; }

    // The refusal's message, or "" when the name is taken.
    std::string refusal(const std::string& name) const
    {
        // Only std::runtime_error counts as a refusal; any other exception escapes and fails the
        // test.
        try {
            model_file::modelPathIn(folder, name);
            return "";
        } catch (const std::runtime_error& e) {
            return e.what();
        }
    }

    fs::path root;
    fs::path folder;
};

TEST_F(ModelFile, OnlyPlainNamesOfRegularFilesInTheFolderAreTaken)
{
    ASSERT_EQ(::mkfifo((folder / "pipe.nam").c_str(), 0600), 0);
    // The names of the links are plain, so the target decides: out.nam leads outside and is
    // refused, while alias.nam and deep.nam stay within the folder, the latter through a subfolder
    // that may not be named directly.
    fs::create_symlink(root / "outside.nam", folder / "out.nam");
    fs::create_symlink(folder / "amp.nam", folder / "alias.nam");
    write(folder / "sub" / "deep.nam", "{}");
    fs::create_symlink(folder / "sub" / "deep.nam", folder / "deep.nam");
    {
        std::ofstream big(folder / "big.nam");
    }
    // Sets the length without writing data, so 100 MiB, over the limit of 64, costs no writing.
    fs::resize_file(folder / "big.nam", std::uintmax_t{100} << 20);

    // The explicit length 9 keeps the zero byte inside the string; cut off there, the name would
    // read as the valid amp.nam.
    const std::pair<std::string, const char*> rows[] = {
        {"amp.nam", ""},
        {"alias.nam", ""},
        {"deep.nam", ""},
        {"../outside.nam", "not a plain file name"},
        {(root / "outside.nam").string(), "not a plain file name"},
        {"sub/deep.nam", "not a plain file name"},
        {"..", "not a plain file name"},
        {".", "not a plain file name"},
        {"", "not a plain file name"},
        {"a\\b.nam", "not a plain file name"},
        {std::string("amp.nam\0x", 9), "not a plain file name"},
        {std::string(256, 'a'), "not a plain file name"},
        {"out.nam", "it lies outside the model folder"},
        {"pipe.nam", "not a regular file"},
        {"sub", "not a regular file"},
        {"big.nam", "larger than 64 MiB"},
        {"missing.nam", "Config JSON doesn't exist!\n"},
    };
    for (const auto& [name, why] : rows) {
        SCOPED_TRACE(name);
        const std::string message = refusal(name);
        // An empty reason marks a name that is accepted; the others need only appear somewhere in
        // the message.
        if (*why == '\0')
            EXPECT_EQ(message, "");
        else
            EXPECT_NE(message.find(why), std::string::npos) << message;
    }
    // The result is the resolved target, not the link. readModelFile depends on this, since it
    // refuses a path that is itself a link.
    EXPECT_EQ(model_file::modelPathIn(folder, "alias.nam"), fs::canonical(folder / "amp.nam"));
}

TEST_F(ModelFile, ReadingRefusesWhatIsNotAPlainBoundedFile)
{
    write(folder / "model.nam", "{\"version\": \"0.5.4\"}");
    EXPECT_EQ(model_file::readModelFile((folder / "model.nam").string()), "{\"version\": \"0.5.4\"}");

    ASSERT_EQ(::mkfifo((folder / "pipe.nam").c_str(), 0600), 0);
    // The link points to a good file in the same folder and is refused all the same: reading does
    // not follow links.
    fs::create_symlink(folder / "model.nam", folder / "link.nam");
    {
        std::ofstream big(folder / "big.nam");
    }
    fs::resize_file(folder / "big.nam", std::uintmax_t{100} << 20);
    // No writer ever opens the FIFO: a blocking open would hang here.
    for (const char* name : {"pipe.nam", "link.nam", "big.nam"})
        EXPECT_THROW(model_file::readModelFile((folder / name).string()), std::runtime_error) << name;
    // A missing file has its own message, compared in full here, down to the newline at its end.
    try {
        model_file::readModelFile((folder / "missing.nam").string());
        ADD_FAILURE();
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Config JSON doesn't exist!\n");
    }
}

} // namespace
