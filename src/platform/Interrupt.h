#pragma once
// Stopping an operation cleanly when the user asks (Ctrl-C, or the system asks the process to
// end): the request is only noted when it arrives; long operations look at it at their safe
// points (between files, between blocks) and end by raising ECancelled, so that every cleanup
// step runs as for any other error.

#include "platform/Error.h"

namespace vertek::platform {

// The message of a cancelled operation.
inline constexpr const char* kCancelledMessage = "Operación cancelada.";

class ECancelled : public Error {
public:
    explicit ECancelled(int signal) : Error(kCancelledMessage), signal_(signal) {}
    // The signal that asked for it (SIGINT, SIGTERM), or 0.
    int signal() const { return signal_; }

private:
    int signal_;
};

// From now on the interrupt signals (SIGINT, SIGTERM, SIGHUP on POSIX) are noted instead of
// ending the process. Idempotent.
void InstallInterruptHandlers();

// A write past the process's file-size limit fails as on a full disk (and is reported and
// cleaned up as such) instead of ending the process. POSIX only; idempotent.
void IgnoreFileSizeSignal();

// The signal noted since the start or the last ClearInterrupt, or 0.
int InterruptSignal();

// Notes a request as a signal would (tests, and a front end's own "stop" button).
void RequestInterrupt(int signal);
void ClearInterrupt();

// Raises ECancelled when a request is pending.
void ThrowIfInterrupted();

// The exit status a shell gives a process ended by `signal`: 128 + the number (130, 143).
int ExitStatusForSignal(int signal);

}  // namespace vertek::platform
