// The file layer on Windows. std::filesystem::path holds UTF-16 there, so every call goes to
// the wide (W) functions with the path's own text. Files are opened sharing read, write and
// delete, so that, as on POSIX, an open file can be renamed over or removed by another step;
// exclusive use (lockFile) is a byte-range lock instead of a share mode.
#ifdef _WIN32

#include <windows.h>
// After <windows.h>, whose types they use.
#include <sddl.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "platform/FileLayer.h"

namespace vertek::platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Security attributes that give full access to the current user and the system only, with
// nothing inherited from the parent; attributes() is null when they could not be made.
class PrivateSecurity {
public:
    PrivateSecurity() {
        HANDLE token = nullptr;
        if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &token)) return;
        DWORD size = 0;
        ::GetTokenInformation(token, TokenUser, nullptr, 0, &size);
        std::unique_ptr<unsigned char[]> buffer(new unsigned char[size ? size : 1]);
        const bool got =
            size != 0 && ::GetTokenInformation(token, TokenUser, buffer.get(), size, &size);
        ::CloseHandle(token);
        if (!got) return;
        wchar_t* sid = nullptr;
        if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.get())->User.Sid, &sid))
            return;
        // D:P protects the list from inheritance; OICI passes it on to what the folder holds.
        const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(sid) + L")(A;OICI;FA;;;SY)";
        ::LocalFree(sid);
        if (!::ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1,
                                                                    &descriptor_, nullptr))
            descriptor_ = nullptr;
    }
    ~PrivateSecurity() {
        if (descriptor_) ::LocalFree(descriptor_);
    }
    PrivateSecurity(const PrivateSecurity&) = delete;
    PrivateSecurity& operator=(const PrivateSecurity&) = delete;

    SECURITY_ATTRIBUTES* attributes() {
        if (!descriptor_) return nullptr;
        attributes_ = {sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
        return &attributes_;
    }

private:
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    SECURITY_ATTRIBUTES attributes_{};
};

// A Win32 error as the portable condition callers compare with (std::errc), so that
// SpanishReason and the callers' checks work as on POSIX; other codes keep the system's text.
std::error_code win32Error(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
        case ERROR_INVALID_DRIVE:
        case ERROR_BAD_NETPATH:
        case ERROR_BAD_NET_NAME:
            return std::make_error_code(std::errc::no_such_file_or_directory);
        case ERROR_ACCESS_DENIED:
        case ERROR_CANNOT_MAKE:
        case ERROR_NETWORK_ACCESS_DENIED:
            return std::make_error_code(std::errc::permission_denied);
        case ERROR_FILE_EXISTS:
        case ERROR_ALREADY_EXISTS:
            return std::make_error_code(std::errc::file_exists);
        case ERROR_DISK_FULL:
        case ERROR_HANDLE_DISK_FULL:
            return std::make_error_code(std::errc::no_space_on_device);
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_BUSY:
            return std::make_error_code(std::errc::device_or_resource_busy);
        case ERROR_WRITE_PROTECT:
            return std::make_error_code(std::errc::read_only_file_system);
        case ERROR_FILENAME_EXCED_RANGE:
            return std::make_error_code(std::errc::filename_too_long);
        case ERROR_DIRECTORY:
            return std::make_error_code(std::errc::not_a_directory);
        case ERROR_DIR_NOT_EMPTY:
            return std::make_error_code(std::errc::directory_not_empty);
        case ERROR_NOT_SAME_DEVICE:
            return std::make_error_code(std::errc::cross_device_link);
        case ERROR_CANT_RESOLVE_FILENAME:
            return std::make_error_code(std::errc::too_many_symbolic_link_levels);
        case ERROR_INVALID_NAME:
        case ERROR_INVALID_PARAMETER:
            return std::make_error_code(std::errc::invalid_argument);
        case ERROR_CRC:
        case ERROR_READ_FAULT:
        case ERROR_WRITE_FAULT:
        case ERROR_GEN_FAILURE:
            return std::make_error_code(std::errc::io_error);
        case ERROR_NOT_ENOUGH_MEMORY:
        case ERROR_OUTOFMEMORY:
            return std::make_error_code(std::errc::not_enough_memory);
        default:
            return {static_cast<int>(error), std::system_category()};
    }
}

