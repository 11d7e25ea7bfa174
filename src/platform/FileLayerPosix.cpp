// The file layer on POSIX systems.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

#include "platform/FileLayer.h"

namespace vertek::platform {

namespace {

// Wraps errno in the generic category so callers can compare the result with std::errc values; it
// must run right after the failing call, before anything else can overwrite errno.
std::error_code lastError() { return {errno, std::generic_category()}; }

// Owns one descriptor; fd_ is -1 once closed, so that the destructor and a second close() leave a
// number the process may have reused alone.
class PosixFile final : public OpenFile {
public:
    explicit PosixFile(int fd) : fd_(fd) {}
    ~PosixFile() override {
        if (fd_ >= 0) ::close(fd_);
    }

    // pread may return fewer bytes than asked, so it loops from the advancing offset. EINTR is
    // retried, and 0 means end of file: reading 8 bytes at 6 from a 10-byte file returns 4 with ec
    // clear.
    std::size_t readAt(std::int64_t pos, void* data, std::size_t n, std::error_code& ec) override {
        ec.clear();
        auto* p = static_cast<char*>(data);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pread(fd_, p + done, n - done, static_cast<off_t>(pos + done));
            if (r < 0 && errno == EINTR) continue;
            if (r < 0) {
                ec = lastError();
                break;
            }
            if (r == 0) break;
            done += static_cast<std::size_t>(r);
        }
        return done;
    }

    // A pwrite that reports 0 bytes without an error would otherwise loop forever, so it is
    // reported as a full disk. If 60 of 100 bytes land and the next call fails, 60 is returned
    // with ec set.
    std::size_t writeAt(std::int64_t pos, const void* data, std::size_t n,
                        std::error_code& ec) override {
        ec.clear();
        const auto* p = static_cast<const char*>(data);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t r = ::pwrite(fd_, p + done, n - done, static_cast<off_t>(pos + done));
            if (r < 0 && errno == EINTR) continue;
            if (r <= 0) {
                ec = r < 0 ? lastError() : std::make_error_code(std::errc::no_space_on_device);
                break;
            }
            done += static_cast<std::size_t>(r);
        }
        return done;
    }

    // On failure it returns 0, which is also a valid size, so only ec tells them apart.
    std::int64_t size(std::error_code& ec) override {
        ec.clear();
        struct stat st {};
        if (::fstat(fd_, &st) != 0) {
            ec = lastError();
            return 0;
        }
        return st.st_size;
    }

    void truncate(std::int64_t length, std::error_code& ec) override {
        ec.clear();
        if (::ftruncate(fd_, static_cast<off_t>(length)) != 0) ec = lastError();
    }

    void setModified(std::time_t when, std::error_code& ec) override {
        ec.clear();
        // UTIME_OMIT in the first slot leaves the access time as it is; the second slot sets the
        // modification time in whole seconds.
        const timespec times[2] = {{0, UTIME_OMIT}, {when, 0}};
        if (::futimens(fd_, times) != 0) ec = lastError();
    }

    void sync(std::error_code& ec) override {
        ec.clear();
        while (::fsync(fd_) != 0) {
            if (errno == EINTR) continue;
            ec = lastError();
            return;
        }
    }

    // fd_ is cleared before the result is checked, so a failed close is never retried on a number
    // another open may already hold.
    void close(std::error_code& ec) override {
        ec.clear();
        if (fd_ < 0) return;
        const int rc = ::close(fd_);
        fd_ = -1;
        // After EINTR the descriptor is gone on Linux; the data may still be written.
        if (rc != 0 && errno != EINTR) ec = lastError();
    }

private:
    int fd_;
};

