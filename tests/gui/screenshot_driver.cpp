// Poses the desktop window for scripts/screenshot, which takes the pictures:
//   gui_screenshot_driver GUI-EXE RAK-FILE MARKER-DIR
// Starts vertek-gui.exe with RAK-FILE and holds each pose until the script has taken its
// picture: it makes MARKER-DIR\<pose>.ready, then waits for MARKER-DIR\<pose>.done. Poses:
// "window" (the window as started) and "message" (the message of a missing file to update,
// over the window). Then the window is closed. Exit code 0 when every pose was held.

#include <windows.h>

#include <cstdio>
#include <string>

#include "Automation.h"
#include "gui/ControlIds.h"

namespace {

using namespace vertek::guitest;

bool exists(const std::wstring& path) {
    return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Says the pose is ready and waits (at most two minutes) for the picture.
bool hold(const std::wstring& markers, const wchar_t* pose) {
    const std::wstring ready = markers + L"\\" + pose + L".ready";
    const HANDLE file =
        ::CreateFileW(ready.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    ::CloseHandle(file);
    const std::wstring done = markers + L"\\" + pose + L".done";
    return WaitFor([&] { return exists(done); }, 120000, 50);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 4) {
        std::printf("usage: gui_screenshot_driver GUI-EXE RAK-FILE MARKER-DIR\n");
        return 2;
    }
    const std::wstring markers = WindowsPath(argv[3]);
    Process gui(WindowsPath(argv[1]), {argv[2]});
    const HWND window = gui ? WaitForWindow(gui.id(), VERTEK_WINDOW_CLASS) : nullptr;
    if (!window) {
        std::printf("the window did not come\n");
        return 1;
    }
    // Let the window paint before its picture is taken.
    SendTo(window, WM_NULL);
    ::Sleep(500);
    if (!hold(markers, L"window")) return 1;

    // A container name dropped on the window that does not exist: the update page shows it,
    // and "&Importar" says the file is needed.
    std::wstring missing = argv[2];
    missing = missing.substr(0, missing.find_last_of(L'.')) + L".TLK";
    if (!DropFiles(window, gui.id(), {missing})) return 1;
    Click(window, IDC_BITBTN1);
    const auto box = WaitForMessageBox(gui.id());
    if (!box) {
        std::printf("no message box came\n");
        return 1;
    }
    SendTo(box->box, WM_NULL);
    ::Sleep(500);
    if (!hold(markers, L"message")) return 1;
    AnswerOk(box->box);
    Click(window, IDC_BITBTN2);
    return gui.wait() == 0 ? 0 : 1;
}
