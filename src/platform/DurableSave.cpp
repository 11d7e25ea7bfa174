#include "platform/DurableSave.h"

#include <atomic>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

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

namespace {

constexpr const char* kBesideMark = ".~";
constexpr const char* kBesideEnd = ".tmp";
// The end of the name under which a save keeps the previous file until it becomes the backup:
// such a file is always complete.
constexpr const char* kPreviousEnd = ".bkp.tmp";

fs::path besideName(const fs::path& target, const char* end = kBesideEnd) {
    fs::path candidate = target;
    candidate += kBesideMark + uniqueSuffix() + end;
    return candidate;
}

// Copies the file `from` into the existing empty file `to` and flushes it.
void copyInto(const fs::path& from, const fs::path& to) {
    FileLayer& layer = fileLayer();
    std::error_code ec;
    auto in = layer.open(from, OpenMode::ReadRegular, ec);
    if (!in) throw FileError(FileOperation::Write, to, ec);
    auto out = layer.open(to, OpenMode::ExistingNoFollow, ec);
    if (!out) throw FileError(FileOperation::Write, to, ec);
    std::vector<char> buffer(1 << 20);
    for (std::int64_t pos = 0;;) {
        const std::size_t n = in->readAt(pos, buffer.data(), buffer.size(), ec);
        if (ec) throw FileError(FileOperation::Write, to, ec);
        if (n == 0) break;
        out->writeAt(pos, buffer.data(), n, ec);
        if (ec) throw FileError(FileOperation::Write, to, ec);
        pos += static_cast<std::int64_t>(n);
    }
    layer.copyPermissions(from, to, ec);
    out->sync(ec);
    if (ec) throw FileError(FileOperation::Sync, to, ec);
    out->close(ec);
    if (ec) throw FileError(FileOperation::Write, to, ec);
}

// A second name for the existing `target` beside it, ending in kPreviousEnd: a hard link, or
// where links cannot be made there, a flushed copy (complete before it takes that name).
// Raises FileError.
fs::path keepPrevious(const fs::path& target) {
    FileLayer& layer = fileLayer();
    std::error_code ec;
    for (int i = 0; i < 100; ++i) {
        const fs::path candidate = besideName(target, kPreviousEnd);
        layer.hardLink(target, candidate, ec);
        if (!ec) return candidate;
        if (ec != std::errc::file_exists) break;
    }
    const fs::path copy = CreateFileBeside(target);
    const fs::path previous = besideName(target, kPreviousEnd);
    try {
        copyInto(target, copy);
        ReplaceFile(copy, previous);
    } catch (...) {
        RemoveFileQuietly(copy);
        throw;
    }
    return previous;
}

}  // namespace

fs::path FolderOf(const fs::path& file) {
    return file.has_parent_path() ? file.parent_path() : fs::path(".");
}

fs::path CreateFileBeside(const fs::path& target) {
    constexpr int kAttempts = 100;
    std::error_code ec;
    for (int i = 0; i < kAttempts; ++i) {
        const fs::path candidate = besideName(target);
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
    // The save with a backup, less the backup.
    SaveFileWithBackup(target, target, writeFn);
}

void SaveFileWithBackup(const fs::path& target, const fs::path& backup,
                        const std::function<void(const fs::path&)>& writeFn) {
    // Refused before anything is written, as a system with a read-only attribute would refuse
    // it; the rename would otherwise replace the file the user protected.
    const auto existing = fileLayer().status(target);
    if (existing && existing->readOnly) throw FileError(FileOperation::ReadOnlyTarget, target, {});
    const fs::path temp = CreateFileBeside(target);
    try {
        writeFn(temp);
    } catch (...) {
        RemoveFileQuietly(temp);
        throw;
    }
    InstallWithBackup(temp, target, backup);
}

void InstallWithBackup(const fs::path& newFile, const fs::path& target, const fs::path& backup) {
    FileLayer& layer = fileLayer();
    const auto existing = layer.status(target);
    const bool regular = existing && existing->kind == FileKind::Regular;
    fs::path previous;
    try {
        if (existing && existing->readOnly)
            throw FileError(FileOperation::ReadOnlyTarget, target, {});
        if (regular) {
            std::error_code ec;
            layer.copyPermissions(target, newFile, ec);  // kept where the system allows
        }
        SyncFile(newFile);
        if (regular && backup != target) previous = keepPrevious(target);
        ReplaceFile(newFile, target);
    } catch (...) {
        RemoveFileQuietly(newFile);
        RemoveFileQuietly(previous);
        throw;
    }
    // The new file is complete and in place; when the folder cannot be flushed the rename is
    // still done, so this is not a failed save.
    const fs::path dir = FolderOf(target);
    std::error_code ec;
    layer.syncDirectory(dir, ec);
    if (previous.empty()) return;
    layer.replace(previous, backup, ec);
    if (ec) {
        // The backup could not be kept: the previous file goes back in place, so the save
        // fails whole.
        std::error_code restore;
        layer.replace(previous, target, restore);
        if (restore) RemoveFileQuietly(previous);
        layer.syncDirectory(dir, restore);
        throw FileError(FileOperation::Replace, backup, ec);
    }
    layer.syncDirectory(dir, ec);
}

void RecoverFilesBeside(const fs::path& target, const fs::path& backup) noexcept {
    try {
        FileLayer& layer = fileLayer();
        const std::string prefix = PathToUtf8(target.filename()) + kBesideMark;
        std::vector<fs::path> left;
        std::error_code ec;
        for (const fs::path& entry : layer.listDirectory(FolderOf(target), ec)) {
            const std::string name = PathToUtf8(entry.filename());
            if (name.size() > prefix.size() + 4 && name.starts_with(prefix) &&
                name.ends_with(kBesideEnd))
                left.push_back(entry);
        }
        const auto current = layer.status(target, false);
        for (const fs::path& file : left) {
            const auto status = layer.status(file, false);
            // A previous file that is no longer the target: the save was stopped after the new
            // file took the target's name, and only its last step, the backup, is missing.
            if (status && (!current || status->id != current->id) && backup != target &&
                PathToUtf8(file.filename()).ends_with(kPreviousEnd)) {
                layer.replace(file, backup, ec);
                if (!ec) {
                    layer.syncDirectory(FolderOf(target), ec);
                    continue;
                }
            }
            RemoveFileQuietly(file);
        }
    } catch (...) {
    }
}

void SaveBytesAtomically(const fs::path& target, std::string_view bytes) {
    SaveFileAtomically(target, [bytes](const fs::path& temp) { WriteFileBytes(temp, bytes); });
}

}  // namespace vertek::platform
