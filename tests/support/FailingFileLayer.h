#pragma once
// A file layer for tests of what happens when the disk fails: it passes every call to the
// system's layer, records the calls, and fails on demand — writes after a number of bytes (a
// full disk), or a chosen operation (flush, rename, remove, folder flush, create) every time.
// Install it for a scope with platform::ScopedFileLayer, or use FailingFileLayer::Scope.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/FileLayer.h"

namespace vertek::test {

enum class FileCall { Open, Write, Sync, Close, Replace, Remove, SyncDirectory };

class FailingFileLayer : public platform::FileLayer {
public:
    struct Call {
        FileCall call;
        std::filesystem::path path;  // for Replace, the target
    };

    // Writes succeed until `bytes` bytes in all have been written through this layer; the
    // write that crosses the limit writes up to it and fails with "no space left on device".
    void failAfterBytes(std::uint64_t bytes);
    // Every call of this kind fails (with an input/output error) without reaching the disk.
    // FileCall::Open fails only opens that create or write.
    void failOn(FileCall call);
    void reset();

    std::uint64_t bytesWritten() const;
    std::vector<Call> calls() const;
    // How many calls of this kind were made (failed ones included).
    std::size_t count(FileCall call) const;

    std::unique_ptr<platform::OpenFile> open(const std::filesystem::path& path,
                                             platform::OpenMode mode, std::error_code& ec) override;
    void replace(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::error_code& ec) override;
    void remove(const std::filesystem::path& path, std::error_code& ec) override;
    void syncDirectory(const std::filesystem::path& dir, std::error_code& ec) override;
    std::optional<platform::FileStatus> status(const std::filesystem::path& path,
                                               bool followLinks = true) override;
    void setReadOnly(const std::filesystem::path& path, bool readOnly,
                     std::error_code& ec) override;
    void copyPermissions(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::error_code& ec) override;

    // A failing layer installed for the lifetime of this object.
    class Scope;

private:
    friend class FailingFile;
    // Records a call; true when it must fail.
    bool record(FileCall call, const std::filesystem::path& path);
    // The number of the n bytes asked for that may still be written.
    std::size_t allowance(std::size_t n);
    void wrote(std::size_t n);

    mutable std::mutex mutex_;
    std::optional<std::uint64_t> limit_;
    std::uint64_t written_ = 0;
    std::set<FileCall> failing_;
    std::vector<Call> calls_;
};

class FailingFileLayer::Scope {
public:
    Scope() : installed_(layer) {}
    FailingFileLayer layer;

private:
    platform::ScopedFileLayer installed_;
};

}  // namespace vertek::test
