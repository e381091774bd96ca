// JUCE writes an LV2 bundle's Turtle files by loading the built plug-in,
// which constructs a processor and with it the user's folders and log. This
// runs JUCE's own writer with HOME and the XDG folders in a temporary folder,
// so building never touches the builder's home, then mends what the writer
// gets wrong for this plug-in (tidyTurtle below).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

int juceLv2TurtleDumpMain(int argc, const char** argv);

namespace {

namespace fs = std::filesystem;

std::string readText(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

bool replaceOnce(std::string& text, const std::string& from, const std::string& to)
{
    const auto at = text.find(from);
    if (at == std::string::npos)
        return false;
    text.replace(at, from.size(), to);
    return true;
}

// The text without the blank-line separated statements that `drop` picks.
template <typename Drop>
std::string withoutStatements(const std::string& text, Drop drop)
{
    std::string kept;
    std::size_t at = 0;
    while (at < text.size()) {
        auto end = text.find("\n\n", at);
        end = end == std::string::npos ? text.size() : end + 2;
        const std::string statement = text.substr(at, end - at);
        if (!drop(statement))
            kept += statement;
        at = end;
    }
    return kept;
}

// What hosts and validators report about JUCE's Turtle for this plug-in:
// - dsp.ttl names no class beyond lv2:Plugin, so hosts list the plug-in
//   under no category: it is an amplifier (and a doap:Project, which its
//   doap members need where the schemas are read without inference);
// - the maintainer's foaf:mbox holds the maker's e-mail as written, and an
//   empty one resolves to the file's own path: a mailbox that is not a
//   "mailto:" address is left out;
// - manifest.ttl offers the processor's one unnamed program as a preset
//   with an empty label: unnamed presets are left out;
// - ui.ttl lists ui:noUserResize, a host feature, as extension data of the
//   UI, and opts:interface, extension data, as a feature.
// A writer whose output no longer has these shapes fails the build, so a
// new JUCE is looked at rather than mended blindly.
bool tidyTurtle(const fs::path& bundle)
{
    std::string dsp = readText(bundle / "dsp.ttl");
    if (!replaceOnce(dsp, "\ta lv2:Plugin ;\n", "\ta lv2:Plugin , doap:Project , lv2:AmplifierPlugin ;\n")) {
        std::fprintf(stderr, "dsp.ttl: no plug-in class line to extend\n");
        return false;
    }
    std::string lines;
    std::istringstream in(dsp);
    for (std::string line; std::getline(in, line);)
        if (line.find("foaf:mbox <") == std::string::npos || line.find("foaf:mbox <mailto:") != std::string::npos)
            lines += line + "\n";

    const std::string manifest = withoutStatements(readText(bundle / "manifest.ttl"), [](const std::string& s) {
        return s.find("a pset:Preset ;") != std::string::npos && s.find("rdfs:label \"\" ;") != std::string::npos;
    });

    std::string ui = readText(bundle / "ui.ttl");
    if (!ui.empty() && !(replaceOnce(ui, "\t\topts:interface ,\n\t\tui:noUserResize ,\n\t\tui:resize ;\n",
                                     "\t\topts:interface ,\n\t\tui:resize ;\n") &&
                         replaceOnce(ui, " ,\n\t\topts:interface ,\n\t\topts:options ;\n", " ,\n\t\topts:options ;\n"))) {
        std::fprintf(stderr, "ui.ttl: the extension data or feature lists have changed\n");
        return false;
    }

    std::ofstream(bundle / "dsp.ttl", std::ios::binary | std::ios::trunc) << lines;
    std::ofstream(bundle / "manifest.ttl", std::ios::binary | std::ios::trunc) << manifest;
    if (!ui.empty())
        std::ofstream(bundle / "ui.ttl", std::ios::binary | std::ios::trunc) << ui;
    return true;
}

} // namespace

int main(int argc, const char** argv)
{
    std::string pattern = (fs::temp_directory_path() / "lumora-lv2-XXXXXX").string();
    const char* made = ::mkdtemp(pattern.data());
    if (made == nullptr)
        return 1;
    const fs::path home = made;
    ::setenv("HOME", home.c_str(), 1);
    for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME", "XDG_DOCUMENTS_DIR"})
        ::unsetenv(name);
    int status = juceLv2TurtleDumpMain(argc, argv);
    std::error_code ec;
    fs::remove_all(home, ec);
    if (status == 0 && argc > 1 && !tidyTurtle(fs::absolute(argv[1]).parent_path()))
        status = 1;
    return status;
}
