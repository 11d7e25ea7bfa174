/*
 * Looks up newer user32 functions by name at run time and falls back to older calls when they are
 * missing. This lets DPI awareness, the window's DPI and the frame rectangle work on every system
 * the program starts on.
 */
#include "gui/Dpi.h"

namespace vertek::gui {
namespace {

// Resolves `name` in the already loaded user32.dll and casts it to `Fn`. It gives nullptr when the
// module or the export is missing, which callers treat as an older system.
template <class Fn>
Fn user32(const char* name) {
    const HMODULE module = ::GetModuleHandleW(L"user32.dll");
    return module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(::GetProcAddress(module, name)))
                  : nullptr;
}

}  // namespace

void EnablePerMonitorDpi() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    if (auto set = user32<SetContext>("SetProcessDpiAwarenessContext")) {
        // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2, then the first version.
        if (set(reinterpret_cast<HANDLE>(-4)) || set(reinterpret_cast<HANDLE>(-3))) return;
        if (::GetLastError() == ERROR_ACCESS_DENIED) return;  // already set by the manifest
    }
    using SetAware = BOOL(WINAPI*)();
    if (auto set = user32<SetAware>("SetProcessDPIAware")) set();
}

UINT WindowDpi(HWND window) {
    using GetDpi = UINT(WINAPI*)(HWND);
    // Looked up once per process; the static local spares later calls the GetProcAddress lookup.
    static const auto getDpi = user32<GetDpi>("GetDpiForWindow");
    if (getDpi) {
        const UINT dpi = getDpi(window);
        // A zero result falls through to the screen DPI below.
        if (dpi) return dpi;
    }
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    // The screen's LOGPIXELSY is the system DPI; a non-positive value becomes 96.
    return dpi > 0 ? static_cast<UINT>(dpi) : 96;
}

RECT WindowRectForClient(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi) {
    RECT rect{0, 0, clientWidth, clientHeight};
    using Adjust = BOOL(WINAPI*)(LPRECT, DWORD, BOOL, DWORD, UINT);
    static const auto adjust = user32<Adjust>("AdjustWindowRectExForDpi");
    // AdjustWindowRectEx ignores `dpi` and uses system metrics. It runs both when the per-DPI call
    // is missing and when that call fails.
    if (!adjust || !adjust(&rect, style, FALSE, exStyle, dpi)) {
        ::AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    }
    return rect;
}

}  // namespace vertek::gui