std::error_code lastError() { return win32Error(::GetLastError()); }

// The name a Win32 call takes for `path`. Folder names of 248 characters or more and file
// names of 260 or more are refused in their plain form; those paths go in the extended form
// (\\?\C:\..., \\?\UNC\server\share\...), which the system takes as it is: so it is made
// absolute, with backslashes and without "." and ".." first. Shorter paths keep their plain
// form and its rules (device names such as CON, trailing dots and spaces dropped).
std::wstring sys(const std::filesystem::path& path) {
    constexpr std::size_t kPlainLimit = MAX_PATH - 12;
    const std::wstring& text = path.native();
    if (text.size() < kPlainLimit && path.has_root_name() && path.has_root_directory()) return text;
    if (text.starts_with(L"\\\\?\\") || text.starts_with(L"\\\\.\\")) return text;
    DWORD n = ::GetFullPathNameW(text.c_str(), 0, nullptr, nullptr);
    if (n == 0) return text;
    std::wstring full(n, L'\0');
    n = ::GetFullPathNameW(text.c_str(), n, full.data(), nullptr);
    if (n == 0 || n >= full.size()) return text;
    full.resize(n);
    if (full.size() < kPlainLimit || full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\"))
        return text;
    if (full.starts_with(L"\\\\")) return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}

// Seconds since the epoch from a FILETIME (100 ns units since 1601) and back.
constexpr std::int64_t kEpochDifference = 11644473600LL;

std::time_t fromFileTime(const FILETIME& ft) {
    const std::int64_t ticks =
        (static_cast<std::int64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
    return static_cast<std::time_t>(ticks / 10000000 - kEpochDifference);
}

FILETIME toFileTime(std::time_t when) {
    const std::uint64_t ticks =
        static_cast<std::uint64_t>(static_cast<std::int64_t>(when) + kEpochDifference) * 10000000u;
    FILETIME ft;
    ft.dwLowDateTime = static_cast<DWORD>(ticks & 0xFFFFFFFFu);
    ft.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return ft;
}

OVERLAPPED at(std::int64_t pos) {
    OVERLAPPED ov{};
    ov.Offset = static_cast<DWORD>(static_cast<std::uint64_t>(pos) & 0xFFFFFFFFu);
    ov.OffsetHigh = static_cast<DWORD>(static_cast<std::uint64_t>(pos) >> 32);
    return ov;
}

FileId idOf(const BY_HANDLE_FILE_INFORMATION& info) {
    return {info.dwVolumeSerialNumber,
            (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
}

DWORD attributesOf(const std::filesystem::path& path) {
    return ::GetFileAttributesW(sys(path).c_str());
}

bool isDirectoryAttr(DWORD attrs) {
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// Sets or clears FILE_ATTRIBUTE_READONLY; true when the attributes are as asked.
bool setReadOnlyAttr(const std::filesystem::path& path, DWORD attrs, bool readOnly) {
    const DWORD wanted =
        readOnly ? (attrs | FILE_ATTRIBUTE_READONLY) : (attrs & ~FILE_ATTRIBUTE_READONLY);
    if (wanted == attrs) return true;
    // FILE_ATTRIBUTE_NORMAL is valid only alone.
    return ::SetFileAttributesW(sys(path).c_str(), wanted == 0 ? FILE_ATTRIBUTE_NORMAL : wanted) !=
           0;
}

class Win32File final : public OpenFile {
public:
    Win32File(HANDLE h, bool writable) : h_(h), writable_(writable) {}
    ~Win32File() override {
        if (h_ != INVALID_HANDLE_VALUE) ::CloseHandle(h_);
    }

    HANDLE handle() const { return h_; }

    std::size_t readAt(std::int64_t pos, void* data, std::size_t n, std::error_code& ec) override {
        ec.clear();
        auto* p = static_cast<char*>(data);
        std::size_t done = 0;
        while (done < n) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
            OVERLAPPED ov = at(pos + static_cast<std::int64_t>(done));
            DWORD got = 0;
            if (!::ReadFile(h_, p + done, chunk, &got, &ov)) {
                const DWORD error = ::GetLastError();
                if (error == ERROR_HANDLE_EOF) break;
                ec = win32Error(error);
                break;
            }
            if (got == 0) break;
            done += got;
        }
        return done;
    }

    std::size_t writeAt(std::int64_t pos, const void* data, std::size_t n,
                        std::error_code& ec) override {
        ec.clear();
        const auto* p = static_cast<const char*>(data);
        std::size_t done = 0;
        while (done < n) {
            const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - done, 1u << 30));
            OVERLAPPED ov = at(pos + static_cast<std::int64_t>(done));
            DWORD put = 0;
            if (!::WriteFile(h_, p + done, chunk, &put, &ov)) {
                ec = lastError();
                break;
            }
            if (put == 0) {
                ec = std::make_error_code(std::errc::no_space_on_device);
                break;
            }
            done += put;
        }
        return done;
    }

    std::int64_t size(std::error_code& ec) override {
        ec.clear();
        LARGE_INTEGER size{};
        if (!::GetFileSizeEx(h_, &size)) {
            ec = lastError();
            return 0;
        }
        return size.QuadPart;
    }

    void truncate(std::int64_t length, std::error_code& ec) override {
        ec.clear();
        FILE_END_OF_FILE_INFO info{};
        info.EndOfFile.QuadPart = length;
        if (!::SetFileInformationByHandle(h_, FileEndOfFileInfo, &info, sizeof info))
            ec = lastError();
    }

    void setModified(std::time_t when, std::error_code& ec) override {
        ec.clear();
        const FILETIME ft = toFileTime(when);
        if (!::SetFileTime(h_, nullptr, nullptr, &ft)) ec = lastError();
    }

    void sync(std::error_code& ec) override {
        ec.clear();
        // A handle without write access has nothing to flush (and FlushFileBuffers refuses it).
        if (writable_ && !::FlushFileBuffers(h_)) ec = lastError();
    }

    void close(std::error_code& ec) override {
        ec.clear();
        if (h_ == INVALID_HANDLE_VALUE) return;
        const BOOL ok = ::CloseHandle(h_);
        h_ = INVALID_HANDLE_VALUE;
        if (!ok) ec = lastError();
    }

private:
    HANDLE h_;
    bool writable_;
};

// What an open handle is: nullopt (and ec) when it cannot be examined.
std::optional<BY_HANDLE_FILE_INFORMATION> infoOf(HANDLE h, std::error_code& ec) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(h, &info)) {
        ec = lastError();
        return std::nullopt;
    }
    return info;
}

