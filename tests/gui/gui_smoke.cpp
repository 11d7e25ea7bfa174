// Starts vertek-gui.exe, finds its window by class and its controls by ID, checks what they
// show, checks that a second start hands over to the first and ends, and closes the window
// with "&Cerrar". Usage: gui_smoke PATH-TO-vertek-gui.exe (a Unix path is taken as Z:).

#include <windows.h>
// The control messages need the types of <windows.h>.
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "Automation.h"
#include "gui/ControlIds.h"

namespace {

using namespace vertek::guitest;

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) ++failures;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::printf("usage: gui_smoke PATH-TO-vertek-gui.exe\n");
        return 2;
    }
    const std::wstring exe = WindowsPath(argv[1]);
    if (::FindWindowW(VERTEK_WINDOW_CLASS, nullptr)) {
        std::printf("FAIL: a window of the importer is already open\n");
        return 1;
    }

    Process gui(exe, {});
    if (!gui) {
        std::printf("cannot start %ls (error %lu)\n", exe.c_str(), ::GetLastError());
        return 1;
    }
    HWND window = nullptr;
    WaitFor([&] {
        window = ::FindWindowW(VERTEK_WINDOW_CLASS, nullptr);
        // The model has run FormShow once the caption is set.
        return window && !ControlText(window).empty();
    });
    check(window != nullptr, "the window is found by its class");
    if (!window) return 1;
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    check(owner == gui.id(), "the window belongs to the started process");

    check(ControlText(window).rfind(L"Vertek para Bovira v", 0) == 0,
          "the caption names the program and its version");
    check(TextOf(window, IDC_BITBTN1) == L"&Importar", "BitBtn1 reads &Importar");
    check(TextOf(window, IDC_BITBTN2) == L"&Cerrar", "BitBtn2 reads &Cerrar");
    check(TextOf(window, IDC_LABEL4) == L"1.-" && TextOf(window, IDC_LABEL6) == L"2.-" &&
              TextOf(window, IDC_LABEL8) == L"3.-",
          "the step numbers");
    check(TextOf(window, IDC_L2) == L"&Ubicación de la base de datos a crear:",
          "l2 names the target box");
    check(TextOf(window, IDC_LABEL1).find(L".&RAK") != std::wstring::npos,
          "Label1 carries the accelerator of fnrak");

    // The update page is active at start: its box shows, the others do not.
    check(SendTo(::GetDlgItem(window, IDC_PC), TCM_GETCURSEL) == 2, "the update page is active");
    check(::IsWindowVisible(::GetDlgItem(window, IDC_FNZ)) &&
              !::IsWindowVisible(::GetDlgItem(window, IDC_FNRAK)) &&
              !::IsWindowVisible(::GetDlgItem(window, IDC_DEQUARMEL)),
          "only the update page's box shows");
    check(::IsWindowVisible(::GetDlgItem(window, IDC_FNZ_BUTTON)) &&
              ::IsWindowVisible(::GetDlgItem(window, IDC_FNTLD_BUTTON)) &&
              !::IsWindowVisible(::GetDlgItem(window, IDC_FNRAK_BUTTON)),
          "the browse buttons show with their boxes");
    check(!::IsWindowVisible(::GetDlgItem(window, IDC_PB)), "the progress bar is hidden");

    // A second start asks the first window to come forward and ends without a window.
    Process second(exe, {});
    if (second) {
        check(second.wait() == 0, "a second start ends with status 0");
        check(TopLevelWindowsOfClass(VERTEK_WINDOW_CLASS) == 1, "a second start opens no window");
    }
    check(::IsWindow(window), "the first window stays open");

    ::PostMessageW(::GetDlgItem(window, IDC_BITBTN2), BM_CLICK, 0, 0);
    check(gui.wait() == 0, "\"&Cerrar\" closes the window and the program ends with status 0");

    std::printf(failures ? "%d checks failed\n" : "all checks passed\n", failures);
    return failures ? 1 : 0;
}
