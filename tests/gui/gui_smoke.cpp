// Starts vertek-gui.exe, finds its window by class and its controls by ID, checks what they
// show, checks that a second start hands over to the first and ends, and closes the window
// with "&Cerrar". Usage: gui_smoke PATH-TO-vertek-gui.exe (a Unix path is taken as Z:).

#include <windows.h>
// The control messages need the types of <windows.h>.
#include <commctrl.h>

#include <cstdio>
#include <string>

#include "gui/ControlIds.h"

namespace {

int failures = 0;

void check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAIL", what);
    if (!ok) ++failures;
}

// Some wait that cannot hang the test run: at most `tries` polls 50 ms apart.
template <class Fn>
bool waitFor(Fn done, int tries = 600) {
    for (int i = 0; i < tries; ++i) {
        if (done()) return true;
        ::Sleep(50);
    }
    return done();
}

std::wstring controlText(HWND control) {
    wchar_t buffer[512] = {};
    DWORD_PTR copied = 0;
    if (!::SendMessageTimeoutW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(buffer),
                               SMTO_ABORTIFHUNG, 10000, &copied)) {
        return L"<no answer>";
    }
    return std::wstring(buffer, copied);
}

std::wstring textOf(HWND window, int id) { return controlText(::GetDlgItem(window, id)); }

LRESULT sendTo(HWND window, UINT message, WPARAM wParam = 0, LPARAM lParam = 0) {
    DWORD_PTR result = 0;
    ::SendMessageTimeoutW(window, message, wParam, lParam, SMTO_ABORTIFHUNG, 10000, &result);
    return static_cast<LRESULT>(result);
}

int topLevelWindowsOfClass() {
    int count = 0;
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            wchar_t name[64] = {};
            ::GetClassNameW(window, name, 64);
            if (std::wstring(name) == VERTEK_WINDOW_CLASS) ++*reinterpret_cast<int*>(data);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

PROCESS_INFORMATION start(const std::wstring& exe) {
    std::wstring commandLine = L"\"" + exe + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(exe.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                          nullptr, &startup, &process)) {
        std::printf("cannot start %ls (error %lu)\n", exe.c_str(), ::GetLastError());
    }
    return process;
}

DWORD exitCodeAfterWait(const PROCESS_INFORMATION& process) {
    if (::WaitForSingleObject(process.hProcess, 30000) != WAIT_OBJECT_0) return STILL_ACTIVE;
    DWORD code = STILL_ACTIVE;
    ::GetExitCodeProcess(process.hProcess, &code);
    return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc < 2) {
        std::printf("usage: gui_smoke PATH-TO-vertek-gui.exe\n");
        return 2;
    }
    std::wstring exe = argv[1];
    if (!exe.empty() && exe.front() == L'/') {
        exe = L"Z:" + exe;
        for (wchar_t& c : exe) {
            if (c == L'/') c = L'\\';
        }
    }
    if (::FindWindowW(VERTEK_WINDOW_CLASS, nullptr)) {
        std::printf("FAIL: a window of the importer is already open\n");
        return 1;
    }

    const PROCESS_INFORMATION gui = start(exe);
    if (!gui.hProcess) return 1;
    HWND window = nullptr;
    waitFor([&] {
        window = ::FindWindowW(VERTEK_WINDOW_CLASS, nullptr);
        // The model has run FormShow once the caption is set.
        return window && !controlText(window).empty();
    });
    check(window != nullptr, "the window is found by its class");
    if (!window) {
        ::TerminateProcess(gui.hProcess, 1);
        return 1;
    }
    DWORD owner = 0;
    ::GetWindowThreadProcessId(window, &owner);
    check(owner == gui.dwProcessId, "the window belongs to the started process");

    check(controlText(window).rfind(L"Vertek para Bovira v", 0) == 0,
          "the caption names the program and its version");
    check(textOf(window, IDC_BITBTN1) == L"&Importar", "BitBtn1 reads &Importar");
    check(textOf(window, IDC_BITBTN2) == L"&Cerrar", "BitBtn2 reads &Cerrar");
    check(textOf(window, IDC_LABEL4) == L"1.-" && textOf(window, IDC_LABEL6) == L"2.-" &&
              textOf(window, IDC_LABEL8) == L"3.-",
          "the step numbers");
    check(textOf(window, IDC_L2) == L"&Ubicación de la base de datos a crear:",
          "l2 names the target box");
    check(textOf(window, IDC_LABEL1).find(L".&RAK") != std::wstring::npos,
          "Label1 carries the accelerator of fnrak");

    // The update page is active at start: its box shows, the others do not.
    check(sendTo(::GetDlgItem(window, IDC_PC), TCM_GETCURSEL) == 2, "the update page is active");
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
    const PROCESS_INFORMATION second = start(exe);
    if (second.hProcess) {
        check(exitCodeAfterWait(second) == 0, "a second start ends with status 0");
        check(topLevelWindowsOfClass() == 1, "a second start opens no window");
        ::CloseHandle(second.hProcess);
        ::CloseHandle(second.hThread);
    }
    check(::IsWindow(window), "the first window stays open");

    ::PostMessageW(::GetDlgItem(window, IDC_BITBTN2), BM_CLICK, 0, 0);
    const DWORD status = exitCodeAfterWait(gui);
    check(status == 0, "\"&Cerrar\" closes the window and the program ends with status 0");
    if (status == STILL_ACTIVE) ::TerminateProcess(gui.hProcess, 1);
    ::CloseHandle(gui.hProcess);
    ::CloseHandle(gui.hThread);

    std::printf(failures ? "%d checks failed\n" : "all checks passed\n", failures);
    return failures ? 1 : 0;
}
