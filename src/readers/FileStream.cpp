#include "readers/FileStream.h"

#include <sys/stat.h>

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
    file_ = std::fopen(path.c_str(), "rb");
    if (!file_) throw EFOpenError(path, systemReason(errno));
    struct stat st {};
    if (fstat(fileno(file_), &st) != 0) {
        const int err = errno;
        std::fclose(file_);
        throw EFOpenError(path, systemReason(err));
    }
    if (S_ISDIR(st.st_mode)) {
        std::fclose(file_);
        throw EFOpenError(path, systemReason(EISDIR));
    }
    size_ = S_ISREG(st.st_mode) ? static_cast<std::int64_t>(st.st_size) : 0;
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
