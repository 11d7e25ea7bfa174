#include "readers/FileStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace vertek::readers {

namespace {

std::string systemReason(int err) { return std::strerror(err); }

std::string quoted(const std::filesystem::path& path) { return "\"" + path.string() + "\""; }

}  // namespace

EFOpenError::EFOpenError(const std::filesystem::path& path, const std::string& reason)
    : vertek::Error("Cannot open file " + quoted(path) + ". " + reason) {}

TFileStream::TFileStream(const std::filesystem::path& path) : path_(path) {
    // Opened without blocking, so that a FIFO without a writer cannot hold the reader here;
    // only regular files are then kept (a FIFO or device could block or feed it without end).
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) throw EFOpenError(path, systemReason(errno));
    struct stat st {};
    if (fstat(fd, &st) != 0) {
        const int err = errno;
        ::close(fd);
        throw EFOpenError(path, systemReason(err));
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        throw EFOpenError(path, S_ISDIR(st.st_mode) ? systemReason(EISDIR) : "Not a regular file");
    }
    const int flags = fcntl(fd, F_GETFL);
    file_ = (flags >= 0 && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0) ? fdopen(fd, "rb")
                                                                          : nullptr;
    if (!file_) {
        const int err = errno;
        ::close(fd);
        throw EFOpenError(path, systemReason(err));
    }
    size_ = static_cast<std::int64_t>(st.st_size);
}

TFileStream::~TFileStream() {
    if (file_) std::fclose(file_);
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    if (count == 0) return 0;
    const std::size_t got = std::fread(buffer, 1, count, file_);
    if (got < count && std::ferror(file_)) {
        const int err = errno;
        throw EReadError("Read error on file " + quoted(path_) + ". " + systemReason(err));
    }
    return got;
}

void TFileStream::Skip(std::int64_t offset) {
    if (offset == 0) return;
    if (fseeko(file_, static_cast<off_t>(offset), SEEK_CUR) != 0) {
        const int err = errno;
        throw EReadError("Read error on file " + quoted(path_) + ". " + systemReason(err));
    }
}

std::int64_t TFileStream::Position() const { return static_cast<std::int64_t>(ftello(file_)); }

}  // namespace vertek::readers
