// vertek archive list FILE | extract FILE DIR | pack DIR FILE
//
// The commands use the container files' settings (solid, compressed, 1000000-byte blocks).
// No person answers here: a damaged entry prints its message and ends the command.

#include <fmt/format.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <span>
#include <string>
#include <system_error>

#include "archive/Archiver.h"
#include "cli/Commands.h"
#include "cli/ProgressBar.h"
#include "platform/Cp1252.h"
#include "platform/DurableSave.h"
#include "platform/Error.h"
#include "platform/FileLayer.h"

namespace vertek::cli {

namespace {

namespace fs = std::filesystem;
using namespace vertek::archive;

// One instance is shared by the list, extract and pack subcommands; the parser writes the
// positional values into it before the chosen callback runs. list uses only file.
struct ArchiveArgs {
    std::string file;
    std::string dir;
};

// The Error ends the command with exit code 1 and its message on stderr.
void requireFile(const std::string& file) {
    if (!platform::IsRegularFile(platform::PathFromUtf8(file)))
        throw Error(fmt::format("file not found: {}", file));
}

// Errors of single entries are printed as they happen; the unattended prompt then stops the
// operation with a silent abort.
void reportErrors(TArchiver& a, Context& ctx, ProgressBar& bar) {
    // The TErrorAction is left as the archiver set it. The bar is finished before the entry name,
    // converted from CP-1252 to UTF-8, is written to ctx.err.
    a.OnError = [&ctx, &bar](TArchiverRoot&, const std::exception& e, const TFileEntry& entry,
                             TErrorAction&) {
        bar.finish();
        ctx.err << "vertek: " << platform::cp1252ToUtf8(entry.Name) << ": " << e.what() << '\n';
    };
}

// An archiver with the container settings whose progress moves a bar under `label`; entry
// errors are printed when `printErrors` is set.
struct Session {
    // Declared before bar, so it is built before bar.attach uses it and destroyed after the bar.
    TArchiver a;
    ProgressBar bar;

