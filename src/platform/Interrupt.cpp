#include "platform/Interrupt.h"

#include <atomic>
#include <csignal>

namespace vertek::platform {

namespace {

std::atomic<int> pending{0};

extern "C" void noteSignal(int signal) { pending.store(signal, std::memory_order_relaxed); }

}  // namespace

void InstallInterruptHandlers() {
    static const bool installed = [] {
#ifdef _WIN32
        std::signal(SIGINT, noteSignal);
        std::signal(SIGTERM, noteSignal);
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
