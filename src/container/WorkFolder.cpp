#include "container/WorkFolder.h"

#include <cstdio>
#include <map>
#include <mutex>
#include <system_error>

#include "container/DBDef.h"
#include "platform/DurableSave.h"
#include "platform/Error.h"

namespace vertek::container {
namespace fs = std::filesystem;

namespace {

std::string text(const fs::path& p) { return platform::PathToUtf8(p); }

[[noreturn]] void refuseRoot(const fs::path& root, const std::string& reason) {
    throw Error("No se puede usar la carpeta de trabajo " + text(root) + ": " + reason);
}

// The reasons a folder under our control is not usable; empty when it is.
std::string unusableReason(const platform::FileStatus& status) {
    if (status.symbolicLink) return "es un enlace simbólico.";
    if (status.kind != platform::FileKind::Directory) return "no es una carpeta.";
    if (status.ownedByOther) return "pertenece a otro usuario.";
    return {};
}

// The name a marker has while its folder is being made.
std::string newMarkerName() { return std::string(kWorkMarker) + ".new"; }

// Removes one of our folders, its marker `marker` (whose lock is `hold`) last: the other files
// go while the lock is held, then the marker (a held lock does not keep a file from being
// removed), then the lock, and the empty folder last of all. A process stopped half-way leaves
// a folder still marked as ours, which the next one clears; one that takes this folder's name
// the moment the lock goes can only find it empty or gone, and nothing of its own is removed
// here, as the folder goes only while empty.
void removeOurFolder(const fs::path& dir, std::unique_ptr<platform::OpenFile>& hold,
                     const std::string& marker) {
    platform::FileLayer& layer = platform::fileLayer();
    std::error_code ec;
    std::vector<fs::path> entries;
    for (const fs::path& entry : layer.listDirectory(dir, ec)) {
        const std::string name = text(entry.filename());
        if (name != kWorkMarker && name != newMarkerName()) entries.push_back(entry);
    }
    for (const fs::path& entry : entries) {
        const auto status = layer.status(entry, false);
        std::error_code ignored;
        if (status && status->kind == platform::FileKind::Directory && !status->symbolicLink)
            layer.removeTree(entry, ignored);
        else
            layer.remove(entry, ignored);
    }
    if (hold) layer.remove(dir / marker, ec);
    hold.reset();
    layer.removeEmptyDirectory(dir, ec);
}

// Whether `dir` is a leftover of ours that no live process holds, held now by `hold` (the lock
// of the marker named `marker`) while the caller removes it. An empty folder counts as one (a
// process stopped before it could mark it); it goes only while empty.
bool isDeadLeftover(const fs::path& dir, std::unique_ptr<platform::OpenFile>& hold,
                    std::string& marker) {
    platform::FileLayer& layer = platform::fileLayer();
    std::error_code ec;
    for (const std::string& name : {std::string(kWorkMarker), newMarkerName()}) {
        const auto status = layer.status(dir / name, false);
        if (!status) continue;
        if (status->kind != platform::FileKind::Regular) return false;
        hold = layer.lockFile(dir / name, ec);
        marker = name;
        return hold != nullptr;
    }
    return fs::is_empty(dir, ec) && !ec;
}

fs::path lockName(const fs::path& file) {
    fs::path lock = file;
    lock += ".~lock";
    return lock;
}

// The base of the working-folder names for `FileName`: its file name without extension.
std::string stemOf(const fs::path& FileName) {
    const fs::path name = FileName.filename();
    return text(name.has_extension() ? name.stem() : name);
}

}  // namespace

void PrepareWorkRoot(const fs::path& root) {
    platform::FileLayer& layer = platform::fileLayer();
    if (root.empty()) refuseRoot(root, "no se indicó ninguna carpeta.");
    auto status = layer.status(root, false);
    if (!status) {
        std::error_code ec;
        if (root.has_parent_path()) platform::CreateDirectories(root.parent_path(), ec);
        layer.createPrivateDirectory(root, ec);
        if (ec && ec != std::errc::file_exists) refuseRoot(root, platform::SpanishReason(ec) + ".");
        status = layer.status(root, false);
        if (!status) refuseRoot(root, "no se pudo crear.");
    }
    if (const std::string reason = unusableReason(*status); !reason.empty())
        refuseRoot(root, reason);
    if (!layer.canCreateIn(root)) refuseRoot(root, "no se puede escribir en ella.");
}

WorkFolder::WorkFolder(const fs::path& root, const fs::path& FileName) {
    PrepareWorkRoot(root);
    platform::FileLayer& layer = platform::fileLayer();
    const std::string stem = stemOf(FileName);
    for (unsigned n = 0; n <= 0xFFFFF; ++n) {
        char ext[16];
        std::snprintf(ext, sizeof ext, ".%03X", n);
        const fs::path candidate = root / (stem + ext);
        std::error_code ec;
        if (const auto status = layer.status(candidate, false)) {
            // Only a leftover of ours whose process is gone is cleared; the lock held while
            // removing keeps a third process from taking it as stale at the same time.
            if (!unusableReason(*status).empty()) continue;
            std::unique_ptr<platform::OpenFile> held;
            std::string marker;
            if (!isDeadLeftover(candidate, held, marker)) continue;
            removeOurFolder(candidate, held, marker);
            if (layer.status(candidate, false)) continue;
        }
        layer.createPrivateDirectory(candidate, ec);
        if (ec == std::errc::file_exists) continue;
        if (ec) refuseRoot(root, platform::SpanishReason(ec) + ".");
        // The marker is locked under another name and then renamed: no process ever sees a
        // marker that nobody holds in a folder being made.
        const fs::path fresh = candidate / newMarkerName();
        marker_ = layer.lockFile(fresh, ec);
        // Taken for an empty leftover by another process in the moment between the two steps.
        if (ec == std::errc::no_such_file_or_directory) continue;
        if (marker_) layer.replace(fresh, candidate / kWorkMarker, ec);
        const auto made = layer.status(candidate, false);
        const auto marked = layer.status(candidate / kWorkMarker, false);
        if (ec || !made || !marked) {
            removeOurFolder(candidate, marker_, marker_ && !ec ? kWorkMarker : newMarkerName());
            refuseRoot(root, "no se pudo preparar la carpeta " + text(candidate.filename()) + ".");
        }
        path_ = candidate;
        id_ = made->id;
        markerId_ = marked->id;
        return;
    }
    refuseRoot(root, "no quedan nombres libres para " + stem + ".");
}

WorkFolder::~WorkFolder() { removeOurFolder(path_, marker_, kWorkMarker); }

std::vector<fs::path> WorkFolder::Files() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const fs::path& entry : platform::fileLayer().listDirectory(path_, ec)) {
        const auto status = platform::fileLayer().status(entry, false);
        if (!status || status->kind != platform::FileKind::Regular) continue;
        if (entry.filename() == kWorkMarker) continue;
        files.push_back(entry);
    }
    return files;
}

