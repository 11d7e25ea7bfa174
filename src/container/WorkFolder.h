#pragma once
// Working folders and file locks of the container module.
//
// A working folder belongs to one operation of one process: it is made exclusively under the
// working root (the first free name of <stem>.000, .001, ...), only its user may enter it, and
// it holds a marker file that the process keeps locked while the folder lives. A folder is
// never reused: a leftover with a marker that no live process holds (or an empty folder) is
// removed before its name is taken again, its marker last, so that a process stopped while
// removing it leaves a folder still marked as ours; anything else under the root (a folder
// without a marker, one held by a running process, a link, a file) is left alone and its name
// skipped.
//
// A FileLock stands for a user's file (a container being read or written) held by this process
// alone for an operation: a second process asking for it is told the file is in use.

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/FileLayer.h"

namespace vertek::container {

// The marker of a working folder; never packed into a container.
inline constexpr const char* kWorkMarker = "~vertek.lck";

// Checks that `root` can hold working folders, creating it (private to the user) when it is
// missing. Raises "No se puede usar la carpeta de trabajo <root>: <reason>" when it is a link,
// not a folder, another user's, or cannot be created or written.
void PrepareWorkRoot(const std::filesystem::path& root);

class WorkFolder {
public:
    // Makes the working folder for the container `FileName` under `root` (PrepareWorkRoot
    // first). Raises the work-root message when no folder can be made.
    WorkFolder(const std::filesystem::path& root, const std::filesystem::path& FileName);
    // Removes the folder and everything in it.
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

    // The regular files in the folder now (the marker left out), by name.
    std::vector<std::filesystem::path> Files() const;
    // Notes the files present now: the save refuses a folder that lost any of them.
    void RecordContents();
    // Raises, naming `userFile`, unless the folder is still the one made here (same folder,
    // marker still held), holds DB.def and every file RecordContents noted.
    void Verify(const std::filesystem::path& userFile) const;

private:
    std::filesystem::path path_;
    platform::FileId id_;
    platform::FileId markerId_;
    std::unique_ptr<platform::OpenFile> marker_;
    std::set<std::string> recorded_;
};

class FileLock {
public:
    // Locks `file` (its real file when it is a symbolic link) for this process. Raises
    // "El archivo <file> está en uso por otro proceso." when another process holds it. With
    // `optional`, a folder where no lock can be made (read-only media) gives no lock and no
    // error: nobody can replace the file there.
    FileLock(const std::filesystem::path& file, bool optional);
    // Removes the lock file, then lets the lock go.
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

    // The real file the lock stands for (links resolved).
    const std::filesystem::path& file() const { return file_; }
    bool held() const { return handle_ != nullptr; }

private:
    std::filesystem::path file_;
    std::filesystem::path lockPath_;
    std::unique_ptr<platform::OpenFile> handle_;
};

// The lock of `file` for this process: the one already held in the process (by another
// module, say), or a new FileLock. Released when the last holder lets it go.
std::shared_ptr<FileLock> HoldFileLock(const std::filesystem::path& file, bool optional);

// The file a user's path names, links resolved; the path itself when it does not exist yet
// (its folder's links resolved).
std::filesystem::path RealFile(const std::filesystem::path& file);

}  // namespace vertek::container
