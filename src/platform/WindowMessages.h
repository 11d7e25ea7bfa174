#pragma once
// Top-level windows and the window messages through which the desktop window and a host
// program that started it speak to each other. A window is known by an opaque handle (0: none).
// On systems without such windows there is nothing to find or post to: FindTopLevelWindow
// gives 0, PostWindowMessage fails and the rest do nothing.

#include <cstdint>
#include <string_view>

namespace vertek::platform {

// The private message between the container modules, the desktop window and its host; its
// first parameter (wParam) is one of the codes below.
inline constexpr unsigned UM_AVISO = 0x0FC5;
inline constexpr int AvisoBDAbierta = 1;   // a database was connected
inline constexpr int AvisoFin = 4;         // the window has finished; its results are in place
inline constexpr int AvisoActivar = 5;     // the window is asked to come to the front
inline constexpr int AvisoBDCerrada = 15;  // the database is being disconnected

using WindowHandle = std::uintptr_t;

// The first top-level window of the given class (its title is not compared), or 0.
WindowHandle FindTopLevelWindow(std::string_view windowClassUtf8);

// Queues a message for the window without waiting for it to be handled; false when it could
// not be queued (no such window, a full queue, no windows on this system).
bool PostWindowMessage(WindowHandle window, unsigned message, std::uintptr_t wParam,
                       std::intptr_t lParam);

bool IsWindowMinimised(WindowHandle window);
// Shows a minimised or maximised window in its normal size and place.
void RestoreWindow(WindowHandle window);
// Puts the window above the others and gives it the keyboard, as far as the system allows.
void BringWindowToFront(WindowHandle window);

}  // namespace vertek::platform
