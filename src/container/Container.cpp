#include "container/Container.h"

#include <system_error>

#include "archive/ArchiverErrors.h"
#include "archive/Messages.h"
#include "db/Schema.h"
#include "db/Upgrade.h"
#include "platform/Cp1252.h"
#include "platform/DbVersion.h"
#include "platform/DurableSave.h"
#include "platform/Error.h"
#include "platform/FileLayer.h"
#include "platform/Interrupt.h"

namespace vertek::container {
namespace fs = std::filesystem;

namespace {

std::string text(const fs::path& p) { return platform::PathToUtf8(p); }

bool samePath(const fs::path& a, const fs::path& b) {
    if (a.empty() || b.empty()) return false;
    return RealFile(a) == RealFile(b);
}

// A container can only be written into an existing folder, over a regular file that is not
// marked read-only.
void requireWritableTarget(const fs::path& file, const archive::TArchMessages& messages) {
    platform::FileLayer& layer = platform::fileLayer();
    const auto folder = layer.status(platform::FolderOf(file));
    if (!folder || folder->kind != platform::FileKind::Directory)
        throw archive::EArchiver(archive::formatMessage(messages.CannotCreateFile, {text(file)}));
    const auto status = layer.status(file);
    if (!status) return;
    if (status->kind != platform::FileKind::Regular)
        throw archive::EArchiver(archive::formatMessage(messages.CannotCreateFile, {text(file)}));
    if (status->readOnly) throw archive::EArchiver(messages.ArchiveIsReadOnly + ": " + text(file));
}

// The end of the path token that starts at `at` in `message`.
std::size_t tokenEnd(const std::string& message, std::size_t at) {
    std::size_t end = at;
    while (end < message.size() && message[end] != ' ' && message[end] != '"' &&
           message[end] != '\n' && !(message[end] == ':' && end > at + 2))
        ++end;
    if (end > at && message[end - 1] == '.') --end;
    return end;
}

// Replaces every path token in `message` that contains `part` by `by`.
void replaceTokens(std::string& message, const std::string& part, const std::string& by) {
    for (std::size_t from = 0, at; (at = message.find(part, from)) != std::string::npos;) {
        std::size_t start = at;
        while (start > 0 && message[start - 1] != ' ' && message[start - 1] != '"') --start;
        const std::size_t end = tokenEnd(message, at);
        message.replace(start, end - start, by);
        from = start + by.size();
    }
}

}  // namespace

TCurrentDatabase& CurrentDatabase() {
    static TCurrentDatabase current;
    return current;
}

fs::path BackupName(const fs::path& file) {
    fs::path bkp = file;
    bkp.replace_extension(".bkp");
    return bkp;
}

Tdmtld::~Tdmtld() {
    try {
        CloseDatabase();
    } catch (...) {
        // A module going away cannot report anything.
    }
    reading_.reset();
    locks_.clear();
}

// --- files held ------------------------------------------------------------------------------

void Tdmtld::HoldFile(const fs::path& file, bool optional) {
    const fs::path real = RealFile(file);
    for (const auto& lock : locks_)
        if (lock->file() == real && (lock->held() || optional)) return;
    auto lock = HoldFileLock(file, optional);
    // What a killed save of this file left beside it; nobody else can be saving it now.
    if (lock->held() && lock.use_count() == 1)
        platform::RecoverFilesBeside(lock->file(), BackupName(lock->file()));
    locks_.push_back(std::move(lock));
}

// --- opening ---------------------------------------------------------------------------------

// Extracts the archive `archivePath`, read only, into a new working folder named after
// `FileName`. Raises "No existe el archivo <FileName>" when the file is missing, not an archive
// or empty, and refuses an extraction that the working root has no room for before anything
// is written; the file itself is never changed.
std::unique_ptr<WorkFolder> Tdmtld::ExtractArchive(
    const fs::path& archivePath, const fs::path& FileName,
    const std::function<bool(const std::string& name)>& want) {
    Stage = kStageExtractNameSet;
    const MessageContext context(*this, FileName);
    if (archivePath != FileName) messageTemp_ = archivePath;
    auto folder = std::make_unique<WorkFolder>(workRoot_, FileName);
    const auto missing = [&] { return Error("No existe el archivo " + text(FileName)); };
    ArcTLD.SetFileName(text(archivePath));
    ArcTLD.ExtractPath = text(folder->path());
    Stage = kStageExtractOpen;
    // Only an existing regular file is read: reading a pipe or device could block.
    const auto status = platform::fileLayer().status(archivePath);
    if (!status || status->kind != platform::FileKind::Regular) throw missing();
    bool opened = false;
    ArcTLD.OnAfterOpen = [&](archive::TArchiverRoot&) {
        opened = true;
        Stage = kStageExtracting;
    };
    ArcTLD.OnCheckSpace = [&](archive::TArchiverRoot&, std::int64_t bytes) {
        platform::ThrowIfInterrupted();
        const auto free = platform::fileLayer().freeSpace(folder->path());
        if (free && bytes > 0 && static_cast<std::uint64_t>(bytes) > *free)
            throw Error("No hay espacio suficiente en " + text(workRoot_) + " para abrir " +
                        text(FileName) + ": se necesitan " + std::to_string(bytes) +
                        " bytes y quedan " + std::to_string(*free) + ".");
    };
    struct Unhook {
        archive::TArchiver& a;
        ~Unhook() {
            a.OnAfterOpen = nullptr;
            a.OnCheckSpace = nullptr;
        }
    } unhook{ArcTLD};
    archiveErrors_ = 0;
    firstArchiveError_.clear();
    try {
        ArcTLD.ExtractReadOnly(
            want ? [&want](const archive::TFileEntry&
                               entry) { return want(platform::cp1252ToUtf8(entry.Name)); }
                 : archive::TCustomExtractor::TEntryFilter{});
    } catch (const std::exception& e) {
        CloseArchiveQuietly();
        if (dynamic_cast<const platform::ECancelled*>(&e)) throw;
        // The archive's own box said what was wrong; this names the file it was in.
        if (opened && dynamic_cast<const archive::EAbort*>(&e))
            throw Error("No se puede abrir el archivo " + text(FileName) +
                        (firstArchiveError_.empty() ? "." : ": " + UserText(firstArchiveError_)));
        if (opened) throw;
        // Not a readable archive: its reason is shown (unless the archive showed it already),
        // then it is reported as a missing file, left unchanged.
        if (archiveErrors_ == 0 && !dynamic_cast<const archive::EAbort*>(&e))
            ShowError(UserText(e.what()));
        throw missing();
    }
    platform::ThrowIfInterrupted();
    if (!want && folder->Files().empty()) throw missing();
    Stage = kStageIdle;
    return folder;
}

bool Tdmtld::OpenDatabase(const fs::path& FileName) {
    std::unique_ptr<WorkFolder> folder;
    bool becameCurrent = false;
    try {
        HoldFile(FileName, true);
        const bool pending = !pendingFile_.empty() && samePath(FileName, pendingTarget_);
        folder = ExtractArchive(pending ? pendingFile_ : FileName, FileName, {});
        Stage = kStageReadDefFile;
        const auto def = platform::fileLayer().status(DefFilePath(folder->path()), false);
        if (!def || def->kind != platform::FileKind::Regular)
            throw Error("El archivo no contiene una base de datos: " + text(FileName));
        const TDBDef Def = container::ReadDefFile(folder->path(), *this);
        container::CheckDefFile(Def, *this);
        CloseCurrent();
        work_ = std::move(folder);
        becameCurrent = true;
        TCurrentDatabase& current = CurrentDatabase();
        current.DBWorkDir = work_->path();
        current.DBFileName = FileName;
        current.DBDef = Def;
        UpgradeOnOpen();
        ConnectDatabase(work_->path());
        work_->RecordContents();
        Stage = kStageIdle;
        return true;
    } catch (const std::exception& e) {
        const bool cancelled = dynamic_cast<const platform::ECancelled*>(&e) != nullptr;
        if (!cancelled && !dynamic_cast<const archive::EAbort*>(&e)) ShowError(UserText(e.what()));
        if (Stage >= kStageConnectDatabase) {
            try {
                DisconnectDatabase();
            } catch (...) {
            }
        }
        if (becameCurrent) work_.reset();
        folder.reset();
        if (cancelled) throw;
        return false;
    }
}

fs::path Tdmtld::ExtractForReading(const fs::path& FileName,
                                   const std::function<bool(const std::string& name)>& want) {
    // Not held: a reader changes nothing, and a save elsewhere replaces the file in one rename.
    reading_.reset();
    reading_ = ExtractArchive(FileName, FileName, want);
    return reading_->path();
}

void Tdmtld::UpgradeOnOpen() {
    TCurrentDatabase& current = CurrentDatabase();
    if (NeedIndexUpgrade) db::AddLRCatNomIndex(current.DBWorkDir);
    if (NeedColumnUpgrade) db::AddLRColumns(current.DBWorkDir);
    if (CheckVersion) current.DBDef.Ver = platform::CurrentDBVersion;
}

bool Tdmtld::IsCurrentVersion() const {
    return CurrentDatabase().DBDef.Ver == platform::CurrentDBVersion;
}

void Tdmtld::UpgradeDatabase() {
    TCurrentDatabase& current = CurrentDatabase();
    if (!work_ || current.DBWorkDir != work_->path())
        throw Error("No hay una base de datos abierta.");
    db::UpgradeSchema(current.DBWorkDir, current.DBDef.Ver);
    current.DBDef.Ver = platform::CurrentDBVersion;
    // The tables the upgrade made belong to the database as much as the others.
    work_->RecordContents();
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
    reading_.reset();
    CloseCurrent();
}

// Disconnects and removes the current working folder, when this module made it.
void Tdmtld::CloseCurrent() {
    Stage = kStageCloseDatabase;
    DisconnectDatabase();
    if (work_) {
        const fs::path dir = work_->path();
        work_.reset();
        WorkDirRemoved = !platform::fileLayer().status(dir, false).has_value();
    }
    Stage = kStageIdle;
}

void Tdmtld::DiscardPending() {
    platform::RemoveFileQuietly(pendingFile_);
    pendingFile_.clear();
    pendingTarget_.clear();
}

void Tdmtld::CloseArchiveQuietly() noexcept {
    try {
        ArcTLD.Close();
    } catch (...) {
    }
}

// --- saving ----------------------------------------------------------------------------------

void Tdmtld::ArchiveWorkDir(const WorkFolder& folder, const fs::path& FileName) {
    archiveErrors_ = 0;
    firstArchiveError_.clear();
    ArcTLD.SetFileName(text(FileName));
    // The marker belongs to this process, not to the database.
    ArcTLD.OnAddFile = [](archive::TArchiverRoot&, archive::TFileEntry& entry, bool& accept) {
        if (entry.Name == kWorkMarker) accept = false;
    };
    struct Unhook {
        archive::TArchiver& a;
        ~Unhook() { a.OnAddFile = nullptr; }
    } unhook{ArcTLD};
    bool added = false;
    try {
        Stage = kStageArchiveOpen;
        ArcTLD.Open();
        Stage = kStageArchiveAdd;
        added = ArcTLD.AddDirectory(text(folder.path()));
        platform::ThrowIfInterrupted();
        ArcTLD.Close();
    } catch (...) {
        // Closed before the caller removes the file: a later close would write it again.
        CloseArchiveQuietly();
        throw;
    }
    if (!added)
        throw archive::EArchiver(
            archive::formatMessage(ArcTLD.Messages().CannotOpenFile, {text(folder.path())}));
    // A file the archive could not store (even when the user chose to go on) would be
    // missing from the container.
    if (archiveErrors_ > 0) throw archive::EArchiver(firstArchiveError_);
    Stage = kStageIdle;
}

void Tdmtld::SaveDatabase(const fs::path& target) {
    TCurrentDatabase& current = CurrentDatabase();
    if (!work_ || current.DBWorkDir != work_->path() || current.DBFileName.empty())
        throw Error("No hay una base de datos abierta.");
    const fs::path userFile = target.empty() ? current.DBFileName : target;
    const MessageContext context(*this, userFile);
    fs::path part;
    try {
        HoldFile(userFile, false);
        const fs::path real = RealFile(userFile);
        Stage = kStageSaveFlushTables;
        FlushTables();
        Stage = kStageSaveWriteDefFile;
        container::WriteDefFile(work_->path(), current.DBDef);
        Stage = kStageSaveBackupAndPack;
        work_->Verify(userFile);
        requireWritableTarget(real, ArcTLD.Messages());
        platform::ThrowIfInterrupted();
        platform::SaveFileWithBackup(real, BackupName(real), [&](const fs::path& temp) {
            part = temp;
            messageTemp_ = temp;
            platform::RemoveFile(temp);  // the archive makes its file itself
            ArchiveWorkDir(*work_, temp);
            platform::ThrowIfInterrupted();
        });
        current.DBFileName = userFile;
        if (samePath(real, pendingTarget_)) DiscardPending();
    } catch (...) {
        CloseArchiveQuietly();
        RaiseFor("No se puede guardar", userFile);
    }
    Stage = kStageIdle;
}

void Tdmtld::FlushTables() { db().flushTables(); }

// --- creating --------------------------------------------------------------------------------

void Tdmtld::CreateDatabase(const fs::path& FileName) {
    DiscardPending();
    CurrentDatabase().DBFileName = FileName;
    const MessageContext context(*this, FileName);
    fs::path part;
    try {
        HoldFile(FileName, false);
        const fs::path real = RealFile(FileName);
        requireWritableTarget(real, ArcTLD.Messages());
        WorkFolder folder(workRoot_, FileName);
        db::CreateTables(folder.path(), db::LocalToday());
        container::WriteNewDefFile(folder.path(), text(FileName));
        platform::ThrowIfInterrupted();
        part = platform::CreateFileBeside(real);
        messageTemp_ = part;
        platform::RemoveFile(part);
        ArchiveWorkDir(folder, part);
        platform::SyncFile(part);
        pendingTarget_ = real;
        pendingFile_ = part;
        Stage = kStageIdle;
    } catch (...) {
        CloseArchiveQuietly();
        platform::RemoveFileQuietly(part);
        RaiseFor("No se puede crear", FileName);
    }
}

void Tdmtld::KeepCreated() {
    if (pendingFile_.empty()) throw Error("No hay un archivo nuevo que guardar.");
    const fs::path target = pendingTarget_;
    const fs::path file = pendingFile_;
    pendingFile_.clear();
    pendingTarget_.clear();
    const MessageContext context(*this, target);
    messageTemp_ = file;
    try {
        platform::InstallWithBackup(file, target, BackupName(target));
    } catch (...) {
        RaiseFor("No se puede guardar", target);
    }
}

// --- messages --------------------------------------------------------------------------------

// A message about the user's file never names one of our temporary files: the file written
// beside the target becomes the user's file, a file in the working folder or the archive's
// inner temporary file the folder it lies in.
std::string Tdmtld::UserText(std::string message) const {
    if (!messageTemp_.empty()) replaceTokens(message, text(messageTemp_), text(messageFile_));
    replaceTokens(message, text(workRoot_ / ""), "la carpeta de trabajo " + text(workRoot_));
    std::error_code ec;
    replaceTokens(message, "~Archiv-", "la carpeta temporal " + text(fs::temp_directory_path(ec)));
    return message;
}

// Raises the error in flight again with a message that names `userFile` (after `action` when
// it did not name it) and no temporary file; an interrupt goes on as it is.
void Tdmtld::RaiseFor(const char* action, const fs::path& userFile) const {
    try {
        throw;
    } catch (const platform::ECancelled&) {
        throw;
    } catch (const std::exception& e) {
        // After an archive error the abort carries no words; the error's own do.
        std::string message =
            dynamic_cast<const archive::EAbort*>(&e) && !firstArchiveError_.empty()
                ? firstArchiveError_
                : e.what();
        message = UserText(message);
        const std::string user = text(userFile);
        if (message.find(user) == std::string::npos)
            message = std::string(action) + " " + user + ": " + message;
        throw Error(message);
    }
}

// --- dialogs ---------------------------------------------------------------------------------

archive::TContinueAnswer Tdmtld::UserPrompt::askContinue(const archive::TContinueRequest& request) {
    archive::TContinueRequest shown = request;
    shown.message = m_.UserText(request.message);
    shown.fileName = m_.UserText(request.fileName);
    return m_.prompt_.askContinue(shown);
}

archive::TOverwriteAnswer Tdmtld::UserPrompt::askOverwrite(
    const archive::TOverwriteRequest& request) {
    return m_.prompt_.askOverwrite(request);
}

archive::TMessageResult Tdmtld::UserPrompt::messageBox(archive::TMessageKind kind,
                                                       const std::string& title,
                                                       const std::string& text,
                                                       archive::TMessageButtons buttons) {
    return m_.prompt_.messageBox(kind, title, m_.UserText(text), buttons);
}

std::optional<std::string> Tdmtld::UserPrompt::askKey(const std::string& title,
                                                      const std::string& prompt) {
    return m_.prompt_.askKey(title, prompt);
}

void Tdmtld::ArcTLDError(archive::TArchiverRoot&, const std::exception& E,
                         const archive::TFileEntry&, archive::TErrorAction&) {
    if (archiveErrors_++ == 0) firstArchiveError_ = E.what();
    prompt_.messageBox(archive::TMessageKind::Error, ArcTLD.Messages().Error, UserText(E.what()),
                       archive::TMessageButtons::YesNo);
}

void Tdmtld::ShowError(const std::string& message) {
    prompt_.messageBox(archive::TMessageKind::Error, ArcTLD.Messages().Error, message,
                       archive::TMessageButtons::Ok);
}

}  // namespace vertek::container
