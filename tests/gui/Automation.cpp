/*
 * Helpers for GUI tests that drive a Windows program from outside. They start the program with an
 * optional pipe on its standard output, find its top-level windows and message boxes by class and
 * process, read control text, click buttons and drop files on a window. Messages sent to the other
 * process go through SendMessageTimeoutW with a 10-second limit and SMTO_ABORTIFHUNG, so a hung
 * program cannot block the test; clicks are posted instead. Process owns the child's handle and
 * the read end of the pipe. Its wait() drains the output on a thread while it waits, and its
 * destructor ends a child that is still running.
 */
#include "Automation.h"

// DROPFILES.
#include <shlobj.h>

#include <cstring>
#include <thread>

namespace vertek::guitest {

// Turns a path starting with '/' into a Z: drive path with backslashes, so /tmp/a.db becomes
// Z:\tmp\a.db; any other path is returned unchanged.
std::wstring WindowsPath(std::wstring path) {
    if (path.empty() || path.front() != L'/') return path;
    path = L"Z:" + path;
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

// Copies at most 1023 characters plus the NUL; a window that does not answer within 10 seconds
// gives the marker text instead.
std::wstring ControlText(HWND control) {
    wchar_t buffer[1024] = {};
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(control, WM_GETTEXT, 1024, reinterpret_cast<LPARAM>(buffer),
                               SMTO_ABORTIFHUNG, 10000, &copied)) {
        return L"<no answer>";
    }
    return std::wstring(buffer, copied);
}

std::wstring TextOf(HWND window, int id) { return ControlText(::GetDlgItem(window, id)); }

// A failed read yields an empty string rather than a negative length.
std::wstring Caption(HWND window) {
    wchar_t buffer[512] = {};
    const int n = ::GetWindowTextW(window, buffer, 512);
    return std::wstring(buffer, n > 0 ? n : 0);
}

// Gives 0 when the window does not answer in time.
LRESULT SendTo(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result);
    return static_cast<LRESULT>(result);
}

// Posted, so the call returns before the button has handled the click.
void Click(HWND window, int id) { ::PostMessageW(::GetDlgItem(window, id), BM_CLICK, 0, 0); }

namespace {

// Filters and results of one enumeration of the top-level windows.
struct Search {
    const wchar_t* windowClass;
    DWORD processId;  // 0: any process
    bool visibleOnly;
    int count = 0;
    HWND first = nullptr;
};

// Always returns TRUE so enumeration covers every window: all matches are counted and the first
// one is kept.
BOOL CALLBACK matchWindow(HWND window, LPARAM data) {
    auto& s = *reinterpret_cast<Search*>(data);
    wchar_t name[64] = {};
    ::GetClassNameW(window, name, 64);
    if (std::wstring_view(name) != s.windowClass) return TRUE;
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    if (s.processId != 0 && owner != s.processId) return TRUE;
    if (s.visibleOnly && !::IsWindowVisible(window)) return TRUE;
    if (!s.first) s.first = window;
    ++s.count;
    return TRUE;
}

Search search(const wchar_t* windowClass, DWORD processId, bool visibleOnly) {
    Search s{windowClass, processId, visibleOnly};
    ::EnumWindows(matchWindow, reinterpret_cast<LPARAM>(&s));
    return s;
}

// Arguments holding blanks, tabs or quotes are wrapped in quotes, and so is an empty argument, so
// that it still counts as one.
std::wstring quoted(const std::wstring& argument) {
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos) {
        return argument;
    }
    return L"\"" + argument + L"\"";
}

}  // namespace

int TopLevelWindowsOfClass(const wchar_t* windowClass) {
    return search(windowClass, 0, false).count;
}

HWND FindTopLevelWindow(DWORD processId, const wchar_t* windowClass) {
    return search(windowClass, processId, false).first;
}

Process::Process(const std::wstring& exe, const std::vector<std::wstring>& arguments,
                 bool captureOutput) {
    std::wstring commandLine = quoted(exe);
    for (const std::wstring& argument : arguments) commandLine += L" " + quoted(argument);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (captureOutput) {
        // Inheritable handles let the child receive the write end as its standard output.
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        if (!::CreatePipe(&readEnd, &writeEnd, &inherit, 0)) return;
        ::SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdOutput = writeEnd;
        startup.hStdError = ::GetStdHandle(STD_ERROR_HANDLE);
        startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
    }
    PROCESS_INFORMATION process{};
    // Handles are inherited only when output is captured.
    if (::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, captureOutput, 0,
                         nullptr, nullptr, &startup, &process)) {
        handle_ = process.hProcess;
        id_ = process.dwProcessId;
        ::CloseHandle(process.hThread);
    }
    // The parent's write end is closed so that, once the child's copy is gone, ReadFile reaches
    // the end of the pipe.
    if (writeEnd) ::CloseHandle(writeEnd);
    // The read end is kept only when a process exists to wait on.
    if (readEnd && !handle_) ::CloseHandle(readEnd);
    if (readEnd && handle_) reader_ = readEnd;
}