// Why a handle opened where a regular file was asked for is not one; empty when it is.
std::error_code notRegular(HANDLE h, const BY_HANDLE_FILE_INFORMATION& info, bool noFollow) {
    if (noFollow && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT))
        return std::make_error_code(std::errc::too_many_symbolic_link_levels);
    if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return std::make_error_code(std::errc::is_a_directory);
    if (::GetFileType(h) != FILE_TYPE_DISK) return make_error_code(FileLayerErrc::NotRegularFile);
    return {};
}

class Win32Layer final : public FileLayer {
public:
    std::unique_ptr<OpenFile> open(const std::filesystem::path& path, OpenMode mode,
                                   std::error_code& ec) override {
        ec.clear();
        DWORD access = GENERIC_READ | GENERIC_WRITE;
        DWORD disposition = OPEN_EXISTING;
        DWORD flags = FILE_ATTRIBUTE_NORMAL;
        bool noFollow = false;
        bool truncate = false;
        switch (mode) {
            case OpenMode::Read:
            case OpenMode::ReadRegular:
                access = GENERIC_READ;
                break;
            case OpenMode::ReadWrite:
                break;
            case OpenMode::CreateTruncate:
                disposition = OPEN_ALWAYS;
                truncate = true;
                break;
            case OpenMode::CreateNoFollow:
                disposition = OPEN_ALWAYS;
                truncate = true;
                noFollow = true;
                break;
            case OpenMode::CreateExclusive:
            case OpenMode::CreateNew:
                disposition = CREATE_NEW;
                noFollow = true;
                break;
            case OpenMode::ExistingNoFollow:
                noFollow = true;
                break;
        }
        if (noFollow) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        HANDLE h = ::CreateFileW(sys(path).c_str(), access, kShareAll, nullptr, disposition, flags,
                                 nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            // A folder cannot be opened as a file at all; say so as POSIX does.
            if (error == ERROR_ACCESS_DENIED && isDirectoryAttr(attributesOf(path)))
                ec = std::make_error_code(std::errc::is_a_directory);
            else
                ec = win32Error(error);
            return nullptr;
        }
        auto file = std::make_unique<Win32File>(h, access != GENERIC_READ);
        if (mode != OpenMode::Read && mode != OpenMode::ReadWrite) {
            const auto info = infoOf(h, ec);
            if (!info) return nullptr;
            if ((ec = notRegular(h, *info, noFollow))) return nullptr;
        }
        if (truncate) {
            file->truncate(0, ec);
            if (ec) return nullptr;
        }
        return file;
    }

