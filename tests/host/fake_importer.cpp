// fake-importer: stands in for vertek-gui.exe in the tests of vertek-host.exe. It opens the
// host block, and then:
//   fake-importer ORIGEN DESTINO DIRPENDIENTE   writes the result (DIRPENDIENTE 0 or 1) and
//                                               tells the host (a database notice first, then
//                                               the end);
//   fake-importer --sin-aviso                   ends without telling the host;
//   fake-importer --colgado                     never answers: waits until the host's window
//                                               is gone.
// Exit codes: 0 done, 3 bad usage, 4 no block or no host window, 5 the notice could not be
// posted.

#include <windows.h>

#include <cstdio>
#include <string>

#include "platform/HostBlock.h"
#include "platform/SharedMemory.h"
#include "platform/Utf16.h"
#include "platform/WindowMessages.h"

using namespace vertek::platform;

int wmain(int argc, wchar_t** argv) {
    SharedBlock block = SharedBlock::open(kNombreBloque, kTamanoBloque);
    if (!block) {
        std::fputs("fake-importer: no host block\n", stderr);
        return 4;
    }
    const WindowHandle host = LeerBloque(block.bytes()).VentanaAnfitrion;
    if (host == 0) {
        std::fputs("fake-importer: no host window\n", stderr);
        return 4;
    }

    const std::wstring mode = argc > 1 ? argv[1] : L"";
    if (argc == 2 && mode == L"--sin-aviso") return 0;
    if (argc == 2 && mode == L"--colgado") {
        // Bounded, so that a host that never goes cannot leave this one behind for long.
        for (int i = 0; i < 1200 && ::IsWindow(reinterpret_cast<HWND>(host)); ++i) ::Sleep(50);
        return 0;
    }
    if (argc != 4) {
        std::fputs("usage: fake-importer ORIGEN DESTINO 0|1 | --sin-aviso | --colgado\n", stderr);
        return 3;
    }
    EscribirResultado(block.bytes(), WideToUtf8(argv[1]), WideToUtf8(argv[2]),
                      std::wstring(argv[3]) == L"1");
    if (!PostWindowMessage(host, UM_AVISO, AvisoBDAbierta, 0) ||
        !PostWindowMessage(host, UM_AVISO, AvisoFin, 0)) {
        std::fputs("fake-importer: the notice could not be posted\n", stderr);
        return 5;
    }
    return 0;
}
