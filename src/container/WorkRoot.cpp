#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "container/Container.h"

namespace vertek::container {
namespace fs = std::filesystem;

namespace {

constexpr const char* kWorkFolder = "Vazor";

fs::path executableDir() {
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    return ec ? fs::path() : exe.parent_path();
}

fs::path userCacheDir() {
    const char* xdg = std::getenv("XDG_CACHE_HOME");
    if (xdg && *xdg && fs::path(xdg).is_absolute()) return xdg;
    const char* home = std::getenv("HOME");
    if (home && *home) return fs::path(home) / ".cache";
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    return ec ? fs::path("/tmp") : temp;
}

// Whether working directories can be made under `folder`: it is a writable directory, or it
// is missing and its nearest existing ancestor is a writable directory. Touches nothing.
bool canWorkUnder(const fs::path& folder) {
    std::error_code ec;
    fs::path p = folder;
    while (!p.empty() && !fs::exists(fs::symlink_status(p, ec))) {
        if (p == p.parent_path()) return false;
        p = p.parent_path();
    }
    return !p.empty() && fs::is_directory(p, ec) && ::access(p.c_str(), W_OK | X_OK) == 0;
}

}  // namespace

fs::path WorkRoot() {
    if (const char* given = std::getenv(kWorkRootVariable); given && *given) return given;
    const fs::path exeDir = executableDir();
    if (!exeDir.empty() && canWorkUnder(exeDir / kWorkFolder)) return exeDir / kWorkFolder;
    return userCacheDir() / kWorkFolder;
}

}  // namespace vertek::container
