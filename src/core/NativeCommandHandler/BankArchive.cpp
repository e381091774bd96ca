/*
 * Packs chosen banks into a zip and brings the banks of a zip into the library. Both directions go
 * through a scratch folder: write puts the bank list there and adds it after the files named by
 * the export plan, while read inflates the archive there, within the limits, and hands the folder
 * to importUnpackedBanks. Planning, name screening and the import itself belong to bank_exchange.
 */
#include "core/NativeCommandHandler/BankArchive.h"

#include "core/JsonFile.h"
#include "core/PresetMenu/PresetMenu.h"

#include <juce_core/juce_core.h>

#include <fstream>
#include <memory>
#include <optional>
#include <sys/stat.h>

namespace fs = std::filesystem;

namespace qv::bank_archive {

namespace exchange = qv::bank_exchange;

namespace {

bool isLinkEntry(const juce::ZipFile::ZipEntry& entry)
{
    // Zips made on Unix keep the file mode in the upper 16 bits of the external attributes, so the
    // link type is tested there as well as in JUCE's flag.
    return entry.isSymbolicLink || ((entry.externalFileAttributes >> 16) & S_IFMT) == S_IFLNK;
}

// Unpacks the archive's entries into the folder, skipping links and names
// that would lead elsewhere; false for an archive past the limits.
bool unpackArchive(juce::ZipFile& zip, const fs::path& folder, const Limits& limits)
{
    if (static_cast<std::size_t>(zip.getNumEntries()) > limits.maxEntries)
        return false;
    // One total for the whole archive: many small entries count against maxBytes just as one large
    // entry does.
    std::uint64_t unpacked = 0;
    for (int i = 0; i < zip.getNumEntries(); ++i) {
        const juce::ZipFile::ZipEntry* entry = zip.getEntry(i);
        if (entry == nullptr || isLinkEntry(*entry))
            continue;
        const std::optional<exchange::EntryPath> path = exchange::screenEntryName(entry->filename.toStdString());
        if (!path)
            continue;
        const fs::path target = folder / path->relative;
        std::error_code ec;
        fs::create_directories(path->folder ? target : target.parent_path(), ec);
        if (path->folder || ec)
            continue;
        const std::unique_ptr<juce::InputStream> in(zip.createStreamForEntry(i));
        std::ofstream out(target, std::ios::binary | std::ios::trunc);
        if (in == nullptr || !out)
            continue;
        char block[8192];
        for (int n; (n = in->read(block, sizeof block)) > 0;) {
            // Counted as inflated, whatever the archive declares.
            unpacked += static_cast<std::uint64_t>(n);
            // Checked before the block is written, so no more than maxBytes reach the disk.
            if (unpacked > limits.maxBytes)
                return false;
            out.write(block, n);
        }
    }
    return true;
}

} // namespace

bool write(const Json::Value& bankIds, PresetMenu& library, const fs::path& folder)
{
    // Must live until writeToStream is done: the builder only notes the added files and reads
    // them, the bank list included, while writing.
    const exchange::ScratchFolder scratch;
    const PresetMenu::Lock guard = library.lock();
    const std::optional<exchange::ExportPlan> plan = exchange::planExport(bankIds, library.getPath(false));
    const fs::path listFile = scratch.path() / exchange::kExportedBankFile;
    if (!plan || scratch.path().empty() || !json::writeJsonToFile(plan->document, json::StyledFile{listFile}))
        return false;
    juce::ZipFile::Builder builder;
    for (const auto& [name, file] : plan->files)
        builder.addFile(juce::File(file.string()), 0, juce::String(name));
    builder.addFile(juce::File(listFile.string()), 0, exchange::kExportedBankFile);

    std::error_code ec;
    fs::create_directories(folder, ec);
    const juce::File archive((folder / ("exported_banks_(" + exchange::currentTimeString() + ").zip")).string());
    // Lies beside the target and is deleted with this object, so an early return leaves no partial
    // archive.
    juce::TemporaryFile temporary(archive);
    {
        juce::FileOutputStream out(temporary.getFile(), 16384);
        if (!out.openedOk() || !builder.writeToStream(out, nullptr))
            return false;
        // Buffered bytes can still fail to reach the disk, so the status is asked after the flush.
        // The block then closes the stream before the file is renamed.
        out.flush();
        if (out.getStatus().failed())
            return false;
    }
    // The archive takes its name only once all of it was written.
    return temporary.overwriteTargetFileWithTemporary();
}

bool read(const fs::path& archive, PresetMenu& library, const Limits& limits)
{
    const exchange::ScratchFolder scratch;
    if (scratch.path().empty())
        return false;
    {
        // A file that is no zip yields no entries and passes unpackArchive; refusing it is left to
        // importUnpackedBanks.
        juce::ZipFile zip{juce::File(archive.string())};
        if (!unpackArchive(zip, scratch.path(), limits))
            return false;
    }
    return exchange::importUnpackedBanks(scratch.path(), library, exchange::currentTimeString());
}

} // namespace qv::bank_archive
