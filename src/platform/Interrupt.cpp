#include "platform/Interrupt.h"

#include <atomic>
#include <csignal>

#ifdef _WIN32
#include <windows.h>
#endif

namespace vertek::platform {

namespace {

std::atomic<int> pending{0};

#ifdef _WIN32
// Console events arrive on a thread of their own. Ctrl-C and Ctrl-Break count as SIGINT; the
// console closing, the user logging off or the system shutting down as SIGTERM. For those the
// system ends the process once the handler returns, so the handler gives the operation a few
// seconds to reach its next safe point and clean up (the process ends as soon as it exits).
BOOL WINAPI noteConsoleEvent(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT:
            pending.store(SIGINT, std::memory_order_relaxed);
            return TRUE;
        case CTRL_CLOSE_EVENT:
        case CTRL_LOGOFF_EVENT:
        case CTRL_SHUTDOWN_EVENT:
            pending.store(SIGTERM, std::memory_order_relaxed);
            ::Sleep(4000);
            return TRUE;
        default:
            return FALSE;
    }
}
#else
extern "C" void noteSignal(int signal) { pending.store(signal, std::memory_order_relaxed); }
#endif

}  // namespace

void InstallInterruptHandlers() {
    static const bool installed = [] {
#ifdef _WIN32
        // A process started in a process group of its own, or by a parent that ignores Ctrl-C,
        // starts with Ctrl-C ignored; the operation takes it all the same, as it takes SIGINT.
        ::SetConsoleCtrlHandler(nullptr, FALSE);
        ::SetConsoleCtrlHandler(noteConsoleEvent, TRUE);
#else
        struct sigaction action {};
        action.sa_handler = noteSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no SA_RESTART: a blocked read returns, and the loop looks
        for (int signal : {SIGINT, SIGTERM, SIGHUP}) sigaction(signal, &action, nullptr);
#endif
        return true;
    }();
    (void)installed;
}

void IgnoreFileSizeSignal() {
#ifndef _WIN32
    std::signal(SIGXFSZ, SIG_IGN);
#endif
}

int InterruptSignal() { return pending.load(std::memory_order_relaxed); }

void RequestInterrupt(int signal) { pending.store(signal, std::memory_order_relaxed); }

void ClearInterrupt() { pending.store(0, std::memory_order_relaxed); }

void ThrowIfInterrupted() {
    if (const int signal = InterruptSignal(); signal != 0) throw ECancelled(signal);
}

int ExitStatusForSignal(int signal) { return signal > 0 ? 128 + signal : 1; }

}  // namespace vertek::platform
