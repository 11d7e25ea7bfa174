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

namespace vertek::platform {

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

struct FileStatus {
    FileKind kind = FileKind::Other;
    std::int64_t size = 0;
    std::time_t modified = 0;
    bool readOnly = false;  // no write permission for the owner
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
    // Gives `to` the access permissions of `from` (a replacement keeps the file's rights).
    virtual void copyPermissions(const std::filesystem::path& from, const std::filesystem::path& to,
                                 std::error_code& ec) = 0;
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

// Text paths: names held as UTF-8 text become paths (and back) only through these, so that
// non-ASCII letters survive on every system.
std::filesystem::path PathFromUtf8(std::string_view utf8);
std::string PathToUtf8(const std::filesystem::path& path);

// The system's text for an error code, as shown after a message ("No space left on device").
std::string SystemReason(const std::error_code& ec);

}  // namespace vertek::platform
