/*
 * Holds the file layer in force for the process and the defaults every layer falls back on.
 * fileLayer() reads one atomic pointer, which ScopedFileLayer sets and restores, and uses the
 * system layer while that pointer is null. The default members forward to the system layer, or
 * report "not supported" when the system layer itself reaches them. The free helpers (status
 * tests, directory creation, UTF-8 path conversion, error wording) all go through fileLayer(), so
 * a scoped layer redirects them too.
 */
#include "platform/FileLayer.h"

#include <atomic>

namespace vertek::platform {

namespace {

// Null means the system layer. The pointed-to layer is not owned here; it must outlive the
// ScopedFileLayer that installed it.
std::atomic<FileLayer*> current{nullptr};

class FileLayerCategory final : public std::error_category {
public:
    const char* name() const noexcept override { return "file layer"; }
    // Any code without its own case, including values outside the enum, reads "File error".
    std::string message(int code) const override {
        switch (static_cast<FileLayerErrc>(code)) {
            case FileLayerErrc::NotRegularFile:
                return "Not a regular file";
        }
        return "File error";
    }
};

}  // namespace

std::error_code make_error_code(FileLayerErrc e) {
    // One category object for the process: error codes compare by category identity, so every
    // FileLayerErrc must come from this instance.
    static const FileLayerCategory category;
    return {static_cast<int>(e), category};
}

bool OpenFile::readExactly(std::int64_t pos, void* data, std::size_t n) {
    // A short read, such as one that reaches the end of the file, is false even when no error is
    // set. The error code is dropped, so the caller learns no reason.
    std::error_code ec;
    return readAt(pos, data, n, ec) == n && !ec;
}

bool OpenFile::writeAll(std::int64_t pos, const void* data, std::size_t n) {
    std::error_code ec;
    return writeAt(pos, data, n, ec) == n && !ec;
}

// The defaults pass to the system's layer. A system layer that failed to provide one of them
// would pass to itself for ever; it gets "not supported" instead.
namespace {

// Returns null when the caller is the system layer itself. For example, a system layer without its
// own hardLink would land in the default, which would call the same layer again; with null it gets
// kNotSupported instead.
FileLayer* systemOrNull(const FileLayer* caller) {
    FileLayer& system = systemFileLayer();
    return &system == caller ? nullptr : &system;
}

const std::error_code kNotSupported = std::make_error_code(std::errc::operation_not_supported);

}  // namespace

bool FileLayer::canCreateIn(const std::filesystem::path& dir) {
    FileLayer* system = systemOrNull(this);
    return system && system->canCreateIn(dir);
}

void FileLayer::hardLink(const std::filesystem::path& existing, const std::filesystem::path& link,
                         std::error_code& ec) {
    if (FileLayer* system = systemOrNull(this))
        system->hardLink(existing, link, ec);
    else
        ec = kNotSupported;
}

void FileLayer::createPrivateDirectory(const std::filesystem::path& dir, std::error_code& ec) {
    if (FileLayer* system = systemOrNull(this))
        system->createPrivateDirectory(dir, ec);
    else
        ec = kNotSupported;
}

void FileLayer::createDirectory(const std::filesystem::path& dir, std::error_code& ec) {
    if (FileLayer* system = systemOrNull(this))
        system->createDirectory(dir, ec);
    else
        ec = kNotSupported;
}

void FileLayer::removeEmptyDirectory(const std::filesystem::path& dir, std::error_code& ec) {
    if (FileLayer* system = systemOrNull(this))
        system->removeEmptyDirectory(dir, ec);
    else
        ec = kNotSupported;
}

void FileLayer::removeTree(const std::filesystem::path& dir, std::error_code& ec) {
    if (FileLayer* system = systemOrNull(this))
        system->removeTree(dir, ec);
    else
        ec = kNotSupported;
}

std::unique_ptr<OpenFile> FileLayer::lockFile(const std::filesystem::path& path,
                                              std::error_code& ec) {
    if (FileLayer* system = systemOrNull(this)) return system->lockFile(path, ec);
    ec = kNotSupported;
    return nullptr;
}

// Unknown when no system layer can answer.
std::optional<std::uint64_t> FileLayer::freeSpace(const std::filesystem::path& dir) {
    FileLayer* system = systemOrNull(this);
    return system ? system->freeSpace(dir) : std::nullopt;
}

std::filesystem::path FileLayer::realPath(const std::filesystem::path& path, std::error_code& ec) {
    if (FileLayer* system = systemOrNull(this)) return system->realPath(path, ec);
    ec = kNotSupported;
    return {};
}

std::vector<std::filesystem::path> FileLayer::listDirectory(const std::filesystem::path& dir,
                                                            std::error_code& ec) {
    if (FileLayer* system = systemOrNull(this)) return system->listDirectory(dir, ec);
    ec = kNotSupported;
    return {};
}

bool IsDirectory(const std::filesystem::path& path) {
    const auto status = fileLayer().status(path);
    return status && status->kind == FileKind::Directory;
}

bool IsRegularFile(const std::filesystem::path& path) {
    const auto status = fileLayer().status(path);
    return status && status->kind == FileKind::Regular;
}

bool Exists(const std::filesystem::path& path, bool followLinks) {
    // With followLinks false, a link that points nowhere still counts as existing.
    return fileLayer().status(path, followLinks).has_value();
}

bool SameFile(const std::filesystem::path& a, const std::filesystem::path& b) {
    const auto first = fileLayer().status(a);
    const auto second = fileLayer().status(b);
    // A file known by its name alone (no id) is the same as none.
    return first && second && first->id != FileId{} && first->id == second->id;
}

// For "a/b/c" with only "a" present, this first creates "a/b" by recursion, then "c". The parent
// != dir check stops at a root, whose parent_path is itself. An existing directory returns with ec
// cleared.
void CreateDirectories(const std::filesystem::path& dir, std::error_code& ec) {
    ec.clear();
    if (dir.empty() || IsDirectory(dir)) return;
    const std::filesystem::path parent = dir.parent_path();
    if (!parent.empty() && parent != dir && !IsDirectory(parent)) {
        CreateDirectories(parent, ec);
        if (ec) return;
    }
    fileLayer().createDirectory(dir, ec);
    // Made by someone else meanwhile: as good.
    if (ec == std::errc::file_exists && IsDirectory(dir)) ec.clear();
}

FileLayer& fileLayer() {
    // Acquire pairs with the acq_rel exchange and the release store below, so a layer set up
    // before it was installed is seen whole.
    FileLayer* layer = current.load(std::memory_order_acquire);
    return layer ? *layer : systemFileLayer();
}

// The destructor restores exactly the layer saved here, so nested scopes must end in reverse order
// of their making.
ScopedFileLayer::ScopedFileLayer(FileLayer& layer)
    : previous_(current.exchange(&layer, std::memory_order_acq_rel)) {}

ScopedFileLayer::~ScopedFileLayer() { current.store(previous_, std::memory_order_release); }

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    // Built as u8string so the bytes are read as UTF-8, not in the narrow locale encoding.
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

// The wording comes from the code's category and so from the system.
std::string SystemReason(const std::error_code& ec) { return ec.message(); }

std::string SpanishReason(const std::error_code& ec) {
    struct Reason {
        std::errc code;
        const char* text;
    };
    static const Reason reasons[] = {
        {std::errc::no_such_file_or_directory, "no existe"},
        {std::errc::permission_denied, "no tiene permiso"},
        {std::errc::operation_not_permitted, "no tiene permiso"},
        {std::errc::read_only_file_system, "el disco es de solo lectura"},
        {std::errc::no_space_on_device, "no queda espacio en el disco"},
        {std::errc::file_too_large, "el archivo supera el tamaño permitido"},
        {std::errc::not_a_directory, "una parte de la ruta no es una carpeta"},
        {std::errc::is_a_directory, "es una carpeta"},
        {std::errc::too_many_symbolic_link_levels, "es un enlace simbólico"},
        {std::errc::filename_too_long, "el nombre es demasiado largo"},
        {std::errc::device_or_resource_busy, "está en uso"},
        {std::errc::io_error, "error de lectura o escritura en el disco"},
        {std::errc::file_exists, "ya existe"},
    };
    // ec == errc uses the category's equivalence, so a system code matches its generic condition;
    // the first match wins.
    for (const Reason& r : reasons)
        if (ec == r.code) return r.text;
    if (ec == FileLayerErrc::NotRegularFile) return "no es un archivo común";
    // Codes with no Spanish entry fall back to the system's own message.
    return ec.message();
}

}  // namespace vertek::platform
