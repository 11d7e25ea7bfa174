#pragma once
// The container data modules: Tdmtld (TLD files) and Tdmtlk (TLK files). A container file is
// a solid archive of a working database (the Paradox tables and DB.def). The module extracts
// it into a private working directory under the working root, connects a database connection
// to that directory, and packs the directory back into the file, keeping the previous file as
// "<name>.bkp".
//
// Which database is current is shared by the whole process (DBFileName, DBWorkDir, DBDef):
// it outlives the modules, which the driver creates per operation.
//
// Files the user keeps are never left half-written: SaveDatabase and CreateDatabase pack into
// a new file beside the target and put it in place only when it is complete and on disk; on
// any failure the target is as it was and the error is raised.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "archive/Archiver.h"
#include "archive/ArchiverPrompt.h"
#include "container/ContainerState.h"
#include "container/DBDef.h"
#include "paradox/Connection.h"

namespace vertek::container {

// The current database of the process: the container file that SaveDatabase writes, its
// working directory and its description. They keep the last database's names after it has
// been closed.
inline std::filesystem::path DBFileName;
inline std::filesystem::path DBWorkDir;
inline TDBDef DBDef;

// The private window message between the modules, the main window and a host, and the codes
// the container posts with it (to Tdmtld::MainWindowListener).
inline constexpr int UM_AVISO = 0x0FC5;
inline constexpr int AvisoBDAbierta = 1;   // a database was connected
inline constexpr int AvisoBDCerrada = 15;  // the database is being disconnected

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
// CloseDatabase (without saving). The public fields CheckVersion, NeedIndexUpgrade,
// NeedColumnUpgrade and Stage come from ContainerState.
class Tdmtld : public ContainerState {
public:
    // `prompt` shows the archive's dialogs and OpenDatabase's error box; it must outlive the
    // module. The working root is WorkRoot().
    explicit Tdmtld(archive::ArchiverPrompt& prompt);
    // The same with a given working root.
    Tdmtld(archive::ArchiverPrompt& prompt, std::filesystem::path workRoot);
    virtual ~Tdmtld();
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
    bool WorkDirRemoved = false;  // outcome of the last RemoveWorkDir that removed anything

    // Called with AvisoBDAbierta after a connect and AvisoBDCerrada before a disconnect, when
    // set (the main window's listener). Nothing happens without it.
    std::function<void(int code)> MainWindowListener;

    // --- operations -------------------------------------------------------------------------
    // Writes a new container `FileName` holding an empty database of the current version.
    // Raises on failure, leaving no partial file. When `FileName` exists it is not touched:
    // the new container goes to a temporary file beside it, which the next
    // OpenDatabase(FileName) opens and the next SaveDatabase puts in place of `FileName`
    // (the previous file becoming the .bkp); CloseDatabase and the destructor remove it.
    void CreateDatabase(const std::filesystem::path& FileName);

    // Makes the container `FileName` the current database: extracted into a new working
    // directory, its DB.def read and checked (upgrading 1110.01 while CheckVersion is on), the
    // previous database closed, the connection opened on the new directory. On failure the
    // error is shown through the prompt (error box, OK) and false is returned.
    bool OpenDatabase(const std::filesystem::path& FileName);

    // Flushes the tables, rewrites DB.def and packs the working directory into DBFileName;
    // the previous file becomes "<name>.bkp" (byte-identical). Raises on failure, leaving
    // DBFileName as it was (or absent, if it was absent) and no partial file.
    void SaveDatabase();

    // Disconnects and removes the current working directory (without saving).
    void CloseDatabase();

    // --- steps ------------------------------------------------------------------------------
    // The first free working-directory name for the container `FileName`: its file name with
    // the extension replaced by .000, .001, ... (".%3.3X") under the working root; a leftover
    // directory without DB.def is reused. Creates the directory and missing parents; when
    // that fails Stage becomes 150 and the path is still returned.
    std::filesystem::path MakeWorkDir(const std::filesystem::path& FileName);
    // Deletes the files of `Dir` and the directory, only when it holds a db.def (any letter
    // case); anything else is left alone. Sets WorkDirRemoved when it tried.
    void RemoveWorkDir(const std::filesystem::path& Dir);
    // Extracts the container into a new working directory and returns it. Raises
    // "No existe el archivo <FileName>" when the file is missing, not an archive or empty;
    // the file itself is never changed.
    std::filesystem::path ExtractArchive(const std::filesystem::path& FileName);
    void ConnectDatabase(const std::filesystem::path& Dir);
    void DisconnectDatabase();
    void FlushTables();
    // Replaces "<DBFileName minus extension>.bkp" by DBFileName (renamed). False, with nothing
    // changed, when DBFileName does not exist or is the .bkp itself.
    bool BackupFile();
    // Packs every file of `Dir` into the archive `FileName` (appended when it exists). Raises
    // when the packing failed or the archive reported an error on any file.
    void ArchiveWorkDir(const std::filesystem::path& Dir, const std::filesystem::path& FileName);
    // The automatic upgrade of a 1110.01 database after a version-checking open.
    void UpgradeOnOpen();

    virtual TDBDef ReadDefFile(const std::filesystem::path& Dir);
    virtual void CheckDefFile(const TDBDef& Def);
    void WriteDefFile(const std::filesystem::path& Dir, const TDBDef& Def);
    void WriteNewDefFile(const std::filesystem::path& Dir, const std::filesystem::path& FileName);

    // The archive's OnError: shows the message in an error box (Yes/No; the answer is not
    // used) and leaves the error action as the archive set it.
    void ArcTLDError(archive::TArchiverRoot& Sender, const std::exception& E,
                     const archive::TFileEntry& FileEntry, archive::TErrorAction& ErrorAction);

private:
    std::filesystem::path ExtractInto(const std::filesystem::path& archivePath,
                                      const std::filesystem::path& FileName);
    void CloseCurrent(const std::filesystem::path& keepDir);
    void DiscardPending();
    void dropWorkDir(const std::filesystem::path& Dir, bool ours);
    void ShowError(const std::string& message);

    archive::ArchiverPrompt& prompt_;
    std::filesystem::path workRoot_;
    paradox::Connection ownDb_{"dbTolvan"};
    paradox::Connection* db_ = &ownDb_;
    int archiveErrors_ = 0;  // errors the archive reported through ArcTLDError
    std::string firstArchiveError_;
    // A container created beside an existing target, waiting for the save that replaces it.
    std::filesystem::path pendingTarget_;
    std::filesystem::path pendingFile_;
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
