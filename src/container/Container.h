#pragma once
// The container data modules: Tdmtld (TLD files) and Tdmtlk (TLK files). A container file is
// a solid archive of a working database (the Paradox tables and DB.def). The module extracts
// it into a private working folder under the working root (container/WorkFolder.h), connects a
// database connection to that folder, and packs the folder back into the file, keeping the
// previous file as "<name>.bkp".
//
// Which database is current is shared by the whole process (CurrentDatabase()): it outlives
// the modules, which the driver creates per operation.
//
// What the module promises about the user's files:
//  - every container it reads or writes is locked for the module's life: a second process
//    that wants one is refused with "El archivo <name> está en uso por otro proceso.";
//  - reading never writes the file read;
//  - a save writes the new file beside the target, keeps the previous file as the .bkp
//    without the target's name ever standing empty, and replaces the target in one rename; on
//    any failure the target and its previous .bkp are as they were and the error is raised;
//  - a container created for a target that does not exist appears only with the final save;
//  - a symbolic link as target is followed: the real file is replaced, the link stays;
//  - the working folder, temporary and lock files are removed however the module ends.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "archive/Archiver.h"
#include "archive/ArchiverPrompt.h"
#include "container/ContainerState.h"
#include "container/DBDef.h"
#include "container/WorkFolder.h"
#include "paradox/Connection.h"
#include "platform/WindowMessages.h"

namespace vertek::container {

// The current database of the process: the container file that SaveDatabase writes, its
// working folder and its description. They keep the last database's names after it has been
// closed.
struct TCurrentDatabase {
    std::filesystem::path DBFileName;
    std::filesystem::path DBWorkDir;
    TDBDef DBDef;
    void reset() { *this = TCurrentDatabase{}; }
};

// The one current database of the process.
TCurrentDatabase& CurrentDatabase();

// The private window message between the modules, the main window and a host, and the codes
// the container posts with it (to Tdmtld::MainWindowListener).
using platform::AvisoBDAbierta;  // a database was connected
using platform::AvisoBDCerrada;  // the database is being disconnected
using platform::UM_AVISO;

// The backup of a container file: its name with the extension replaced by ".bkp".
std::filesystem::path BackupName(const std::filesystem::path& file);

// The environment variable that names the working root (tests, packaging, scripts).
inline constexpr const char* kWorkRootVariable = "VERTEK_WORKROOT";

// The folder under which working directories are made: $VERTEK_WORKROOT when set and not
// empty; else "<executable's folder>/Vazor" when that folder exists and is writable, or can be
// created; else "<user's cache folder>/Vazor". Creates nothing.
std::filesystem::path WorkRoot();

// A file dialog of the module's design, as plain data for a front end.
struct TFileDialogDesc {
    std::string DefaultExt;
    std::string Filter;  // "caption|pattern|caption|pattern..."
    std::string Title;   // empty: the system's default title
    std::vector<std::string> Options;
};

// A table component of the module's design (never opened by the container's operations).
struct TTableFieldDesc {
    std::string Name;       // component name, e.g. "tabNCCodigo"
    std::string FieldName;  // e.g. "Codigo"
    std::string Type;       // "ftAutoInc", "ftString", "ftInteger"
    int Size = 0;           // for strings
    bool ReadOnly = false;
};
struct TTableDesc {
    std::string DatabaseName;  // "dbTolvan"
    std::string TableName;
    std::string TableType;  // "ttParadox"
    std::string IndexFieldNames;
    std::vector<TTableFieldDesc> Fields;
};

// The container module for TLD files. One instance per operation; its destructor runs
// CloseDatabase (without saving) and lets its files go. The public fields CheckVersion,
// NeedIndexUpgrade, NeedColumnUpgrade and Stage come from ContainerState.
class Tdmtld : public ContainerState {
public:
    // `prompt` shows the archive's dialogs and OpenDatabase's error box; it must outlive the
    // module. The working root is WorkRoot().
    explicit Tdmtld(archive::ArchiverPrompt& prompt);
    // The same with a given working root.
    Tdmtld(archive::ArchiverPrompt& prompt, std::filesystem::path workRoot);
    ~Tdmtld();
    Tdmtld(const Tdmtld&) = delete;
    Tdmtld& operator=(const Tdmtld&) = delete;

    // --- components -------------------------------------------------------------------------
    // The archive component with the container settings; OnError is ArcTLDError. A front end
    // hooks OnFileProgress for progress.
    archive::TArchiver ArcTLD;
    TFileDialogDesc sdTLD;
    TFileDialogDesc odTLD;

    // The connection the database is opened through: the module's own "dbTolvan" unless the
    // driver pointed it elsewhere (the import writer's connection) before OpenDatabase.
    paradox::Connection& db() { return *db_; }
    void setDb(paradox::Connection& connection) { db_ = &connection; }

    // --- state ------------------------------------------------------------------------------
    const std::filesystem::path& WorkRootDir() const { return workRoot_; }
    bool WorkDirRemoved = false;  // outcome of the last removal of a working folder

    // Called with AvisoBDAbierta after a connect and AvisoBDCerrada before a disconnect, when
    // set (the main window's listener). Nothing happens without it.
    std::function<void(int code)> MainWindowListener;