    // The container settings are applied before the bar is attached and before the error handler
    // is set.
    Session(Context& ctx, const char* label, bool printErrors) : bar(ctx) {
        setContainerSettings(a);
        bar.attach(a, label);
        if (printErrors) reportErrors(a, ctx, bar);
    }
};

// Runs `operation`; an entry error that stopped it (printed already) sets the failure status.
template <class Operation>
void stopOnEntryError(Context& ctx, Operation&& operation) {
    // Only EAbort is turned into an exit status here, with no new message, because OnError already
    // printed one. Any other exception goes on to run(), which prints it.
    try {
        operation();
    } catch (const EAbort&) {
        ctx.exitCode = kExitFailure;
    }
}

// Names follow the order of the table, not bit order, and bits missing from the table show only in
// the hex value. Flags 0 print as "0x00" with no parentheses.
std::string flagNames(std::uint8_t flags, bool archive) {
    static const std::pair<std::uint8_t, const char*> archiveFlags[] = {
        {afCrypted, "crypted"},
        {afCompressed, "compressed"},
        {afSolid, "solid"},
        {afReadOnly, "read-only"},
        {afLastSegment, "last-segment"}};
    static const std::pair<std::uint8_t, const char*> entryFlags[] = {{ffFile, "file"},
                                                                      {ffDirectory, "directory"},
                                                                      {ffLastPart, "last-part"},
                                                                      {ffCrypted, "crypted"}};
    std::string out;
    using Names = std::span<const std::pair<std::uint8_t, const char*>>;
    for (const auto& [bit, name] : archive ? Names(archiveFlags) : Names(entryFlags))
        if (flags & bit) out += (out.empty() ? "" : ",") + std::string(name);
    return fmt::format("0x{:02X}{}", flags, out.empty() ? "" : " (" + out + ")");
}

// A fixed five-character mask in the order R, H, S, D, A; e.g. a read-only directory prints
// "R--D-".
std::string attrText(std::int32_t attr) {
    std::string s = "-----";
    if (attr & faReadOnly) s[0] = 'R';
    if (attr & faHidden) s[1] = 'H';
    if (attr & faSysFile) s[2] = 'S';
    if (attr & faDirectory) s[3] = 'D';
    if (attr & faArchive) s[4] = 'A';
    return s;
}

// Turns "dd/mm/yyyy hh:mm:ss" into "yyyy-mm-dd hh:mm:ss" by position (year at offset 6, month at
// 3, day at 0, time from 11). A zero date, or text of any length but 19, prints "-".
std::string isoDate(double dateTime) {
    const std::string d = formatDateTime(dateTime);  // dd/mm/yyyy hh:mm:ss
    if (d.size() != 19 || dateTime == 0) return "-";
    return d.substr(6, 4) + "-" + d.substr(3, 2) + "-" + d.substr(0, 2) + " " + d.substr(11);
}

// The info sizes are printed with {:.0f}, so they appear without decimals. The comment is
// converted from CP-1252 to UTF-8 before printing.
void printHeader(std::ostream& out, const char* title, const TArchiveHeader& h) {
    out << title << '\n'
        << fmt::format("  Signature       {}\n", h.Signature)
        << fmt::format("  Version         {}\n", h.Version)
        << fmt::format("  ArchiveID       0x{:08X}\n", static_cast<std::uint32_t>(h.ArchiveID))
        << fmt::format("  BlockSize       {}\n", h.BlockSize)
        << fmt::format("  EndOfData       {}\n", h.EndOfData)
        << fmt::format("  Segment         {}\n", h.Segment)
        << fmt::format("  ArchiveFlags    {}\n", flagNames(h.ArchiveFlags, true))
        << fmt::format("  ArchiveInfo     files {}, size {:.0f}, stored {:.0f}\n",
                       h.ArchiveInfo.FileCount, h.ArchiveInfo.Size, h.ArchiveInfo.CompressedSize)
        << fmt::format("  SegmentInfo     files {}, size {:.0f}, stored {:.0f}\n",
                       h.SegmentInfo.FileCount, h.SegmentInfo.Size, h.SegmentInfo.CompressedSize)
        << fmt::format("  Comment         \"{}\"\n", platform::cp1252ToUtf8(h.Comment));
}

// The header seen by the first OnAcceptArchive call is kept as the outer one. Header() is read
// after Enumerate and before Close, and it is printed as the inner header only for a solid
// archive.
void listArchive(const ArchiveArgs& args, Context& ctx) {
    requireFile(args.file);
    Session session(ctx, "Reading", false);
    TArchiver& a = session.a;
    TArchiveHeader outer;
    bool first = true;
    a.OnAcceptArchive = [&](TArchiverRoot&, const TArchiveHeader& h, bool&) {
        if (first) outer = h;
        first = false;
    };
    std::vector<TFileEntry> entries;
    a.Options += TOption::oShowEmptyFolders;
    a.OnEnumeration = [&](TArchiverRoot&, const TFileEntry& e) { entries.push_back(e); };
    a.OpenReadOnly = true;
    a.SetFileName(args.file);
    a.Open();
    a.Enumerate();
    const TArchiveHeader inner = a.Header();
    const bool solid = a.IsSolid();
    a.Close();
    // The bar is ended before the table goes to ctx.out.
    session.bar.finish();

    std::ostream& out = ctx.out;
    printHeader(out, solid ? "Archive (solid):" : "Archive:", outer);
    if (solid) printHeader(out, "Inner archive:", inner);
    out << fmt::format("Entries: {}\n", entries.size());
    // The heading uses the same widths as the rows so the columns line up.
    out << fmt::format("  {:>12} {:>12}  {:19}  {:5}  {:28}  {}\n", "Size", "Stored", "Date",
                       "Attr", "Flags", "Name");
    for (const auto& e : entries)
        out << fmt::format("  {:>12} {:>12}  {:19}  {:5}  {:28}  {}\n", e.Size, e.CompressedSize,
                           isoDate(e.Date), attrText(e.Attr), flagNames(e.Flags, false),
                           platform::cp1252ToUtf8(e.Name));
}

// Entry errors are printed through the session's OnError, and the first one stops the extraction
// with exit code 1.
void extractArchive(const ArchiveArgs& args, Context& ctx) {
    requireFile(args.file);
    Session session(ctx, "Extracting", true);
    TArchiver& a = session.a;
    a.SetFileName(args.file);
    a.ExtractPath = args.dir;
    // The file is only read; a solid one is streamed, not unpacked.
    stopOnEntryError(ctx, [&] { a.ExtractReadOnly(); });
}

void packDirectory(const ArchiveArgs& args, Context& ctx) {
    std::error_code ec;
    const fs::path dir = platform::PathFromUtf8(args.dir);
    if (!platform::IsDirectory(dir)) throw Error(fmt::format("directory not found: {}", args.dir));
    // Both paths are made absolute so that lexically_relative compares them on the same footing;
    // ec is not checked.
    const fs::path target = fs::absolute(platform::PathFromUtf8(args.file), ec);
    const fs::path source = fs::absolute(dir, ec);
    // When the target lies inside the directory, its previous version is not packed.
    std::string ownName;
    // Compared by text only. Example: source /d/x and target /d/x/sub/out.tlk give rel
    // "sub/out.tlk", so ownName becomes "sub\out.tlk" in CP-1252, the form that entry names are
    // matched in. A target outside the directory gives a rel starting with "..", leaving ownName
    // empty and the filter off.
    const fs::path rel = target.lexically_relative(source);
    if (!rel.empty() && *rel.begin() != "..") {
        ownName = platform::PathToUtf8(rel);
        std::replace(ownName.begin(), ownName.end(), '/', '\\');
        ownName = platform::utf8ToCp1252(ownName);
    }
    // A fresh archive is written beside the target and saved over it at the end, so an
    // existing file is replaced whole or not at all (the component would add to it).
    stopOnEntryError(ctx, [&] {
        platform::SaveFileAtomically(target, [&](const fs::path& part) {
            // The component creates the archive itself when the file is missing.
            platform::RemoveFile(part);
            // The Session lives inside the save callback, so its archiver is destroyed, and the
            // part file with it, when the callback returns.
            Session session(ctx, "Packing", true);
            TArchiver& a = session.a;
            a.OnAddFile = [&ownName](TArchiverRoot&, TFileEntry& e, bool& accept) {
                if (!ownName.empty() && e.Name == ownName) accept = false;
            };
            a.SetFileName(platform::PathToUtf8(part));
            a.Open();
            // A false result is turned into an Error. Being thrown inside the save callback, it
            // leaves the existing target as it was, and since it is not EAbort it passes
            // stopOnEntryError and ends the command with exit code 1.
            const bool ok = a.AddDirectory(platform::PathToUtf8(source));
            a.Close();
            if (!ok)
                throw Error(fmt::format("a file of {} disappeared while it was packed", args.dir));
        });
    });
}

}  // namespace

// Each callback captures the shared_ptr, which keeps the arguments alive after this function
// returns, and captures ctx by reference, so ctx must outlive the parse. require_subcommand(1)
// lets exactly one of the three use the shared arguments.
void addArchiveCommand(CLI::App& app, Context& ctx) {
    auto* archive =
        app.add_subcommand("archive", "List, extract and pack TLD/TLK container archives");
    archive->require_subcommand(1);
    auto args = std::make_shared<ArchiveArgs>();

    auto* list = archive->add_subcommand("list", "Print the header fields and every entry of FILE");
    list->add_option("FILE", args->file, "Archive file")->required();
    list->callback([args, &ctx] { listArchive(*args, ctx); });

    auto* extract = archive->add_subcommand("extract", "Extract every entry of FILE below DIR");
    extract->add_option("FILE", args->file, "Archive file")->required();
    extract->add_option("DIR", args->dir, "Target directory (created when missing)")->required();
    extract->callback([args, &ctx] { extractArchive(*args, ctx); });

    auto* pack =
        archive->add_subcommand("pack", "Pack the directory tree DIR into a new archive FILE");
    // pack takes DIR before FILE, the reverse of extract.
    pack->add_option("DIR", args->dir, "Directory to pack")->required();
    pack->add_option("FILE", args->file, "Archive file to write (replaced when it exists)")
        ->required();
    pack->callback([args, &ctx] { packDirectory(*args, ctx); });
}

}  // namespace vertek::cli
