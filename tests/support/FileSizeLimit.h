#pragma once
// A limit on what the process writes, as on a nearly full disk: writes past it fail.
//
// On POSIX it is the per-process file-size limit (the signal that would end the process is
// ignored for the scope): any one file fails past the limit, whoever writes it, the archive
// included. Windows has no such limit; there the failing file layer is installed for the scope
// and writes fail once that many bytes in all have gone through the file layer.

#include <cstdint>

#ifdef _WIN32
#include "support/FailingFileLayer.h"
#else
#include <signal.h>
#include <sys/resource.h>

#include <csignal>
#endif

namespace vertek::test {

class FileSizeLimit {
public:
#ifdef _WIN32
    explicit FileSizeLimit(std::uint64_t bytes) { scope_.layer.failAfterBytes(bytes); }

private:
    FailingFileLayer::Scope scope_;
#else
    explicit FileSizeLimit(std::uint64_t bytes) {
        getrlimit(RLIMIT_FSIZE, &saved_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit small = saved_;
        small.rlim_cur = static_cast<rlim_t>(bytes);
        setrlimit(RLIMIT_FSIZE, &small);
    }
    ~FileSizeLimit() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit saved_{};
    void (*oldHandler_)(int) = nullptr;
#endif
};

}  // namespace vertek::test