class PosixLayer final : public FileLayer {
public:
    std::unique_ptr<OpenFile> open(const std::filesystem::path& path, OpenMode mode,
                                   std::error_code& ec) override {
        ec.clear();
        // O_CLOEXEC keeps the descriptor out of programs started by exec. The 0666 default is
        // reduced by the process umask.
        int flags = O_CLOEXEC;
        mode_t perms = 0666;
        switch (mode) {
            case OpenMode::Read:
                flags |= O_RDONLY;
                break;
            case OpenMode::ReadRegular:
                // Without blocking, so a FIFO without a writer cannot hold the caller here.
                flags |= O_RDONLY | O_NONBLOCK;
                break;
            case OpenMode::ReadWrite:
                flags |= O_RDWR;
                break;
            case OpenMode::CreateTruncate:
                flags |= O_RDWR | O_CREAT | O_TRUNC;
                break;
            case OpenMode::CreateNoFollow:
                flags |= O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW;
                break;
            case OpenMode::CreateExclusive:
                flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
                perms = 0600;
                break;
            case OpenMode::CreateNew:
                flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
                break;
            case OpenMode::ExistingNoFollow:
                flags |= O_RDWR | O_NOFOLLOW;
                break;
        }
        int fd;
        do {
            fd = ::open(path.c_str(), flags, perms);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            ec = lastError();
            return nullptr;
        }
        // The descriptor is owned from here on, so each early return below closes it.
        auto file = std::make_unique<PosixFile>(fd);
        // Only Read and ReadWrite accept any kind of file. Opening /dev/null with CreateTruncate
        // succeeds in open(), but fstat reports a character device, so NotRegularFile is returned
        // and the descriptor is closed.
        if (mode != OpenMode::Read && mode != OpenMode::ReadWrite) {
            struct stat st {};
            if (::fstat(fd, &st) != 0) {
                ec = lastError();
                return nullptr;
            }
            if (!S_ISREG(st.st_mode)) {
                ec = S_ISDIR(st.st_mode) ? std::make_error_code(std::errc::is_a_directory)
                                         : make_error_code(FileLayerErrc::NotRegularFile);
                return nullptr;
            }
        }
        // The check is done, so blocking mode is restored and later reads on the regular file wait
        // as usual.
        if (mode == OpenMode::ReadRegular) {
            const int fl = ::fcntl(fd, F_GETFL);
            if (fl < 0 || ::fcntl(fd, F_SETFL, fl & ~O_NONBLOCK) != 0) {
                ec = lastError();
                return nullptr;
            }
        }
        return file;
    }

    void replace(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::error_code& ec) override {
        ec.clear();
        if (::rename(from.c_str(), to.c_str()) != 0) ec = lastError();
    }

    void remove(const std::filesystem::path& path, std::error_code& ec) override {
        ec.clear();
        // ENOENT is ignored so that removing a missing file counts as success.
        if (::unlink(path.c_str()) != 0 && errno != ENOENT) ec = lastError();
    }

    void syncDirectory(const std::filesystem::path& dir, std::error_code& ec) override {
        ec.clear();
        // An empty folder part, as for a bare file name, means the current folder.
        const std::filesystem::path d = dir.empty() ? std::filesystem::path(".") : dir;
        // With O_DIRECTORY, a name that leads to a file fails with ENOTDIR instead of being
        // synced.
        const int fd = ::open(d.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) {
            ec = lastError();
            return;
        }
        if (::fsync(fd) != 0 && errno != EINVAL) ec = lastError();  // EINVAL: not supported
        ::close(fd);
    }

    std::optional<FileStatus> status(const std::filesystem::path& path, bool followLinks) override {
        struct stat st {};
        // lstat reports the link itself, so S_ISLNK can be true only when followLinks is false;
        // stat describes the target.
        const int rc = followLinks ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st);
        if (rc != 0) return std::nullopt;
        FileStatus s;
        s.kind = S_ISREG(st.st_mode)   ? FileKind::Regular
                 : S_ISDIR(st.st_mode) ? FileKind::Directory
                                       : FileKind::Other;
        s.size = st.st_size;
        s.modified = st.st_mtime;
        // Only the owner's write bit counts, whatever the group and other bits say.
        s.readOnly = (st.st_mode & S_IWUSR) == 0;
        s.symbolicLink = S_ISLNK(st.st_mode);
        s.ownedByOther = st.st_uid != ::geteuid();
        s.id = {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
        return s;
    }

    void setReadOnly(const std::filesystem::path& path, bool readOnly,
                     std::error_code& ec) override {
        ec.clear();
        struct stat st {};
        if (::stat(path.c_str(), &st) != 0) {
            ec = lastError();
            return;
        }
        // 07777 keeps the permission, set-id and sticky bits and drops the file-type bits. Making
        // a 0664 file read-only gives 0444; making it writable again gives 0644, since group write
        // is not restored.
        mode_t mode = st.st_mode & 07777;
        if (readOnly)
            mode &= static_cast<mode_t>(~(S_IWUSR | S_IWGRP | S_IWOTH));
        else
            mode |= S_IWUSR;
        // chmod runs only on a change, so asking for the state a file already has never fails,
        // even on a file chmod would refuse.
        if (mode != (st.st_mode & 07777) && ::chmod(path.c_str(), mode) != 0) ec = lastError();
    }

    bool canCreateIn(const std::filesystem::path& dir) override {
        // Creating an entry needs both write and search rights on the folder. access() checks the
        // real user ID, not the effective one.
        return ::access(dir.c_str(), W_OK | X_OK) == 0;
    }

