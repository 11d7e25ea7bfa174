#pragma once
// The one place where Vertek touches files below the C++ library: opening with the exact
// creation rules the writers need, positioned reads and writes, flushing to disk, replacing
// renames and the read-only attribute. The interface speaks only standard types, so a Win32
// implementation can stand beside the POSIX one; tests install a layer of their own (one that
// fails after N bytes, say) for a scope.
//
// Every operation reports failure through a std::error_code and never throws: callers raise
// their own vertek::Error with a message that names what they were doing.

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace vertek::platform {

// Failures the file layer reports beyond the system's own codes.
enum class FileLayerErrc {
    NotRegularFile = 1,  // a FIFO, device or socket where a regular file was asked for
};
std::error_code make_error_code(FileLayerErrc e);

// How a file is opened. Every mode that creates or writes refuses anything but a regular file
// (a device or FIFO is never written into).
enum class OpenMode {
    Read,              // existing file, read only
    ReadRegular,       // existing regular file, read only; never waits on a FIFO or device
    ReadWrite,         // existing file
    CreateTruncate,    // create, or truncate an existing file
    CreateNoFollow,    // create or truncate; refuses a symbolic link as the last component
    CreateExclusive,   // a new file only the owner may read (a private temporary file)
    CreateNew,         // a new file with the ordinary permissions of a user's file
    ExistingNoFollow,  // existing regular file, read and write, kept as it is; refuses a
                       // symbolic link as the last component
};

// An open file addressed by explicit positions. Closing is explicit so that a late write-back
// error is seen; the destructor closes quietly.
class OpenFile {
public:
    virtual ~OpenFile() = default;
    OpenFile() = default;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;

    // Reads up to n bytes at pos; fewer only at the end of the file.
    virtual std::size_t readAt(std::int64_t pos, void* data, std::size_t n,
                               std::error_code& ec) = 0;
    // Writes n bytes at pos; on failure the count written before it is returned.
    virtual std::size_t writeAt(std::int64_t pos, const void* data, std::size_t n,
                                std::error_code& ec) = 0;
    virtual std::int64_t size(std::error_code& ec) = 0;
    virtual void truncate(std::int64_t length, std::error_code& ec) = 0;
    // Sets the last-write time (seconds since the epoch).
    virtual void setModified(std::time_t when, std::error_code& ec) = 0;
    // Flushes the file's data to the disk.
    virtual void sync(std::error_code& ec) = 0;
    virtual void close(std::error_code& ec) = 0;

    // Reads or writes exactly n bytes; a short read counts as failure.
    bool readExactly(std::int64_t pos, void* data, std::size_t n);
    bool writeAll(std::int64_t pos, const void* data, std::size_t n);
    bool writeAll(std::int64_t pos, std::string_view bytes) {
        return writeAll(pos, bytes.data(), bytes.size());
    }
};

enum class FileKind { Regular, Directory, Other };

// Which file a name leads to: two names with equal ids are one file (links included).
struct FileId {
    std::uint64_t device = 0;
    std::uint64_t index = 0;
    bool operator==(const FileId&) const = default;
};

struct FileStatus {
    FileKind kind = FileKind::Other;
    std::int64_t size = 0;
    std::time_t modified = 0;
    bool readOnly = false;      // no write permission for the owner
    bool symbolicLink = false;  // (followLinks false) the name is a link or reparse point
    bool ownedByOther = false;  // belongs to another user (systems with owners)
    FileId id;
};

class FileLayer {
public:
    virtual ~FileLayer() = default;

    virtual std::unique_ptr<OpenFile> open(const std::filesystem::path& path, OpenMode mode,
                                           std::error_code& ec) = 0;
    // Renames `from` over `to` in one step, replacing `to` when it exists.
    virtual void replace(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::error_code& ec) = 0;
    // Removes a file (not a folder); a missing file is no error.
    virtual void remove(const std::filesystem::path& path, std::error_code& ec) = 0;
    // Makes the folder's entries (a rename into it, say) durable.
    virtual void syncDirectory(const std::filesystem::path& dir, std::error_code& ec) = 0;
    // Facts of a file; nullopt when it does not exist or cannot be examined. With
    // followLinks false a symbolic link is reported as FileKind::Other.
    virtual std::optional<FileStatus> status(const std::filesystem::path& path,
                                             bool followLinks = true) = 0;
    virtual void setReadOnly(const std::filesystem::path& path, bool readOnly,
                             std::error_code& ec) = 0;
    // Whether this process may create files in the existing folder `dir`. By default the
    // system layer answers.
    virtual bool canCreateIn(const std::filesystem::path& dir);
    // Gives `to` the access permissions of `from` (a replacement keeps the file's rights), and
    // its owner where the process may set it.
    virtual void copyPermissions(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::error_code& ec) = 0;

    // The operations below have defaults that pass to the system layer, so a test layer
    // overrides only what it watches.

    // Gives the existing file `existing` a second name `link` (a hard link); fails when `link`
    // exists or the system cannot link there.
    virtual void hardLink(const std::filesystem::path& existing, const std::filesystem::path& link,
                          std::error_code& ec);
    // Makes a new folder that only this user may enter; fails when the name exists.
    virtual void createPrivateDirectory(const std::filesystem::path& dir, std::error_code& ec);
    // Makes a new folder with the ordinary permissions of a user's folder; fails when the name
    // exists.
    virtual void createDirectory(const std::filesystem::path& dir, std::error_code& ec);
    // Removes an empty folder; fails when anything is in it.
    virtual void removeEmptyDirectory(const std::filesystem::path& dir, std::error_code& ec);
    // Removes a folder and everything in it without following a link out of it.
    virtual void removeTree(const std::filesystem::path& dir, std::error_code& ec);
    // Opens (creating it when missing) the file `path` and locks it for this process alone,
    // without waiting; std::errc::device_or_resource_busy when another process holds it. The
    // lock lasts until the returned file is closed or destroyed. A link is never followed.
    virtual std::unique_ptr<OpenFile> lockFile(const std::filesystem::path& path,
                                               std::error_code& ec);
    // The bytes that may still be written on the volume holding `dir`.
    virtual std::optional<std::uint64_t> freeSpace(const std::filesystem::path& dir);
    // The path with every symbolic link resolved (the file itself must exist).
    virtual std::filesystem::path realPath(const std::filesystem::path& path, std::error_code& ec);
    // The entries of the folder `dir` as dir / name, in no particular order, without "." and
    // "..". Unlike the C++ library's iterators it works on paths of any length on Windows.
    virtual std::vector<std::filesystem::path> listDirectory(const std::filesystem::path& dir,
                                                             std::error_code& ec);
};

// The operating system's layer.
FileLayer& systemFileLayer();

// The layer in force: the system's unless a ScopedFileLayer is alive.
FileLayer& fileLayer();

// Installs `layer` as the layer in force until the object goes out of scope. For tests; the
// scopes nest, and the layer is shared by every thread.
class ScopedFileLayer {
public:
    explicit ScopedFileLayer(FileLayer& layer);
    ~ScopedFileLayer();
    ScopedFileLayer(const ScopedFileLayer&) = delete;
    ScopedFileLayer& operator=(const ScopedFileLayer&) = delete;

private:
    FileLayer* previous_;
};

// Questions and steps of std::filesystem asked of the layer in force instead, so that they
// work on paths of any length (the C++ library of mingw takes only short ones on Windows).
// Links are followed, except by Exists with followLinks false.
bool IsDirectory(const std::filesystem::path& path);
bool IsRegularFile(const std::filesystem::path& path);
bool Exists(const std::filesystem::path& path, bool followLinks = true);
// Whether both names lead to one existing file.
bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b);
// Makes `dir` and any missing folder above it; no error when it exists as a folder.
void CreateDirectories(const std::filesystem::path& dir, std::error_code& ec);

// Text paths: names held as UTF-8 text become paths (and back) only through these, so that
// non-ASCII letters survive on every system.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// The system's text for an error code, as shown after a message ("No space left on device").
std::string SystemReason(const std::error_code& ec);

// The same reason in Spanish, for the program's own messages ("no queda espacio en el
// disco"); the system's text for codes without a translation here.
std::string SpanishReason(const std::error_code& ec);

}  // namespace vertek::platform

template <>
struct std::is_error_code_enum<vertek::platform::FileLayerErrc> : std::true_type {};