    // --- operations -------------------------------------------------------------------------
    // Prepares a new container for `FileName` holding an empty database of the current
    // version, locking `FileName`. Nothing appears at `FileName`: the new container waits
    // beside it for the next OpenDatabase(FileName), and SaveDatabase (or KeepCreated) puts
    // the result in place. Raises on failure, leaving nothing behind.
    void CreateDatabase(const std::filesystem::path& FileName);
    // Puts the container CreateDatabase prepared in place of its file (a previous file becomes
    // the .bkp). Raises when there is none or the save fails.
    void KeepCreated();

    // Makes the container `FileName` the current database: locked, extracted (read only) into
    // a new working folder, its DB.def read and checked (upgrading 1110.01 while CheckVersion
    // is on), the previous database closed, the connection opened on the new folder. An
    // archive without DB.def is no database and is refused. On failure the error is shown
    // through the prompt (error box, OK) and false is returned; a cancellation is raised.
    bool OpenDatabase(const std::filesystem::path& FileName);

    // Extracts from the container `FileName` (read only, not locked) the entries whose stored
    // names `want` accepts (every entry when empty) into a new working folder, held until
    // CloseDatabase, and returns that folder. Not the current database. Raises on failure.
    std::filesystem::path ExtractForReading(
        const std::filesystem::path& FileName,
        const std::function<bool(const std::string& name)>& want = {});

    // Flushes the tables, rewrites DB.def and packs the working folder into DBFileName, or
    // into `target` when given (which then becomes DBFileName); the previous file becomes
    // "<name>.bkp". The working folder must still be the one opened, with DB.def and every
    // table. Raises on failure, leaving the target and its .bkp as they were.
    void SaveDatabase(const std::filesystem::path& target = {});

    // Whether the current database is of the current version.
    bool IsCurrentVersion() const;
    // Brings the current database to the current version (every upgrade step it lacks) and
    // stamps the version into its description; SaveDatabase writes it.
    void UpgradeDatabase();

    // Disconnects and removes the current working folder (without saving).
    void CloseDatabase();

    // The archive's OnError: shows the message in an error box (Yes/No; the answer is not
    // used) and leaves the error action as the archive set it.
    void ArcTLDError(archive::TArchiverRoot& Sender, const std::exception& E,
                     const archive::TFileEntry& FileEntry, archive::TErrorAction& ErrorAction);

private:
    void HoldFile(const std::filesystem::path& file, bool optional);
    std::unique_ptr<WorkFolder> ExtractArchive(
        const std::filesystem::path& archivePath, const std::filesystem::path& FileName,
        const std::function<bool(const std::string& name)>& want);
    void ConnectDatabase(const std::filesystem::path& Dir);
    void DisconnectDatabase();
    void UpgradeOnOpen();
    void FlushTables();
    void ArchiveWorkDir(const WorkFolder& folder, const std::filesystem::path& FileName);
    void CloseCurrent();
    void DiscardPending();
    void CloseArchiveQuietly() noexcept;
    void ShowError(const std::string& message);
    std::string UserText(std::string message) const;
    [[noreturn]] void RaiseFor(const char* action, const std::filesystem::path& userFile) const;

    // The archive's dialogs reach the user through the module, so that they too name the
    // user's file and no temporary one.
    class UserPrompt : public archive::ArchiverPrompt {
    public:
        explicit UserPrompt(Tdmtld& module) : m_(module) {}
        archive::TContinueAnswer askContinue(const archive::TContinueRequest& request) override;
        archive::TOverwriteAnswer askOverwrite(const archive::TOverwriteRequest& request) override;
        archive::TMessageResult messageBox(archive::TMessageKind kind, const std::string& title,
                                           const std::string& text,
                                           archive::TMessageButtons buttons) override;
        std::optional<std::string> askKey(const std::string& title,
                                          const std::string& prompt) override;

    private:
        Tdmtld& m_;
    };

    archive::ArchiverPrompt& prompt_;
    UserPrompt userPrompt_{*this};
    std::filesystem::path workRoot_;
    paradox::Connection ownDb_{"dbTolvan"};
    paradox::Connection* db_ = &ownDb_;
    int archiveErrors_ = 0;  // errors the archive reported through ArcTLDError
    std::string firstArchiveError_;
    // The files this module holds, locked until it goes.
    std::vector<std::shared_ptr<FileLock>> locks_;
    // The working folder of the current database, when this module opened it.
    std::unique_ptr<WorkFolder> work_;
    // The folder of ExtractForReading.
    std::unique_ptr<WorkFolder> reading_;
    // A container created for a target, waiting beside it for the save that puts it in place.
    std::filesystem::path pendingTarget_;  // the real target
    std::filesystem::path pendingFile_;
    // The user's file of the operation running, and the file written for it beside it, for
    // the messages (MessageContext sets them for a scope).
    std::filesystem::path messageFile_;
    std::filesystem::path messageTemp_;
    struct MessageContext {
        MessageContext(Tdmtld& module, const std::filesystem::path& file) : m(module) {
            m.messageFile_ = file;
            m.messageTemp_.clear();
        }
        ~MessageContext() { m.messageFile_.clear(), m.messageTemp_.clear(); }
        Tdmtld& m;
    };
};

// The container module for TLK files: other dialog texts and two table components.
class Tdmtlk : public Tdmtld {
public:
    explicit Tdmtlk(archive::ArchiverPrompt& prompt);
    Tdmtlk(archive::ArchiverPrompt& prompt, std::filesystem::path workRoot);

    TTableDesc tabNC;
    TTableDesc tabTI;

private:
    void DesignTlk();
};

}  // namespace vertek::container