    void replace(const std::filesystem::path& from, const std::filesystem::path& to,
                 std::error_code& ec) override {
        ec.clear();
        constexpr DWORD kFlags = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
        if (::MoveFileExW(sys(from).c_str(), sys(to).c_str(), kFlags)) return;
        DWORD error = ::GetLastError();
        // A rename replaces a read-only file on POSIX (the folder's rights decide); Windows
        // wants the attribute cleared first.
        const DWORD attrs = attributesOf(to);
        if (error == ERROR_ACCESS_DENIED && attrs != INVALID_FILE_ATTRIBUTES &&
            !(attrs & FILE_ATTRIBUTE_DIRECTORY) && (attrs & FILE_ATTRIBUTE_READONLY) &&
            setReadOnlyAttr(to, attrs, false)) {
            if (::MoveFileExW(sys(from).c_str(), sys(to).c_str(), kFlags)) return;
            error = ::GetLastError();
            setReadOnlyAttr(to, attrs & ~FILE_ATTRIBUTE_READONLY, true);
        }
        ec = win32Error(error);
    }

    void remove(const std::filesystem::path& path, std::error_code& ec) override {
        ec.clear();
        if (::DeleteFileW(sys(path).c_str())) return;
        const DWORD error = ::GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) return;
        const DWORD attrs = attributesOf(path);
        if (isDirectoryAttr(attrs) && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT)) {
            ec = std::make_error_code(std::errc::is_a_directory);
            return;
        }
        // POSIX removes a read-only file from a writable folder; so do we.
        if (error == ERROR_ACCESS_DENIED && attrs != INVALID_FILE_ATTRIBUTES &&
            (attrs & FILE_ATTRIBUTE_READONLY) && setReadOnlyAttr(path, attrs, false)) {
            if (::DeleteFileW(sys(path).c_str())) return;
            ec = lastError();
            setReadOnlyAttr(path, attrs & ~FILE_ATTRIBUTE_READONLY, true);
            return;
        }
        ec = win32Error(error);
    }

    void syncDirectory(const std::filesystem::path& dir, std::error_code& ec) override {
        // NTFS journals its folder entries; a folder cannot be flushed on its own. Only a
        // missing folder is reported.
        ec.clear();
        const std::filesystem::path d = dir.empty() ? std::filesystem::path(L".") : dir;
        const DWORD attrs = attributesOf(d);
        if (attrs == INVALID_FILE_ATTRIBUTES)
            ec = lastError();
        else if (!(attrs & FILE_ATTRIBUTE_DIRECTORY))
            ec = std::make_error_code(std::errc::not_a_directory);
    }

    std::optional<FileStatus> status(const std::filesystem::path& path, bool followLinks) override {
        DWORD flags = FILE_FLAG_BACKUP_SEMANTICS;
        if (!followLinks) flags |= FILE_FLAG_OPEN_REPARSE_POINT;
        HANDLE h = ::CreateFileW(sys(path).c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                                 OPEN_EXISTING, flags, nullptr);
        if (h == INVALID_HANDLE_VALUE) return statusByName(path);
        BY_HANDLE_FILE_INFORMATION info{};
        const bool ok = ::GetFileInformationByHandle(h, &info) != 0;
        const DWORD type = ::GetFileType(h);
        ::CloseHandle(h);
        if (!ok) return statusByName(path);
        FileStatus s;
        const DWORD attrs = info.dwFileAttributes;
        s.symbolicLink = !followLinks && (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        s.kind = s.symbolicLink                       ? FileKind::Other
                 : (attrs & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory
                 : type == FILE_TYPE_DISK             ? FileKind::Regular
                                                      : FileKind::Other;
        s.size = (static_cast<std::int64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
        s.modified = fromFileTime(info.ftLastWriteTime);
        s.readOnly = (attrs & FILE_ATTRIBUTE_READONLY) != 0;
        s.ownedByOther = false;
        s.id = idOf(info);
        return s;
    }

    void setReadOnly(const std::filesystem::path& path, bool readOnly,
                     std::error_code& ec) override {
        ec.clear();
        const DWORD attrs = attributesOf(path);
        if (attrs == INVALID_FILE_ATTRIBUTES) {
            ec = lastError();
            return;
        }
        if (!setReadOnlyAttr(path, attrs, readOnly)) ec = lastError();
    }

    // Windows decides by access lists that only a try answers reliably: a hidden temporary
    // file is created in `dir` and goes away as it is closed.
    bool canCreateIn(const std::filesystem::path& dir) override {
        if (!isDirectoryAttr(attributesOf(dir))) return false;
        for (unsigned attempt = 0; attempt < 16; ++attempt) {
            const std::wstring name = L".vertek-probe-" + std::to_wstring(::GetCurrentProcessId()) +
                                      L"-" + std::to_wstring(::GetTickCount64() + attempt);
            HANDLE h = ::CreateFileW(
                sys(dir / name).c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, kShareAll, nullptr,
                CREATE_NEW,
                FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE,
                nullptr);
            if (h != INVALID_HANDLE_VALUE) {
                ::CloseHandle(h);
                return true;
            }
            if (::GetLastError() != ERROR_FILE_EXISTS) return false;
        }
        return false;
    }

    void copyPermissions(const std::filesystem::path& from, const std::filesystem::path& to,
                         std::error_code& ec) override {
        // The read-only attribute is the one right a file carries by itself here; the access
        // list comes from the folder.
        ec.clear();
        const DWORD source = attributesOf(from);
        const DWORD target = attributesOf(to);
        if (source == INVALID_FILE_ATTRIBUTES || target == INVALID_FILE_ATTRIBUTES) {
            ec = lastError();
            return;
        }
        if (!setReadOnlyAttr(to, target, (source & FILE_ATTRIBUTE_READONLY) != 0)) ec = lastError();
    }

    void hardLink(const std::filesystem::path& existing, const std::filesystem::path& link,
                  std::error_code& ec) override {
        ec.clear();
        if (!::CreateHardLinkW(sys(link).c_str(), sys(existing).c_str(), nullptr)) ec = lastError();
    }

    void createPrivateDirectory(const std::filesystem::path& dir, std::error_code& ec) override {
        // Only the user who makes the folder (and the system) may enter it, whatever its parent
        // allows. Where no such access list can be had, the folder inherits its parent's, as
        // under the user's own profile (the usual working root) only the user's is anyway.
        ec.clear();
        PrivateSecurity security;
        if (!::CreateDirectoryW(sys(dir).c_str(), security.attributes())) ec = lastError();
    }

    void createDirectory(const std::filesystem::path& dir, std::error_code& ec) override {
        ec.clear();
        if (!::CreateDirectoryW(sys(dir).c_str(), nullptr)) ec = lastError();
    }

    void removeEmptyDirectory(const std::filesystem::path& dir, std::error_code& ec) override {
        ec.clear();
        if (!::RemoveDirectoryW(sys(dir).c_str())) ec = win32Error(::GetLastError());
    }

    void removeTree(const std::filesystem::path& dir, std::error_code& ec) override {
        ec.clear();
        const DWORD attrs = attributesOf(dir);
        if (attrs == INVALID_FILE_ATTRIBUTES) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND)
                ec = win32Error(error);
            return;
        }
        removeEntry(dir, attrs, ec);
    }

    std::vector<std::filesystem::path> listDirectory(const std::filesystem::path& dir,
                                                     std::error_code& ec) override {
        ec.clear();
        std::vector<std::filesystem::path> entries;
        WIN32_FIND_DATAW found{};
        HANDLE find = ::FindFirstFileExW(sys(dir / L"*").c_str(), FindExInfoBasic, &found,
                                         FindExSearchNameMatch, nullptr, 0);
        if (find == INVALID_HANDLE_VALUE) {
            const DWORD error = ::GetLastError();
            // An empty root folder has not even "." to report.
            if (error != ERROR_FILE_NOT_FOUND) ec = win32Error(error);
            return entries;
        }
        do {
            const std::wstring name = found.cFileName;
            if (name != L"." && name != L"..") entries.push_back(dir / name);
        } while (::FindNextFileW(find, &found));
        const DWORD error = ::GetLastError();
        ::FindClose(find);
        if (error != ERROR_NO_MORE_FILES) ec = win32Error(error);
        return entries;
    }

    std::unique_ptr<OpenFile> lockFile(const std::filesystem::path& path,
                                       std::error_code& ec) override {
        // The holder may remove the lock file as its last step (the handle shares deletion for
        // that); a process that opened the old file just before would lock a file without a
        // name, or find it pending deletion. So the lock counts only when the name still leads
        // to the locked file; otherwise it is tried again.
        for (int attempt = 0; attempt < 100; ++attempt) {
            ec.clear();
            HANDLE h = ::CreateFileW(sys(path).c_str(), GENERIC_READ | GENERIC_WRITE, kShareAll,
                                     nullptr, OPEN_ALWAYS,
                                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
            if (h == INVALID_HANDLE_VALUE) {
                const DWORD error = ::GetLastError();
                // Pending deletion by its holder: gone in a moment.
                if (error == ERROR_ACCESS_DENIED && !isDirectoryAttr(attributesOf(path)) &&
                    attempt + 1 < 100) {
                    ::Sleep(1);
                    continue;
                }
                ec = win32Error(error);
                return nullptr;
            }
            auto file = std::make_unique<Win32File>(h, true);
            const auto held = infoOf(h, ec);
            if (!held) return nullptr;
            if ((ec = notRegular(h, *held, true))) {
                if (ec == std::errc::too_many_symbolic_link_levels ||
                    ec == std::errc::is_a_directory)
                    ec = make_error_code(FileLayerErrc::NotRegularFile);
                return nullptr;
            }
            OVERLAPPED ov{};
            if (!::LockFileEx(h, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, MAXDWORD,
                              MAXDWORD, &ov)) {
                const DWORD error = ::GetLastError();
                ec = error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING
                         ? std::make_error_code(std::errc::device_or_resource_busy)
                         : win32Error(error);
                return nullptr;
            }
            const auto named = status(path, false);
            if (named && named->id == idOf(*held)) return file;
        }
        ec = std::make_error_code(std::errc::device_or_resource_busy);
        return nullptr;
    }

    std::optional<std::uint64_t> freeSpace(const std::filesystem::path& dir) override {
        ULARGE_INTEGER available{};
        if (!::GetDiskFreeSpaceExW(sys(dir).c_str(), &available, nullptr, nullptr))
            return std::nullopt;
        return available.QuadPart;
    }

    std::filesystem::path realPath(const std::filesystem::path& path,
                                   std::error_code& ec) override {
        ec.clear();
        HANDLE h = ::CreateFileW(sys(path).c_str(), 0, kShareAll, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) {
            ec = lastError();
            return {};
        }
        std::wstring buffer(MAX_PATH, L'\0');
        DWORD n = ::GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                              FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n >= buffer.size()) {
            buffer.resize(n + 1);
            n = ::GetFinalPathNameByHandleW(h, buffer.data(), static_cast<DWORD>(buffer.size()),
                                            FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        }
        if (n == 0 || n >= buffer.size()) {
            ec = lastError();
            ::CloseHandle(h);
            return {};
        }
        ::CloseHandle(h);
        buffer.resize(n);
        if (buffer.starts_with(L"\\\\?\\UNC\\"))
            buffer = L"\\\\" + buffer.substr(8);
        else if (buffer.starts_with(L"\\\\?\\"))
            buffer.erase(0, 4);
        return std::filesystem::path(buffer);
    }

private:
    // Facts from the name alone, for a file that cannot be opened even to read its
    // attributes (in use without sharing, say): no id.
    static std::optional<FileStatus> statusByName(const std::filesystem::path& path) {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        if (!::GetFileAttributesExW(sys(path).c_str(), GetFileExInfoStandard, &data))
            return std::nullopt;
        FileStatus s;
        const DWORD attrs = data.dwFileAttributes;
        s.kind = (attrs & FILE_ATTRIBUTE_DIRECTORY) ? FileKind::Directory : FileKind::Regular;
        s.size = (static_cast<std::int64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
        s.modified = fromFileTime(data.ftLastWriteTime);
        s.readOnly = (attrs & FILE_ATTRIBUTE_READONLY) != 0;
        return s;
    }

    // Removes one entry of a tree: a reparse point as itself (never what it leads to), a
    // folder with everything in it, a file even when read-only (as POSIX does in a writable
    // folder). The first failure is kept; the rest is still tried.
    void removeEntry(const std::filesystem::path& path, DWORD attrs, std::error_code& ec) {
        const bool isDir = (attrs & FILE_ATTRIBUTE_DIRECTORY) != 0;
        const bool isLink = (attrs & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        if (isDir && !isLink) {
            WIN32_FIND_DATAW found{};
            HANDLE find = ::FindFirstFileExW(sys(path / L"*").c_str(), FindExInfoBasic, &found,
                                             FindExSearchNameMatch, nullptr, 0);
            if (find != INVALID_HANDLE_VALUE) {
                do {
                    const std::wstring name = found.cFileName;
                    if (name == L"." || name == L"..") continue;
                    std::error_code inner;
                    removeEntry(path / name, found.dwFileAttributes, inner);
                    if (inner && !ec) ec = inner;
                } while (::FindNextFileW(find, &found));
                ::FindClose(find);
            }
        }
        if (attrs & FILE_ATTRIBUTE_READONLY) setReadOnlyAttr(path, attrs, false);
        const BOOL ok =
            isDir ? ::RemoveDirectoryW(sys(path).c_str()) : ::DeleteFileW(sys(path).c_str());
        if (!ok) {
            const DWORD error = ::GetLastError();
            if (error != ERROR_FILE_NOT_FOUND && error != ERROR_PATH_NOT_FOUND && !ec)
                ec = win32Error(error);
        }
    }
};

}  // namespace

FileLayer& systemFileLayer() {
    static Win32Layer layer;
    return layer;
}

}  // namespace vertek::platform

#endif  // _WIN32