Process::~Process() {
    if (handle_) {
        // A child that is still running is terminated before the handle is closed.
        if (running()) ::TerminateProcess(handle_, 1);
        wait(10000);
        ::CloseHandle(handle_);
    }
}

bool Process::running() const {
    return handle_ && ::WaitForSingleObject(handle_, 0) == WAIT_TIMEOUT;
}

// Returns STILL_ACTIVE when there is no process, or after a timeout, in which case the child is
// terminated with that code.
DWORD Process::wait(DWORD timeoutMs) {
    if (!handle_) return STILL_ACTIVE;
    // The output is read while the program runs, so that a full pipe cannot stop it.
    std::thread reader;
    if (reader_) {
        reader = std::thread([this] {
            char buffer[4096];
            DWORD n = 0;
            while (::ReadFile(reader_, buffer, sizeof buffer, &n, nullptr) && n > 0) {
                for (DWORD i = 0; i < n; ++i) {
                    // Carriage returns are dropped, so output_ holds only '\n' line ends.
                    if (buffer[i] != '\r') output_.push_back(buffer[i]);
                }
            }
        });
    }
    DWORD code = STILL_ACTIVE;
    if (::WaitForSingleObject(handle_, timeoutMs) != WAIT_OBJECT_0) {
        ::TerminateProcess(handle_, STILL_ACTIVE);
        ::WaitForSingleObject(handle_, 10000);
    } else {
        ::GetExitCodeProcess(handle_, &code);
    }
    // Only the first wait reads output: reader_ is closed and cleared after the join.
    if (reader.joinable()) {
        reader.join();
        ::CloseHandle(reader_);
        reader_ = nullptr;
    }
    return code;
}

// The window must be visible and have a caption; the function returns null if none was found by
// the end of WaitFor.
HWND WaitForWindow(DWORD processId, const wchar_t* windowClass) {
    HWND window = nullptr;
    WaitFor([&] {
        window = FindTopLevelWindow(processId, windowClass);
        return window && ::IsWindowVisible(window) && !Caption(window).empty();
    });
    return window && !Caption(window).empty() ? window : nullptr;
}

std::optional<MessageBoxSeen> WaitForMessageBox(DWORD processId,
                                                const std::function<void()>& onPoll,
                                                DWORD timeoutMs) {
    HWND box = nullptr;
    WaitFor(
        [&] {
            // onPoll runs before each search, letting the caller act while it waits.
            if (onPoll) onPoll();
            // Only visible windows of this class and this process count.
            box = search(L"#32770", processId, true).first;
            return box != nullptr;
        },
        timeoutMs, 2);
    if (!box) return std::nullopt;
    // The static control that shows the message has the ID 0xFFFF.
    return MessageBoxSeen{box, Caption(box), TextOf(box, 0xFFFF)};
}

// Returns WaitFor's result, which tells whether the box was destroyed after the OK click.
bool AnswerOk(HWND box) {
    ::PostMessageW(::GetDlgItem(box, IDOK), BM_CLICK, 0, 0);
    return WaitFor([&] { return !::IsWindow(box); });
}

bool DropFiles(HWND window, DWORD processId, const std::vector<std::wstring>& files) {
    // A DROPFILES header followed by the names, each ended by a NUL, and a final NUL.
    std::wstring list;
    for (const std::wstring& file : files) list += file + L'\0';
    list += L'\0';
    // For one file "a" the list is 'a', NUL, NUL: three wide characters after the header.
    std::vector<char> block(sizeof(DROPFILES) + list.size() * sizeof(wchar_t));
    auto* header = reinterpret_cast<DROPFILES*>(block.data());
    // pFiles is the offset of the name list from the start of the block.
    header->pFiles = sizeof(DROPFILES);
    // fWide marks the names as UTF-16.
    header->fWide = TRUE;
    std::memcpy(block.data() + sizeof(DROPFILES), list.data(), list.size() * sizeof(wchar_t));

    // The handle must be valid in the window's process: a fixed block there, whose address
    // serves as its handle, as for memory allocated with GMEM_FIXED.
    const HANDLE process = ::OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_WRITE, FALSE, processId);
    if (!process) return false;
    // The block is reserved and committed in the target process, then filled by
    // WriteProcessMemory.
    void* remote =
        ::VirtualAllocEx(process, nullptr, block.size(), MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    bool sent = false;
    if (remote && ::WriteProcessMemory(process, remote, block.data(), block.size(), nullptr)) {
        // Sent rather than posted: once it returns the window is done with the block.
        DWORD_PTR result = 0;
        sent = ::SendMessageTimeoutW(window, WM_DROPFILES, reinterpret_cast<WPARAM>(remote), 0,
                                     SMTO_ABORTIFHUNG, 10000, &result) != 0;
    }
    if (remote && sent) ::VirtualFreeEx(process, remote, 0, MEM_RELEASE);
    ::CloseHandle(process);
    return sent;
}

}  // namespace vertek::guitest