void WorkFolder::RecordContents() {
    for (const fs::path& file : Files()) recorded_.insert(text(file.filename()));
}

void WorkFolder::Verify(const fs::path& userFile) const {
    platform::FileLayer& layer = platform::fileLayer();
    const auto fail = [&](const std::string& what) {
        throw Error("No se puede guardar " + text(userFile) + ": " + what);
    };
    const auto status = layer.status(path_, false);
    const auto marker = layer.status(path_ / kWorkMarker, false);
    if (!status || status->symbolicLink || status->id != id_ || !marker || marker->id != markerId_)
        fail("la carpeta de trabajo " + text(path_) + " fue quitada o cambiada.");
    const auto def = layer.status(DefFilePath(path_), false);
    if (!def || def->kind != platform::FileKind::Regular)
        fail("falta DB.def en la carpeta de trabajo " + text(path_) + ".");
    for (const std::string& name : recorded_) {
        const auto file = layer.status(path_ / platform::PathFromUtf8(name), false);
        if (!file || file->kind != platform::FileKind::Regular)
            fail("falta " + name + " en la carpeta de trabajo " + text(path_) + ".");
    }
}

fs::path RealFile(const fs::path& file) {
    std::error_code ec;
    platform::FileLayer& layer = platform::fileLayer();
    if (layer.status(file, false)) {
        fs::path real = layer.realPath(file, ec);
        if (!ec) return real;
        return file;
    }
    const fs::path folder = platform::FolderOf(file);
    fs::path real = layer.realPath(folder, ec);
    return ec ? file : real / file.filename();
}

FileLock::FileLock(const fs::path& file, bool optional) : file_(RealFile(file)) {
    lockPath_ = lockName(file_);
    std::error_code ec;
    handle_ = platform::fileLayer().lockFile(lockPath_, ec);
    if (handle_) return;
    if (ec == std::errc::device_or_resource_busy)
        throw Error("El archivo " + text(file) + " está en uso por otro proceso.");
    if (optional) return;
    throw Error("No se puede usar el archivo " + text(file) + ": " + platform::SpanishReason(ec) +
                ".");
}

FileLock::~FileLock() {
    if (!handle_) return;
    platform::RemoveFileQuietly(lockPath_);
    handle_.reset();
}

std::shared_ptr<FileLock> HoldFileLock(const fs::path& file, bool optional) {
    static std::mutex mutex;
    static std::map<fs::path, std::weak_ptr<FileLock>> held;
    const std::lock_guard<std::mutex> guard(mutex);
    const fs::path real = RealFile(file);
    if (auto existing = held[real].lock(); existing && (existing->held() || optional))
        return existing;
    auto lock = std::make_shared<FileLock>(file, optional);
    held[real] = lock;
    return lock;
}

}  // namespace vertek::container
