/*
 * Wraps the system file layer so tests can watch and break disk operations. open hands back a
 * FailingFile around the system's file, and that file reports its writes, flushes and closes back
 * to the layer. The layer holds all the shared state behind one mutex: the byte limit, the bytes
 * written, the failing call kinds and the call log. Each recorded operation is logged before it is
 * checked, so a call that fails still shows in calls() and count(). Reads, sizes, truncation,
 * times, status and permissions go straight to the system layer, unrecorded and never failed.
 */
#include "support/FailingFileLayer.h"

#include <algorithm>

namespace vertek::test {
namespace fs = std::filesystem;
using platform::OpenMode;

namespace {

std::error_code ioError() { return std::make_error_code(std::errc::io_error); }

// Any mode other than the two read modes counts as creating or writing, so only those opens are
// recorded and can be failed.
bool writes(OpenMode mode) { return mode != OpenMode::Read && mode != OpenMode::ReadRegular; }

}  // namespace

class FailingFile final : public platform::OpenFile {
public:
    FailingFile(FailingFileLayer& layer, std::unique_ptr<platform::OpenFile> inner, fs::path path)
        : layer_(layer), inner_(std::move(inner)), path_(std::move(path)) {}

    std::size_t readAt(std::int64_t pos, void* data, std::size_t n, std::error_code& ec) override {
        return inner_->readAt(pos, data, n, ec);
    }

    std::size_t writeAt(std::int64_t pos, const void* data, std::size_t n,
                        std::error_code& ec) override {
        // An injected write failure comes before the byte budget is consulted, so such a write
        // reaches nothing and uses up none of the limit.
        if (layer_.record(FileCall::Write, path_)) {
            ec = ioError();
            return 0;
        }
        // Example: a limit of 100 with 90 already written and n = 20 gives allowed = 10; those 10
        // bytes are written and counted, and the call returns 10 with no_space_on_device. With no
        // limit set, allowed equals n.
        const std::size_t allowed = layer_.allowance(n);
        std::size_t done = 0;
        if (allowed > 0) {
            done = inner_->writeAt(pos, data, allowed, ec);
            layer_.wrote(done);
            // An error from the real write wins over the full-disk error, and the bytes it did
            // write have already been counted.
            if (ec) return done;
        }
        if (allowed < n) ec = std::make_error_code(std::errc::no_space_on_device);
        return done;
    }

    std::int64_t size(std::error_code& ec) override { return inner_->size(ec); }

    void truncate(std::int64_t length, std::error_code& ec) override {
        inner_->truncate(length, ec);
    }

    void setModified(std::time_t when, std::error_code& ec) override {
        inner_->setModified(when, ec);
    }

    void sync(std::error_code& ec) override {
        if (layer_.record(FileCall::Sync, path_)) {
            ec = ioError();
            return;
        }
        inner_->sync(ec);
    }

    void close(std::error_code& ec) override {
        // Closing is logged but never failed, so the inner file is always closed.
        layer_.record(FileCall::Close, path_);
        inner_->close(ec);
    }

private:
    FailingFileLayer& layer_;
    std::unique_ptr<platform::OpenFile> inner_;
    fs::path path_;
};

void FailingFileLayer::failAfterBytes(std::uint64_t bytes) {
    std::lock_guard lock(mutex_);
    limit_ = bytes;
}

void FailingFileLayer::failOn(FileCall call) {
    std::lock_guard lock(mutex_);
    failing_.insert(call);
}

// Clears the call log as well as the failure settings, so count() and calls() start again from
// zero.
void FailingFileLayer::reset() {
    std::lock_guard lock(mutex_);
    limit_.reset();
    written_ = 0;
    failing_.clear();
    calls_.clear();
}

std::uint64_t FailingFileLayer::bytesWritten() const {
    std::lock_guard lock(mutex_);
    return written_;
}

std::vector<FailingFileLayer::Call> FailingFileLayer::calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
}

std::size_t FailingFileLayer::count(FileCall call) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(
        calls_.begin(), calls_.end(), [call](const Call& c) { return c.call == call; }));
}

bool FailingFileLayer::record(FileCall call, const fs::path& path) {
    std::lock_guard lock(mutex_);
    calls_.push_back({call, path});
    return failing_.count(call) != 0;
}

std::size_t FailingFileLayer::allowance(std::size_t n) {
    std::lock_guard lock(mutex_);
    if (!limit_) return n;
    // written_ can exceed the limit when failAfterBytes lowers it after some writes; the budget is
    // then zero instead of wrapping around.
    const std::uint64_t left = *limit_ > written_ ? *limit_ - written_ : 0;
    return static_cast<std::size_t>(std::min<std::uint64_t>(left, n));
}

void FailingFileLayer::wrote(std::size_t n) {
    std::lock_guard lock(mutex_);
    written_ += n;
}

std::unique_ptr<platform::OpenFile> FailingFileLayer::open(const fs::path& path, OpenMode mode,
                                                           std::error_code& ec) {
    if (writes(mode)) {
        // Read-only opens skip this, so count(FileCall::Open) counts only opens that create or
        // write.
        if (record(FileCall::Open, path)) {
            ec = ioError();
            return nullptr;
        }
    }
    auto inner = platform::systemFileLayer().open(path, mode, ec);
    // When the system open fails, its error stays in ec and nothing is wrapped.
    if (!inner) return nullptr;
    return std::make_unique<FailingFile>(*this, std::move(inner), path);
}

void FailingFileLayer::replace(const fs::path& from, const fs::path& to, std::error_code& ec) {
    // The call is logged under the target path, not the source.
    if (record(FileCall::Replace, to)) {
        ec = ioError();
        return;
    }
    platform::systemFileLayer().replace(from, to, ec);
}

void FailingFileLayer::remove(const fs::path& path, std::error_code& ec) {
    if (record(FileCall::Remove, path)) {
        ec = ioError();
        return;
    }
    platform::systemFileLayer().remove(path, ec);
}

void FailingFileLayer::syncDirectory(const fs::path& dir, std::error_code& ec) {
    if (record(FileCall::SyncDirectory, dir)) {
        ec = ioError();
        return;
    }
    platform::systemFileLayer().syncDirectory(dir, ec);
}

std::optional<platform::FileStatus> FailingFileLayer::status(const fs::path& path,
                                                             bool followLinks) {
    return platform::systemFileLayer().status(path, followLinks);
}

void FailingFileLayer::setReadOnly(const fs::path& path, bool readOnly, std::error_code& ec) {
    platform::systemFileLayer().setReadOnly(path, readOnly, ec);
}

void FailingFileLayer::copyPermissions(const fs::path& from, const fs::path& to,
                                       std::error_code& ec) {
    platform::systemFileLayer().copyPermissions(from, to, ec);
}

}  // namespace vertek::test
