// JUCE writes an LV2 bundle's Turtle files by loading the built plug-in,
// which constructs a processor and with it the user's folders and log. This
// runs JUCE's own writer with HOME and the XDG folders in a temporary folder,
// so building never touches the builder's home.
#include <cstdlib>
#include <filesystem>
#include <string>

int juceLv2TurtleDumpMain(int argc, const char** argv);

int main(int argc, const char** argv)
{
    namespace fs = std::filesystem;
    std::string pattern = (fs::temp_directory_path() / "lumora-lv2-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr)
        return 1;
    const fs::path home = made;
    ::setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR"})
        ::unsetenv(name);
    const int status = juceLv2TurtleDumpMain(argc, argv);
    std::error_code ec;
    fs::remove_all(home, ec);
    return status;
}
