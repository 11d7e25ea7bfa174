// vertek-host: plays the host program of the desktop window. It creates the host block
// (zeroed), opens a hidden window for the window's notices and puts its handle in the block,
// starts vertek-gui.exe with the remaining arguments and waits for the notice that the window
// has finished (UM_AVISO with AvisoFin as its first parameter). Then it prints the block as
// UTF-8 key=value lines and waits a while for the window's process to end.
//
// Exit codes: 0 the notice arrived; 1 it did not (the time ran out, or vertek-gui.exe ended
// without it); 2 bad usage, or the block, the window or vertek-gui.exe could not be had.

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cwctype>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Cp1252.h"
#include "platform/HostBlock.h"
#include "platform/SharedMemory.h"
#include "platform/Utf16.h"
#include "platform/WindowMessages.h"

namespace {

using namespace vertek::platform;

constexpr wchar_t kWindowClass[] = L"VertekHostLink";
constexpr unsigned kDefaultTimeoutSeconds = 120;
constexpr unsigned kMaxTimeoutSeconds = 24 * 60 * 60;
// How long the window's process is given to end once it has answered.
constexpr DWORD kGuiEndMilliseconds = 30'000;

enum ExitCode { kAnswered = 0, kNoAnswer = 1, kUsage = 2 };

void say(std::FILE* stream, std::string_view utf8) {
    std::fwrite(utf8.data(), 1, utf8.size(), stream);
    std::fflush(stream);
}

void fail(std::string_view utf8) { say(stderr, "vertek-host: " + std::string(utf8) + "\n"); }

std::string systemReason(DWORD error) {
    wchar_t* text = nullptr;
    const DWORD n = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::wstring reason(text != nullptr ? text : L"", n);
    if (text != nullptr) ::LocalFree(text);
    while (!reason.empty() && std::iswspace(reason.back())) reason.pop_back();
    if (reason.empty()) return "error " + std::to_string(error);
    return WideToUtf8(reason);
}

constexpr char kUsageText[] =
    "Uso: vertek-host [--gui RUTA] [--timeout SEGUNDOS] [--] [ARGUMENTOS...]\n"
    "Inicia vertek-gui.exe (por omisión, el de la carpeta de vertek-host.exe) con los\n"
    "ARGUMENTOS, espera su aviso de fin (120 segundos si no se indica otra cosa) y muestra el\n"
    "bloque compartido.\n";

struct Options {
    std::wstring gui;
    unsigned timeoutSeconds = kDefaultTimeoutSeconds;
    std::vector<std::wstring> arguments;
};

bool parseSeconds(std::wstring_view text, unsigned& seconds) {
    if (text.empty() || text.size() > 6) return false;
    unsigned value = 0;
    for (wchar_t c : text) {
        if (c < L'0' || c > L'9') return false;
        value = value * 10 + static_cast<unsigned>(c - L'0');
    }
    if (value > kMaxTimeoutSeconds) return false;
    seconds = value;
    return true;
}

// Reads the options in front of the arguments for the window; false (after saying why) on bad
// usage.
bool parseOptions(int argc, wchar_t** argv, Options& options, bool& help) {
    int i = 1;
    for (; i < argc; ++i) {
        const std::wstring_view arg = argv[i];
        if (arg == L"--") {
            ++i;
            break;
        }
        if (arg == L"--help" || arg == L"-h") {
            help = true;
            return true;
        }
        if (arg != L"--gui" && arg != L"--timeout") break;
        if (i + 1 == argc) {
            fail("falta el valor de " + WideToUtf8(arg) + ".");
            return false;
        }
        const std::wstring_view value = argv[++i];
        if (arg == L"--gui") {
            if (value.empty()) {
                fail("--gui necesita una ruta.");
                return false;
            }
            options.gui = value;
        } else if (!parseSeconds(value, options.timeoutSeconds)) {
            fail("--timeout necesita un número de segundos entre 0 y " +
                 std::to_string(kMaxTimeoutSeconds) + ", no «" + WideToUtf8(value) + "».");
            return false;
        }
    }
    options.arguments.assign(argv + i, argv + argc);
    return true;
}

// vertek-gui.exe in the folder of this program.
std::wstring defaultGui() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD n = ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (n == 0) return L"vertek-gui.exe";
        if (n < path.size()) {
            path.resize(n);
            break;
        }
        path.resize(path.size() * 2);
    }
    const std::size_t slash = path.find_last_of(L"\\/");
    return path.substr(0, slash == std::wstring::npos ? 0 : slash + 1) + L"vertek-gui.exe";
}

// An argument as the C runtime and CommandLineToArgvW read it back: quoted when it is empty or
// holds blanks or quotes; inside quotes, a quote is escaped with a backslash and backslashes
// are doubled where a quote follows them.
std::wstring quoteArgument(std::wstring_view arg) {
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring_view::npos) {
        return std::wstring(arg);
    }
    std::wstring out = L"\"";
    std::size_t backslashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        out.push_back(c);
    }
    out.append(backslashes * 2, L'\\');
    out.push_back(L'"');
    return out;
}

