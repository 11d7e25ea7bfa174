#pragma once
// Per-monitor DPI support where the system has it. The functions are looked up at run time,
// so the program also starts on systems older than them (it then runs at the system DPI).

#include <windows.h>

namespace vertek::gui {

// Asks for per-monitor awareness (version 2 where there is one) unless the manifest already
// gave it.
void EnablePerMonitorDpi();

// The DPI of the monitor the window is on (96 when the system cannot say).
UINT WindowDpi(HWND window);

// The window rectangle that holds a client area of the given size at `dpi`.
RECT WindowRectForClient(int clientWidth, int clientHeight, DWORD style, DWORD exStyle, UINT dpi);

// `value` in 96-DPI units at `dpi`.
inline int Scale(int value, UINT dpi) { return MulDiv(value, static_cast<int>(dpi), 96); }

}  // namespace vertek::gui
