#include "platform/DurableSave.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <string>

#include "platform/FileLayer.h"

namespace vertek::platform {
namespace fs = std::filesystem;

namespace {

std::string messageFor(FileOperation operation, const fs::path& path, std::error_code code) {
    const std::string name = PathToUtf8(path);
    switch (operation) {
        case FileOperation::Create:
            return "Cannot create file " + name + ": " + SystemReason(code) + ".";
        case FileOperation::Write:
            return "Cannot write file " + name + ": " + SystemReason(code) + ".";
        case FileOperation::Sync:
            return "Cannot write file " + name + " to disk: " + SystemReason(code) + ".";
        case FileOperation::Replace:
            return "Cannot replace file " + name + ": " + SystemReason(code) + ".";
        case FileOperation::Remove:
            return "Cannot remove file " + name + ": " + SystemReason(code) + ".";
        case FileOperation::ReadOnlyTarget:
            return "Cannot replace file " + name + ": the file is read-only.";
    }
    return "Cannot write file " + name + ".";
}

fs::path folderOf(const fs::path& path) {
    return path.has_parent_path() ? path.parent_path() : fs::path(".");
}

// A name no other writer picks: a per-process random part and a counter.
std::string uniqueSuffix() {
    static const std::uint32_t processPart = [] {
        std::random_device rd;
        return static_cast<std::uint32_t>(rd());
    }();
    static std::atomic<std::uint32_t> counter{0};
    const std::uint32_t n = counter.fetch_add(1, std::memory_order_relaxed);
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (std::uint32_t v : {processPart, n}) {
        for (int shift = 28; shift >= 0; shift -= 4) out += hex[(v >> shift) & 0xF];
    }
    return out;
}

}  // namespace

FileError::FileError(FileOperation operation, const fs::path& path, std::error_code code)
    : Error(messageFor(operation, path, code)), operation_(operation), path_(path), code_(code) {}

fs::path CreateFileBeside(const fs::path& target) {
    constexpr int kAttempts = 100;
    std::error_code ec;
    for (int i = 0; i < kAttempts; ++i) {
        fs::path candidate = target;
        candidate += ".~" + uniqueSuffix() + ".tmp";
        auto file = fileLayer().open(candidate, OpenMode::CreateNew, ec);
        if (file) {
            file->close(ec);
            if (ec) {
                RemoveFileQuietly(candidate);
                throw FileError(FileOperation::Create, target, ec);
            }
            return candidate;
        }
        if (ec != std::errc::file_exists) break;
    }
    throw FileError(FileOperation::Create, target, ec);
}

void WriteFileBytes(const fs::path& path, std::string_view bytes) {
    std::error_code ec;
    auto file = fileLayer().open(path, OpenMode::CreateNoFollow, ec);
    if (!file) throw FileError(FileOperation::Create, path, ec);
    file->writeAt(0, bytes.data(), bytes.size(), ec);
    if (ec) throw FileError(FileOperation::Write, path, ec);
    file->close(ec);
    if (ec) throw FileError(FileOperation::Write, path, ec);
}

void SyncFile(const fs::path& path) {
    std::error_code ec;
    auto file = fileLayer().open(path, OpenMode::ReadWrite, ec);
    if (!file) throw FileError(FileOperation::Sync, path, ec);
    file->sync(ec);
    if (ec) throw FileError(FileOperation::Sync, path, ec);
    file->close(ec);
    if (ec) throw FileError(FileOperation::Sync, path, ec);
}

void SyncDirectory(const fs::path& dir) {
    std::error_code ec;
    fileLayer().syncDirectory(dir, ec);
    if (ec) throw FileError(FileOperation::Sync, dir, ec);
}

void ReplaceFile(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fileLayer().replace(from, to, ec);
    if (ec) throw FileError(FileOperation::Replace, to, ec);
}

void RemoveFile(const fs::path& path) {
    std::error_code ec;
    fileLayer().remove(path, ec);
    if (ec) throw FileError(FileOperation::Remove, path, ec);
}

void RemoveFileQuietly(const fs::path& path) noexcept {
    if (path.empty()) return;
    std::error_code ec;
    fileLayer().remove(path, ec);
}

void SaveFileAtomically(const fs::path& target,
                        const std::function<void(const fs::path&)>& writeFn) {
    FileLayer& layer = fileLayer();
    const auto existing = layer.status(target);
    // Refused as a system with a read-only attribute would refuse it; the rename would
    // otherwise replace the file the user protected.
    if (existing && existing->readOnly) throw FileError(FileOperation::ReadOnlyTarget, target, {});

    const fs::path temp = CreateFileBeside(target);
    try {
        if (existing && existing->kind == FileKind::Regular) {
            std::error_code ec;
            layer.copyPermissions(target, temp, ec);  // rights are kept where the system can
        }
        writeFn(temp);
        SyncFile(temp);
        ReplaceFile(temp, target);
    } catch (...) {
        RemoveFileQuietly(temp);
        throw;
    }
    // The new file is complete and in place; when the folder cannot be flushed the rename is
    // still done, so this is not a failed save.
    std::error_code ec;
    layer.syncDirectory(folderOf(target), ec);
}

void SaveBytesAtomically(const fs::path& target, std::string_view bytes) {
    SaveFileAtomically(target, [bytes](const fs::path& temp) { WriteFileBytes(temp, bytes); });
}

}  // namespace vertek::platform
