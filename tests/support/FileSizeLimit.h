#pragma once
// A limit on the size of every file the process writes, as on a nearly full disk: writes past
// it fail (the signal that would end the process is ignored for the scope).

// POSIX only: Windows has no per-process file-size limit.
#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>

#include <csignal>

namespace vertek::test {

// Writes fail past `bytes` bytes of any one file for the scope, as on a full disk. This
// reaches every writer, the archive's included.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
};

}  // namespace vertek::test

#endif  // _WIN32
