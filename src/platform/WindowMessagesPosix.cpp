// Window messages on POSIX systems: there are no such windows, so there is nothing to find,
// post to or show.
#ifndef _WIN32

#include "platform/WindowMessages.h"

namespace vertek::platform {

WindowHandle FindTopLevelWindow(std::string_view) { return 0; }

bool PostWindowMessage(WindowHandle, unsigned, std::uintptr_t, std::intptr_t) { return false; }

bool IsWindowMinimised(WindowHandle) { return false; }

void RestoreWindow(WindowHandle) {}

void BringWindowToFront(WindowHandle) {}

}  // namespace vertek::platform

#endif  // _WIN32
