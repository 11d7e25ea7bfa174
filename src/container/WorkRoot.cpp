#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#endif

#include "container/Container.h"
#include "platform/FileLayer.h"

namespace vertek::container {
namespace fs = std::filesystem;

namespace {

constexpr const char* kWorkFolder = "Vazor";

#ifdef _WIN32
// An environment variable as a path (UTF-16 on Windows); empty when unset.
fs::path environmentPath(const char* name) {
    const std::wstring wide(name, name + std::char_traits<char>::length(name));  // ASCII names
    const wchar_t* value = ::_wgetenv(wide.c_str());
    return value && *value ? fs::path(value) : fs::path();
}

fs::path executableDir() {
    std::wstring buffer(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n =
            ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) {
            buffer.resize(n);
            return fs::path(buffer).parent_path();
        }
        buffer.resize(buffer.size() * 2);
    }
}

// %LOCALAPPDATA%\Vertek, the folder Windows keeps for a program's own data of this user.
fs::path userCacheDir() {
    const fs::path local = environmentPath("LOCALAPPDATA");
    if (!local.empty() && local.is_absolute()) return local / L"Vertek";
    std::error_code ec;
    const fs::path temp = fs::temp_directory_path(ec);
    return ec ? fs::path() : temp / L"Vertek";
}
#else
fs::path environmentPath(const char* name) {
    const char* value = std::getenv(name);
    return value && *value ? platform::PathFromUtf8(value) : fs::path();
}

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
#endif

// Whether working directories can be made under `folder`: it is a writable directory, or it
// is missing and its nearest existing ancestor is a writable directory. Touches nothing.
bool canWorkUnder(const fs::path& folder) {
    fs::path p = folder;
    while (!p.empty() && !platform::Exists(p, false)) {
        if (p == p.parent_path()) return false;
        p = p.parent_path();
    }
    return !p.empty() && platform::IsDirectory(p) && platform::fileLayer().canCreateIn(p);
}

}  // namespace

fs::path WorkRoot() {
    if (fs::path given = environmentPath(kWorkRootVariable); !given.empty()) return given;
    const fs::path exeDir = executableDir();
    if (!exeDir.empty() && canWorkUnder(exeDir / kWorkFolder)) return exeDir / kWorkFolder;
    return userCacheDir() / kWorkFolder;
}

}  // namespace vertek::container
