/*
 * Reads, writes, snapshots and removes test files through streams and std::filesystem. removeAll
 * first walks the tree with makeWritable, so that read-only entries do not stop fs::remove_all.
 */
#include "support/Files.h"

#include <fstream>
#include <iterator>

#include "platform/FileLayer.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace vertek::test {
namespace fs = std::filesystem;

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened leaves the stream failed, so the two iterators meet at once and
    // the result is empty.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFile(const fs::path& path, std::string_view bytes) {
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::map<std::string, std::string> snapshot(const fs::path& dir) {
    std::map<std::string, std::string> files;
    // std::map keeps the names sorted, so two snapshots compare equal with == exactly when names
    // and bytes all match.
    for (const auto& e : fs::directory_iterator(dir))
        files[platform::PathToUtf8(e.path().filename())] = readFile(e.path());
    return files;
}

namespace {

void makeWritable(const fs::path& path) {
    std::error_code ec;
    const auto status = fs::symlink_status(path, ec);
    // Symbolic links are left alone, so their targets are neither changed nor walked into.
    if (ec || fs::is_symlink(status)) return;
#ifdef _WIN32
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY))
        SetFileAttributesW(path.c_str(), attributes & ~FILE_ATTRIBUTE_READONLY);
#else
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
#endif
    // The folder itself is made writable and listable before it is listed, since a folder without
    // owner permissions could not be read.
    if (!fs::is_directory(status)) return;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        makeWritable(it->path());
}

}  // namespace

void removeAll(const fs::path& path) {
    makeWritable(path);
    std::error_code ec;
    try {
        fs::remove_all(path, ec);
    } catch (const fs::filesystem_error&) {  // some library versions throw even here
    }
}

}  // namespace vertek::test
