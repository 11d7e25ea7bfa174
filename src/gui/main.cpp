// vertek-gui.exe: the importer's desktop window. A second start hands over to the window
// already open (it asks it to come to the front) and ends.

#include <windows.h>
// The headers below need the types of <windows.h>.
#include <commctrl.h>
#include <ole2.h>
#include <shellapi.h>

#include <exception>
#include <filesystem>

#include "app/HostLinkBlock.h"
#include "db/ImportWriter.h"
#include "gui/Dpi.h"
#include "gui/MainWindow.h"
#include "platform/FileLayer.h"
#include "platform/Utf16.h"

namespace {

// The first command-line argument, or an empty path.
std::filesystem::path firstArgument() {
    int count = 0;
    LPWSTR* arguments = ::CommandLineToArgvW(::GetCommandLineW(), &count);
    std::filesystem::path argument;
    if (arguments && count > 1) {
        argument = vertek::platform::PathFromUtf8(vertek::platform::WideToUtf8(arguments[1]));
    }
    ::LocalFree(arguments);
    return argument;
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int showCommand) {
    // A window already open is asked to come to the front; this process then ends.
    if (vertek::app::ActivarInstanciaEnMarcha()) return 0;
    vertek::gui::EnablePerMonitorDpi();
    // The folder browser's newer dialog needs COM in this thread.
    ::OleInitialize(nullptr);
    INITCOMMONCONTROLSEX controls{sizeof controls, ICC_STANDARD_CLASSES | ICC_TAB_CLASSES |
                                                       ICC_PROGRESS_CLASS | ICC_BAR_CLASSES |
                                                       ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);

    int status = 1;
    try {
        vertek::db::TdmRak dmRak;
        vertek::app::THostLinkBlock host;
        vertek::gui::TfrmMain window(host, dmRak, firstArgument());
        if (window.create(instance)) {
            window.show(showCommand);
            status = window.run();
        }
    } catch (const std::exception& e) {
        ::MessageBoxW(nullptr, vertek::platform::Utf8ToWide(e.what()).c_str(), L"Error",
                      MB_OK | MB_ICONERROR);
    }
    ::OleUninitialize();
    return status;
}
