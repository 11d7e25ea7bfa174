#pragma once
// Driving the desktop window from another process, as the GUI tests do under wine: programs
// started and waited for, the window and its message boxes found by class and process, controls
// read and pressed by ID, files dropped on the window. Every wait is bounded.

#include <windows.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace vertek::guitest {

// Polls `done` every `pollMs` milliseconds until it holds or `timeoutMs` have passed; true when
// it held.
template <class Fn>
bool WaitFor(Fn done, DWORD timeoutMs = 30000, DWORD pollMs = 20) {
    const ULONGLONG deadline = ::GetTickCount64() + timeoutMs;
    while (::GetTickCount64() < deadline) {
        if (done()) return true;
        ::Sleep(pollMs);
    }
    return done();
}

// A path as Windows programs take it: a Unix path (the build's) becomes one on wine's Z: drive.
std::wstring WindowsPath(std::wstring path);

// A control's text through WM_GETTEXT (GetWindowTextW returns nothing for another process's
// controls); "<no answer>" when the window does not answer in time.
std::wstring ControlText(HWND control);
std::wstring TextOf(HWND window, int id);
// A top-level window's caption as the system keeps it: read without a message, so it can be
// polled while the window's thread is busy.
std::wstring Caption(HWND window);
// SendMessageTimeoutW with a 10 s limit; 0 when the window did not answer.
LRESULT SendTo(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0);
// Presses the button `id` of `window` (BM_CLICK, posted: the press may open a modal box).
void Click(HWND window, int id);

int TopLevelWindowsOfClass(const wchar_t* windowClass);
// The first top-level window of `windowClass` that belongs to `processId`, or null.
HWND FindTopLevelWindow(DWORD processId, const wchar_t* windowClass);

// A started program. Its standard output, when captured, is read on another thread.
class Process {
public:
    Process() = default;
    // Starts `exe` with `arguments` (each quoted when it holds blanks).
    Process(const std::wstring& exe, const std::vector<std::wstring>& arguments,
            bool captureOutput = false);
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    DWORD id() const { return id_; }
    HANDLE handle() const { return handle_; }
    bool running() const;
    // Waits for the end; the exit code, or STILL_ACTIVE after the time ran out (the program
    // is then ended).
    DWORD wait(DWORD timeoutMs = 30000);
    // The captured output (CRs removed), complete once wait() has returned.
    const std::string& output() const { return output_; }

private:
    HANDLE handle_ = nullptr;
    HANDLE reader_ = nullptr;
    DWORD id_ = 0;
    std::string output_;
};

// Waits for the window of `windowClass` of `processId` to be shown with its caption set (the
// window's model has run its start-up then); null when it did not come.
HWND WaitForWindow(DWORD processId, const wchar_t* windowClass);

// A message box of the window's process, as the user sees it.
struct MessageBoxSeen {
    HWND box = nullptr;
    std::wstring title;
    std::wstring text;
};
// Waits for a message box (a visible #32770 window) of `processId`, calling `onPoll` between
// polls; nothing when none came in time.
std::optional<MessageBoxSeen> WaitForMessageBox(DWORD processId,
                                                const std::function<void()>& onPoll = {},
                                                DWORD timeoutMs = 30000);
// Presses the box's OK button; true once the box has gone.
bool AnswerOk(HWND box);

// Drops `files` on `window` as the shell does (WM_DROPFILES), with the HDROP block written
// into the window's process. False when the block could not be made there.
bool DropFiles(HWND window, DWORD processId, const std::vector<std::wstring>& files);

}  // namespace vertek::guitest
