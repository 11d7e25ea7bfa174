#pragma once
// Replacing a user's file so that a crash or power cut at any moment leaves either the old file
// or the new one, whole: the new file is written beside the target, flushed to disk, renamed
// over the target, and the folder is flushed so the rename itself survives.
//
// Everything goes through the file layer in force (platform/FileLayer.h); failures raise
// FileError with a ready message that names the file and the system's reason.

#include <filesystem>
#include <functional>
#include <string_view>
#include <system_error>

#include "platform/Error.h"

namespace vertek::platform {

enum class FileOperation { Create, Write, Sync, Replace, Remove, ReadOnlyTarget };

class FileError : public Error {
public:
    FileError(FileOperation operation, const std::filesystem::path& path, std::error_code code);

    FileOperation operation() const { return operation_; }
    const std::filesystem::path& path() const { return path_; }
    std::error_code code() const { return code_; }

private:
    FileOperation operation_;
    std::filesystem::path path_;
    std::error_code code_;
};

// Replaces `target` with a file that `writeFn` fills: writeFn gets the path of a new empty file
// beside the target (same folder, so the rename cannot cross devices) and writes it by any
// means; it may throw. The new file then gets the target's permissions, is flushed to disk and
// renamed over the target, and the folder is flushed. A read-only target is refused. On any
// failure before the rename the new file is removed, the target is untouched and the error
// raised (writeFn's own exception as it was thrown).
void SaveFileAtomically(const std::filesystem::path& target,
                        const std::function<void(const std::filesystem::path&)>& writeFn);

// Replaces `target` with a file that `writeFn` fills, keeping the previous file as `backup`,
// so that the target's name never stands empty:
//  1. the new file is written beside the target, given the target's permissions and owner
//     where allowed, and flushed (SaveFileAtomically is this save without a backup);
//  2. the previous target gets a second name beside it (a hard link; a flushed copy where the
//     system cannot link), so it goes on existing under the target's name;
//  3. the new file is renamed over the target in one step;
//  4. the second name is renamed over `backup`: only now is the previous backup given up.
// When the target did not exist no backup is made and an existing `backup` is left alone.
// Any failure before step 4 ends leaves the target and the previous backup as they were (a
// failed step 4 puts the previous file back under the target's name) and raises FileError or
// writeFn's exception; no file of the save remains. A killed process may leave the files of
// steps 1 and 2 beside the target; RecoverFilesBeside sets that right. `target` must be the
// real file (links resolved by the caller); `backup` equal to `target` means no backup.
void SaveFileWithBackup(const std::filesystem::path& target, const std::filesystem::path& backup,
                        const std::function<void(const std::filesystem::path&)>& writeFn);

// Steps 2 to 4 of SaveFileWithBackup for a complete file `newFile` beside the target (in its
// folder); on failure `newFile` is removed.
void InstallWithBackup(const std::filesystem::path& newFile, const std::filesystem::path& target,
                       const std::filesystem::path& backup);

// Clears what an interrupted SaveFileWithBackup of `target` left beside it: a save stopped
// after step 3 gets its step 4 (the previous file becomes `backup`); every other file of a
// save (the names CreateFileBeside gives) is removed. The caller must hold the target so that
// no save of it is running.
void RecoverFilesBeside(const std::filesystem::path& target,
                        const std::filesystem::path& backup) noexcept;

// Replaces `target` with `bytes` as SaveFileAtomically does.
void SaveBytesAtomically(const std::filesystem::path& target, std::string_view bytes);

// The primitives, for a caller with its own sequence (several files renamed together, say).

// Creates or truncates `path` and writes `bytes` into it (not flushed).
void WriteFileBytes(const std::filesystem::path& path, std::string_view bytes);
// Flushes a written file's data to disk.
void SyncFile(const std::filesystem::path& path);
// Flushes a folder's entries to disk (after a rename into it).
void SyncDirectory(const std::filesystem::path& dir);
// Renames `from` over `to`, replacing `to` in one step.
void ReplaceFile(const std::filesystem::path& from, const std::filesystem::path& to);
// Removes a file; a missing file is no error.
void RemoveFile(const std::filesystem::path& path);
// Removes a file and ignores any failure (cleaning up after another error); an empty path
// names no file.
void RemoveFileQuietly(const std::filesystem::path& path) noexcept;

// The folder a file lies in ("." for a bare name).
std::filesystem::path FolderOf(const std::filesystem::path& file);

// A new, empty file with a unique name beside `target` ("<target name>.~<hex>.tmp"), created
// with the permissions of a new user file; its path is returned.
std::filesystem::path CreateFileBeside(const std::filesystem::path& target);

}  // namespace vertek::platform
