#include "readers/FileStream.h"

#include <algorithm>
#include <cstring>

namespace vertek::readers {

namespace {

// Reads of a few bytes at a time are served from a buffer of this size.
constexpr std::size_t kBufferSize = 64 * 1024;

std::string quoted(const std::filesystem::path& path) {
    return "\"" + platform::PathToUtf8(path) + "\"";
}

}  // namespace

EFOpenError::EFOpenError(const std::filesystem::path& path, const std::string& reason)
    : vertek::Error("Cannot open file " + quoted(path) + ". " + reason) {}

TFileStream::TFileStream(const std::filesystem::path& path) : path_(path) {
    // Only regular files are opened, without waiting: a FIFO without a writer could hold the
    // reader here, and a FIFO or device could feed it without end.
    std::error_code ec;
    file_ = platform::fileLayer().open(path, platform::OpenMode::ReadRegular, ec);
    if (!file_) throw EFOpenError(path, platform::SystemReason(ec));
    size_ = file_->size(ec);
    if (ec) throw EFOpenError(path, platform::SystemReason(ec));
}

TFileStream::~TFileStream() = default;

void TFileStream::ThrowReadError(const std::error_code& ec) const {
    throw EReadError("Read error on file " + quoted(path_) + ". " + platform::SystemReason(ec));
}

std::size_t TFileStream::Read(void* buffer, std::size_t count) {
    auto* out = static_cast<char*>(buffer);
    std::size_t done = 0;
    std::error_code ec;
    while (done < count) {
        const std::int64_t offset = position_ - bufferStart_;
        if (offset >= 0 && offset < static_cast<std::int64_t>(bufferLength_)) {
            const std::size_t n =
                std::min(count - done, bufferLength_ - static_cast<std::size_t>(offset));
            std::memcpy(out + done, buffer_.data() + offset, n);
            done += n;
            position_ += static_cast<std::int64_t>(n);
            continue;
        }
        if (count - done >= kBufferSize) {  // a large read goes straight to the caller
            const std::size_t n = file_->readAt(position_, out + done, count - done, ec);
            if (ec) ThrowReadError(ec);
            done += n;
            position_ += static_cast<std::int64_t>(n);
            break;
        }
        buffer_.resize(kBufferSize);
        bufferStart_ = position_;
        bufferLength_ = file_->readAt(position_, buffer_.data(), kBufferSize, ec);
        if (ec) {
            bufferLength_ = 0;
            ThrowReadError(ec);
        }
        if (bufferLength_ == 0) break;  // the end of the file
    }
    return done;
}

void TFileStream::Skip(std::int64_t offset) {
    if (position_ + offset < 0) ThrowReadError(std::make_error_code(std::errc::invalid_argument));
    position_ += offset;
}

}  // namespace vertek::readers