    void copyPermissions(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::error_code& ec) override {
        ec.clear();
        struct stat st {};
        if (::stat(from.c_str(), &st) != 0) {
            ec = lastError();
            return;
        }
        // The owner first: changing it may clear the set-id bits that chmod then restores.
        // Only the superuser (or the owner keeping the group) may do it; a refusal is normal.
        [[maybe_unused]] const int owned = ::lchown(to.c_str(), st.st_uid, st.st_gid);
        // The mask copies the set-id and sticky bits together with the permission bits.
        if (::chmod(to.c_str(), st.st_mode & 07777) != 0) ec = lastError();
    }

    void hardLink(const std::filesystem::path& existing, const std::filesystem::path& link,
                  std::error_code& ec) override {
        ec.clear();
        if (::link(existing.c_str(), link.c_str()) != 0) ec = lastError();
    }

    void createPrivateDirectory(const std::filesystem::path& dir, std::error_code& ec) override {
        ec.clear();
        if (::mkdir(dir.c_str(), 0700) != 0) ec = lastError();
    }

    void createDirectory(const std::filesystem::path& dir, std::error_code& ec) override {
        ec.clear();
        if (::mkdir(dir.c_str(), 0777) != 0) ec = lastError();
    }

    void removeEmptyDirectory(const std::filesystem::path& dir, std::error_code& ec) override {
        ec.clear();
        if (::rmdir(dir.c_str()) != 0) ec = lastError();
    }

    void removeTree(const std::filesystem::path& dir, std::error_code& ec) override {
        ec.clear();
        // remove_all removes a link itself, never what it points to.
        std::filesystem::remove_all(dir, ec);
    }

    std::vector<std::filesystem::path> listDirectory(const std::filesystem::path& dir,
                                                     std::error_code& ec) override {
        ec.clear();
        std::vector<std::filesystem::path> entries;
        // The loop stops at the first error; the entries read so far are returned along with ec.
        for (std::filesystem::directory_iterator it(dir, ec), end; !ec && it != end;
             it.increment(ec))
            entries.push_back(it->path());
        return entries;
    }

    std::unique_ptr<OpenFile> lockFile(const std::filesystem::path& path,
                                       std::error_code& ec) override {
        // A lock file may be removed by its holder as its last step; a process that opened the
        // old file just before would lock a file without a name. So the lock counts only when
        // the name still leads to the locked file; otherwise it is tried again.
        for (int attempt = 0; attempt < 100; ++attempt) {
            ec.clear();
            int fd;
            do {
                // O_NOFOLLOW makes a link in the last component fail with ELOOP, and 0600 applies
                // only when the file is created.
                fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            } while (fd < 0 && errno == EINTR);
            if (fd < 0) {
                ec = lastError();
                return nullptr;
            }
            auto file = std::make_unique<PosixFile>(fd);
            int rc;
            do {
                // LOCK_NB turns a lock held elsewhere into EWOULDBLOCK instead of a wait.
                rc = ::flock(fd, LOCK_EX | LOCK_NB);
            } while (rc != 0 && errno == EINTR);
            if (rc != 0) {
                ec = errno == EWOULDBLOCK ? std::make_error_code(std::errc::device_or_resource_busy)
                                          : lastError();
                return nullptr;
            }
            struct stat held {
            }, named{};
            if (::fstat(fd, &held) != 0) {
                ec = lastError();
                return nullptr;
            }
            if (!S_ISREG(held.st_mode)) {
                ec = make_error_code(FileLayerErrc::NotRegularFile);
                return nullptr;
            }
            // The name must still lead to the same device and inode. If it does not, the loop goes
            // on and `file` is destroyed, which closes the descriptor and releases the lock on the
            // orphaned file before the next attempt.
            if (::lstat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
                named.st_ino == held.st_ino)
                return file;
        }
        // After 100 attempts where the name kept moving, the caller is told the lock is busy.
        ec = std::make_error_code(std::errc::device_or_resource_busy);
        return nullptr;
    }

    std::optional<std::uint64_t> freeSpace(const std::filesystem::path& dir) override {
        struct statvfs vfs {};
        if (::statvfs(dir.c_str(), &vfs) != 0) return std::nullopt;
        // f_bavail counts blocks open to unprivileged users; 1000 blocks of 4096 bytes give
        // 4096000.
        return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    }

    std::filesystem::path realPath(const std::filesystem::path& path,
                                   std::error_code& ec) override {
        ec.clear();
        // canonical fails when the path does not exist.
        return std::filesystem::canonical(path, ec);
    }
};

}  // namespace

FileLayer& systemFileLayer() {
    // The function-local static is built once, on the first call, and C++ makes that first
    // construction safe across threads.
    static PosixLayer layer;
    return layer;
}

}  // namespace vertek::platform

#endif  // _WIN32