// The program's own name is read up to the closing quote, without escapes (a path holds no
// quotes).
std::wstring commandLine(const std::wstring& program, const std::vector<std::wstring>& args) {
    std::wstring line = L"\"" + program + L"\"";
    for (const std::wstring& arg : args) line += L" " + quoteArgument(arg);
    return line;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::DefWindowProcW(window, message, wParam, lParam);
}

// A window that is never shown, only there to receive the notices: a message-only window,
// or a hidden top-level one where the system has none.
HWND createNoticeWindow() {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = ::GetModuleHandleW(nullptr);
    windowClass.lpszClassName = kWindowClass;
    if (::RegisterClassExW(&windowClass) == 0) return nullptr;
    HWND window = ::CreateWindowExW(0, kWindowClass, L"vertek-host", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                    nullptr, windowClass.hInstance, nullptr);
    if (window == nullptr) {
        window = ::CreateWindowExW(0, kWindowClass, L"vertek-host", WS_OVERLAPPED, 0, 0, 0, 0,
                                   nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    return window;
}

enum class Outcome { Answered, GuiEnded, TimedOut };

// Handles messages until the notice of the end arrives, the process ends (its last messages
// read first) or the time runs out.
Outcome waitForAnswer(HWND window, HANDLE process, unsigned timeoutSeconds) {
    const ULONGLONG deadline = ::GetTickCount64() + ULONGLONG{timeoutSeconds} * 1000;
    bool ended = false;
    for (;;) {
        MSG message;
        while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.hwnd == window && message.message == UM_AVISO &&
                message.wParam == static_cast<WPARAM>(AvisoFin)) {
                return Outcome::Answered;
            }
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
        if (ended) return Outcome::GuiEnded;
        const ULONGLONG now = ::GetTickCount64();
        if (now >= deadline) return Outcome::TimedOut;
        const DWORD result = ::MsgWaitForMultipleObjects(
            1, &process, FALSE, static_cast<DWORD>(deadline - now), QS_ALLINPUT);
        if (result == WAIT_OBJECT_0) ended = true;
    }
}

void printBlock(std::span<const std::byte> bytes) {
    const TBloqueCompartido block = LeerBloque(bytes);
    say(stdout, "Aviso=" + std::to_string(AvisoFin) + "\n" +
                    "ArchivoOrigen=" + cp1252ToUtf8(block.ArchivoOrigen) + "\n" +
                    "ArchivoDestino=" + cp1252ToUtf8(block.ArchivoDestino) + "\n" +
                    "DirPendiente=" + (block.DirPendiente ? "1" : "0") + "\n" +
                    "VentanaAnfitrion=" + std::to_string(block.VentanaAnfitrion) + "\n");
}

int run(int argc, wchar_t** argv) {
    Options options;
    bool help = false;
    if (!parseOptions(argc, argv, options, help)) {
        say(stderr, kUsageText);
        return kUsage;
    }
    if (help) {
        say(stdout, kUsageText);
        return kAnswered;
    }
    if (options.gui.empty()) options.gui = defaultGui();

    SharedBlock block = SharedBlock::create(kNombreBloque, kTamanoBloque);
    if (!block) {
        const DWORD error = ::GetLastError();
        fail("no se puede crear el bloque compartido " + std::string(kNombreBloque) + ": " +
             systemReason(error));
        return kUsage;
    }
    std::ranges::fill(block.bytes(), std::byte{0});

    const HWND window = createNoticeWindow();
    if (window == nullptr) {
        const DWORD error = ::GetLastError();
        fail("no se puede crear la ventana de avisos: " + systemReason(error));
        return kUsage;
    }
    EscribirVentanaAnfitrion(block.bytes(), reinterpret_cast<WindowHandle>(window));

    std::wstring line = commandLine(options.gui, options.arguments);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!::CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        const DWORD error = ::GetLastError();
        fail("no se puede iniciar " + WideToUtf8(options.gui) + ": " + systemReason(error));
        return kUsage;
    }
    ::CloseHandle(process.hThread);

    const Outcome outcome = waitForAnswer(window, process.hProcess, options.timeoutSeconds);
    int code = kAnswered;
    switch (outcome) {
        case Outcome::Answered:
            printBlock(block.bytes());
            ::WaitForSingleObject(process.hProcess, kGuiEndMilliseconds);
            break;
        case Outcome::GuiEnded: {
            DWORD exitCode = 0;
            ::GetExitCodeProcess(process.hProcess, &exitCode);
            fail(WideToUtf8(options.gui) + " terminó sin avisar (código de salida " +
                 std::to_string(exitCode) + ").");
            code = kNoAnswer;
            break;
        }
        case Outcome::TimedOut:
            fail("no llegó el aviso de fin en " + std::to_string(options.timeoutSeconds) +
                 (options.timeoutSeconds == 1 ? " segundo." : " segundos."));
            code = kNoAnswer;
            break;
    }
    ::CloseHandle(process.hProcess);
    ::DestroyWindow(window);
    return code;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    return run(argc, argv);
}
