#pragma once
// A source file opened for reading, read front to back with relative seeks.
//
// Read never fails at the end of the file: it returns how many bytes came (possibly 0), and the
// readers decide what a short read means. Only an I/O error while reading raises.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/Error.h"
#include "platform/FileLayer.h"

namespace vertek::readers {

// A file that cannot be opened: "Cannot open file "<path>". <system reason>".
class EFOpenError : public vertek::Error {
public:
    EFOpenError(const std::filesystem::path& path, const std::string& reason);
};

// The system refused a read of an open file: "Read error on file "<path>". <system reason>".
class EReadError : public vertek::Error {
public:
    using vertek::Error::Error;
};

class TFileStream {
public:
    // Opens `path` for reading; raises EFOpenError, also for anything but a regular file
    // (a directory, FIFO or device).
    explicit TFileStream(const std::filesystem::path& path);
    ~TFileStream();
    TFileStream(const TFileStream&) = delete;
    TFileStream& operator=(const TFileStream&) = delete;

    // Reads up to `count` bytes into `buffer`; returns the number read, short only at the end.
    std::size_t Read(void* buffer, std::size_t count);

    // Moves the position `offset` bytes forward (or back, when negative). The position may pass
    // the end; reads there return 0 bytes.
    void Skip(std::int64_t offset);

    std::int64_t Position() const { return position_; }
    std::int64_t Size() const { return size_; }
    const std::filesystem::path& Path() const { return path_; }

private:
    [[noreturn]] void ThrowReadError(const std::error_code& ec) const;

    std::filesystem::path path_;
    std::unique_ptr<platform::OpenFile> file_;
    std::int64_t size_ = 0;
    std::int64_t position_ = 0;
    // Bytes read ahead: buffer_[0, bufferLength_) holds the file from bufferStart_.
    std::vector<char> buffer_;
    std::int64_t bufferStart_ = 0;
    std::size_t bufferLength_ = 0;
};

}  // namespace vertek::readers
