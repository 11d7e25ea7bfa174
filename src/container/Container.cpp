#include "container/Container.h"

#include <cstdio>
#include <system_error>

#include "archive/ArchiverErrors.h"
#include "archive/Messages.h"
#include "db/Schema.h"
#include "db/Upgrade.h"
#include "platform/DbVersion.h"
#include "platform/DurableSave.h"
#include "platform/Error.h"
#include "platform/FileLayer.h"

namespace vertek::container {
namespace fs = std::filesystem;

namespace {

std::string text(const fs::path& p) { return platform::PathToUtf8(p); }

// --- names -----------------------------------------------------------------------------------

bool pathExists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

fs::path folderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

// A free name beside `target` for a container being written: "~<name>.<n>.tmp".
fs::path freeSiblingName(const fs::path& target) {
    const fs::path dir = folderOf(target);
    const std::string base = "~" + target.filename().string() + ".";
    for (unsigned n = 0;; ++n) {
        char tag[16];
        std::snprintf(tag, sizeof tag, "%03X.tmp", n);
        const fs::path candidate = dir / (base + tag);
        if (!pathExists(candidate)) return candidate;
    }
}

bool samePath(const fs::path& a, const fs::path& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    if (fs::equivalent(a, b, ec)) return true;
    const fs::path na = fs::absolute(a, ec).lexically_normal();
    const fs::path nb = fs::absolute(b, ec).lexically_normal();
    return na == nb;
}

// Whether `dir` holds the description file in any letter case.
bool holdsDefFile(const fs::path& dir) {
    std::error_code ec;
    return fs::is_regular_file(DefFilePath(dir), ec);
}

bool isEmptyDir(const fs::path& dir) {
    std::error_code ec;
    return fs::is_directory(dir, ec) && fs::is_empty(dir, ec) && !ec;
}

// A container marked read-only is not replaced.
void refuseReadOnly(const fs::path& file, const archive::TArchMessages& messages) {
    const auto status = platform::fileLayer().status(file);
    if (status && status->kind == platform::FileKind::Regular && status->readOnly)
        throw archive::EArchiver(messages.ArchiveIsReadOnly + ": " + text(file));
}

// The new file gets the rights of the one it replaces, where the system allows.
void keepPermissions(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    if (pathExists(from)) platform::fileLayer().copyPermissions(from, to, ec);
}

// A container can only be written into an existing folder.
void requireFolder(const fs::path& file) {
    std::error_code ec;
    if (!fs::is_directory(folderOf(file), ec))
        throw archive::EArchiver(
            archive::formatMessage(archive::containerMessages().CannotCreateFile, {text(file)}));
}

}  // namespace

fs::path BackupName(const fs::path& file) {
    fs::path bkp = file;
    bkp.replace_extension(".bkp");
    return bkp;
}

Tdmtld::~Tdmtld() {
    try {
        CloseDatabase();
    } catch (...) {
        // A module going away cannot report anything; the directory may stay for reuse.
    }
}

// --- working directories ---------------------------------------------------------------------

fs::path Tdmtld::MakeWorkDir(const fs::path& FileName) {
    const fs::path name = FileName.filename();
    const std::string stem = name.has_extension() ? name.stem().string() : name.string();
    std::error_code ec;
    // Names run .000 to .FFF and on; a name held by anything but a directory is skipped.
    for (unsigned n = 0; n <= 0xFFFFF; ++n) {
        char ext[16];
        std::snprintf(ext, sizeof ext, ".%03X", n);
        const fs::path candidate = workRoot_ / (stem + ext);
        const auto status = fs::symlink_status(candidate, ec);
        if (fs::exists(status)) {
            if (fs::is_directory(status) && !holdsDefFile(candidate)) return candidate;
            continue;
        }
        // Made here, so that a name another process takes at the same moment is passed over.
        fs::create_directories(workRoot_, ec);
        if (fs::create_directory(candidate, ec)) return candidate;
        if (ec || !fs::is_directory(candidate, ec)) {
            Stage = kStageMakeWorkDirFailed;
            return candidate;
        }
    }
    // Every name is taken by a working database: none may be handed out.
    Stage = kStageMakeWorkDirFailed;
    throw Error(archive::containerMessages().CannotCreateDir);
}

void Tdmtld::RemoveWorkDir(const fs::path& Dir) {
    if (Dir.empty() || !holdsDefFile(Dir)) return;
    std::error_code ec;
    for (fs::directory_iterator it(Dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code ec2;
        if (!it->is_directory(ec2) || it->is_symlink(ec2)) fs::remove(it->path(), ec2);
    }
    WorkDirRemoved = fs::remove(Dir, ec) && !ec;
}

// --- opening ---------------------------------------------------------------------------------

fs::path Tdmtld::ExtractArchive(const fs::path& FileName) {
    return ExtractInto(FileName, FileName);
}

// Extracts the archive `archivePath` into a working directory named after `FileName`.
fs::path Tdmtld::ExtractInto(const fs::path& archivePath, const fs::path& FileName) {
    fs::path Dir;
    bool ours = false;
    try {
        Stage = kStageExtractNameSet;
        ArcTLD.SetFileName(text(archivePath));
        Dir = MakeWorkDir(FileName);
        ours = isEmptyDir(Dir);
        ArcTLD.ExtractPath = text(Dir);
        Stage = kStageExtractOpen;
        // Only an existing regular file is opened: opening a missing one would create it, and
        // reading a pipe or device could block.
        std::error_code ec;
        if (fs::is_regular_file(archivePath, ec)) {
            archiveErrors_ = 0;
            try {
                ArcTLD.Open();
            } catch (const std::exception& e) {
                // Not a readable archive: its reason is shown (unless the archive showed it
                // already), then it is reported below as a missing file, left unchanged.
                if (archiveErrors_ == 0 && !dynamic_cast<const archive::EAbort*>(&e))
                    ShowError(e.what());
            }
        }
        if (!ArcTLD.IsOpen() || ArcTLD.IsEmpty()) {
            ArcTLD.Close();
            throw Error("No existe el archivo " + text(FileName));
        }
        Stage = kStageExtracting;
        ArcTLD.ExtractAll();
        Stage = kStageIdle;
        ArcTLD.Close();
        return Dir;
    } catch (...) {
        dropWorkDir(Dir, ours);
        try {
            ArcTLD.Close();
        } catch (...) {
        }
        throw;
    }
}

bool Tdmtld::OpenDatabase(const fs::path& FileName) {
    fs::path Dir;
    try {
        const bool pending = !pendingFile_.empty() && samePath(FileName, pendingTarget_);
        Dir = ExtractInto(pending ? pendingFile_ : FileName, FileName);
        const TDBDef Def = ReadDefFile(Dir);
        CheckDefFile(Def);
        CloseCurrent(Dir);
        DBWorkDir = Dir;
        DBFileName = FileName;
        DBDef = Def;
        UpgradeOnOpen();
        ConnectDatabase(Dir);
        Stage = kStageIdle;
        return true;
    } catch (const std::exception& e) {
        if (!dynamic_cast<const archive::EAbort*>(&e)) ShowError(e.what());
        if (Stage >= kStageConnectDatabase) {
            try {
                DisconnectDatabase();
            } catch (...) {
            }
        }
        // Dir is set once the extraction has succeeded; a failed extraction cleaned up itself.
        RemoveWorkDir(Dir);
        return false;
    }
}

void Tdmtld::UpgradeOnOpen() {
    if (NeedIndexUpgrade) db::AddLRCatNomIndex(DBWorkDir);
    if (NeedColumnUpgrade) db::AddLRColumns(DBWorkDir);
    if (CheckVersion) DBDef.Ver = platform::CurrentDBVersion;
}

void Tdmtld::ConnectDatabase(const fs::path& Dir) {
    Stage = kStageConnectDatabase;
    db().keepConnection = true;
    db().setPath(Dir);
    db().readOnly = SisOpc.ReadOnly;
    db().open();
    if (MainWindowListener) MainWindowListener(AvisoBDAbierta);
    Stage = kStageIdle;
}

void Tdmtld::DisconnectDatabase() {
    if (MainWindowListener) MainWindowListener(AvisoBDCerrada);
    db().keepConnection = false;
    db().close();
}

// --- closing ---------------------------------------------------------------------------------

void Tdmtld::CloseDatabase() {
    DiscardPending();
    CloseCurrent({});
}

// Disconnects and removes the current working directory, unless it is `keepDir`: a directory
// removed earlier whose name MakeWorkDir has just handed out again for a new extraction.
void Tdmtld::CloseCurrent(const fs::path& keepDir) {
    Stage = kStageCloseDatabase;
    DisconnectDatabase();
    if (!samePath(DBWorkDir, keepDir)) RemoveWorkDir(DBWorkDir);
    Stage = kStageIdle;
}

// After a failed extraction or creation: a directory that was empty when MakeWorkDir handed
// it out holds only what the failed step wrote, and goes; a reused leftover is treated as
// RemoveWorkDir says.
void Tdmtld::dropWorkDir(const fs::path& Dir, bool ours) {
    if (Dir.empty()) return;
    std::error_code ec;
    if (ours)
        fs::remove_all(Dir, ec);
    else
        RemoveWorkDir(Dir);
}

void Tdmtld::DiscardPending() {
    platform::RemoveFileQuietly(pendingFile_);
    pendingFile_.clear();
    pendingTarget_.clear();
}

// --- saving ----------------------------------------------------------------------------------

void Tdmtld::FlushTables() { db().flushTables(); }

bool Tdmtld::BackupFile() {
    const fs::path bkp = BackupName(DBFileName);
    std::error_code ec;
    if (!fs::is_regular_file(DBFileName, ec) || samePath(bkp, DBFileName)) return false;
    // Renamed over the old backup in one step: a failure leaves both as they were.
    platform::ReplaceFile(DBFileName, bkp);
    return true;
}

void Tdmtld::ArchiveWorkDir(const fs::path& Dir, const fs::path& FileName) {
    archiveErrors_ = 0;
    firstArchiveError_.clear();
    ArcTLD.SetFileName(text(FileName));
    Stage = kStageArchiveOpen;
    ArcTLD.Open();
    Stage = kStageArchiveAdd;
    const bool added = ArcTLD.AddDirectory(text(Dir));
    ArcTLD.Close();
    if (!added)
        throw archive::EArchiver(
            archive::formatMessage(ArcTLD.Messages().CannotOpenFile, {text(Dir)}));
    // A file the archive could not store (even when the user chose to go on) would be
    // missing from the container.
    if (archiveErrors_ > 0) throw archive::EArchiver(firstArchiveError_);
    Stage = kStageIdle;
}

void Tdmtld::SaveDatabase() {
    const fs::path target = DBFileName;
    std::error_code ec;
    if (target.empty() || DBWorkDir.empty() || !fs::is_directory(DBWorkDir, ec))
        throw Error("No hay una base de datos abierta.");
    fs::path part;
    try {
        Stage = kStageSaveFlushTables;
        FlushTables();
        Stage = kStageSaveWriteDefFile;
        WriteDefFile(DBWorkDir, DBDef);
        Stage = kStageSaveBackupAndPack;
        requireFolder(target);
        refuseReadOnly(target, ArcTLD.Messages());
        part = freeSiblingName(target);
        ArchiveWorkDir(DBWorkDir, part);
        Stage = kStageSaveBackupAndPack;
        keepPermissions(target, part);
        platform::SyncFile(part);
        const bool backedUp = BackupFile();
        try {
            platform::ReplaceFile(part, target);
        } catch (...) {
            // The previous file goes back in place.
            std::error_code restoreError;
            if (backedUp) platform::fileLayer().replace(BackupName(target), target, restoreError);
            throw;
        }
        part.clear();
        platform::SyncDirectory(folderOf(target));
    } catch (...) {
        try {
            ArcTLD.Close();
        } catch (...) {
        }
        platform::RemoveFileQuietly(part);
        throw;
    }
    if (samePath(target, pendingTarget_)) DiscardPending();
    Stage = kStageIdle;
}

// --- creating --------------------------------------------------------------------------------

void Tdmtld::CreateDatabase(const fs::path& FileName) {
    DiscardPending();
    DBFileName = FileName;
    fs::path Dir, part;
    bool ours = false;
    try {
        std::error_code ec;
        const bool targetExists = pathExists(FileName);
        if (targetExists && !fs::is_regular_file(FileName, ec))
            throw archive::EArchiver(
                archive::formatMessage(ArcTLD.Messages().CannotCreateFile, {text(FileName)}));
        requireFolder(FileName);
        refuseReadOnly(FileName, ArcTLD.Messages());
        part = freeSiblingName(FileName);
        Dir = MakeWorkDir(FileName);
        ours = isEmptyDir(Dir);
        db::CreateTables(Dir, db::LocalToday());
        WriteNewDefFile(Dir, FileName);
        ArchiveWorkDir(Dir, part);
        platform::SyncFile(part);
        if (targetExists) {
            // The user's file stays as it is until a save replaces it as a whole.
            pendingTarget_ = FileName;
            pendingFile_ = part;
        } else {
            platform::ReplaceFile(part, FileName);
            platform::SyncDirectory(folderOf(FileName));
        }
        part.clear();
        RemoveWorkDir(Dir);
        Stage = kStageIdle;
    } catch (...) {
        try {
            ArcTLD.Close();
        } catch (...) {
        }
        platform::RemoveFileQuietly(part);
        dropWorkDir(Dir, ours);
        throw;
    }
}

// --- the description file --------------------------------------------------------------------

TDBDef Tdmtld::ReadDefFile(const fs::path& Dir) { return container::ReadDefFile(Dir, *this); }

void Tdmtld::CheckDefFile(const TDBDef& Def) { container::CheckDefFile(Def, *this); }

void Tdmtld::WriteDefFile(const fs::path& Dir, const TDBDef& Def) {
    container::WriteDefFile(Dir, Def);
}

void Tdmtld::WriteNewDefFile(const fs::path& Dir, const fs::path& FileName) {
    container::WriteNewDefFile(Dir, text(FileName));
}

// --- dialogs ---------------------------------------------------------------------------------

void Tdmtld::ArcTLDError(archive::TArchiverRoot&, const std::exception& E,
                         const archive::TFileEntry&, archive::TErrorAction&) {
    if (archiveErrors_++ == 0) firstArchiveError_ = E.what();
    prompt_.messageBox(archive::TMessageKind::Error, ArcTLD.Messages().Error, E.what(),
                       archive::TMessageButtons::YesNo);
}

void Tdmtld::ShowError(const std::string& message) {
    prompt_.messageBox(archive::TMessageKind::Error, ArcTLD.Messages().Error, message,
                       archive::TMessageButtons::Ok);
}

}  // namespace vertek::container
