// Window messages on Windows.
#ifdef _WIN32

#include <windows.h>

#include <string>

#include "platform/Utf16.h"
#include "platform/WindowMessages.h"

namespace vertek::platform {

namespace {

HWND toHwnd(WindowHandle window) { return reinterpret_cast<HWND>(window); }

}  // namespace

WindowHandle FindTopLevelWindow(std::string_view windowClassUtf8) {
    const std::wstring windowClass = Utf8ToWide(windowClassUtf8);
    return reinterpret_cast<WindowHandle>(::FindWindowW(windowClass.c_str(), nullptr));
}

bool PostWindowMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                       std::intptr_t lParam) {
    if (window == 0) return false;
    return ::PostMessageW(toHwnd(window), message, static_cast<WPARAM>(wParam),
                          static_cast<LPARAM>(lParam)) != FALSE;
}

bool IsWindowMinimised(WindowHandle window) {
    return window != 0 && ::IsIconic(toHwnd(window)) != FALSE;
}

void RestoreWindow(WindowHandle window) {
    if (window != 0) ::ShowWindow(toHwnd(window), SW_RESTORE);
}

void BringWindowToFront(WindowHandle window) {
    if (window == 0) return;
    const HWND hwnd = toHwnd(window);
    // The system lets only the thread that owns the foreground window hand the foreground on;
    // joining that thread's input for the moment lets this thread do it.
    const DWORD self = ::GetCurrentThreadId();
    const HWND foreground = ::GetForegroundWindow();
    const DWORD foregroundThread =
        foreground != nullptr ? ::GetWindowThreadProcessId(foreground, nullptr) : 0;
    const bool attached = foregroundThread != 0 && foregroundThread != self &&
                          ::AttachThreadInput(self, foregroundThread, TRUE) != FALSE;
    ::BringWindowToTop(hwnd);
    ::SetForegroundWindow(hwnd);
    if (attached) ::AttachThreadInput(self, foregroundThread, FALSE);
}

}  // namespace vertek::platform

#endif  // _WIN32
