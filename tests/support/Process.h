#pragma once
// Runs a program as a child process, for tests of what happens between processes: two at once,
// an interrupt, a kill at any moment. Output goes to files the test reads afterwards.

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vertek::test {

class ChildProcess {
public:
    // What wait() gives for a child ended by kill().
    static constexpr int kKilled = 128 + 9;

    // Starts `program` with `args` (UTF-8), the environment changed by `env` (an empty value
    // removes the variable), stdout and stderr into files in `outputDir` (stdout into
    // `stdoutPath` instead when given), stdin empty.
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env,
                 const std::filesystem::path& outputDir,
                 const std::filesystem::path& stdoutPath = {});
    // Kills a child still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Ctrl-C: SIGINT; on Windows a console Ctrl-Break to the child alone (Ctrl-C where the
    // console knows no Ctrl-Break for one process group, as under wine).
    void interrupt();
#ifndef _WIN32
    // A request to end: SIGTERM. A Windows console program gets that request only when its
    // console closes, which cannot be done to one child of a shared console.
    void terminate();
#endif
    // Ends the child at once (SIGKILL, TerminateProcess); wait() then gives kKilled.
    void kill();
    // Waits for the end; the exit status, or 128 + the signal that ended it.
    int wait();
    bool running();

    // What the child wrote, with Windows line ends read as "\n".
    std::string out() const;
    std::string err() const;

private:
    // Names the files that receive the child's stdout and stderr.
    void nameOutputs(const std::filesystem::path& outputDir,
                     const std::filesystem::path& stdoutPath);

#ifdef _WIN32
    void* process_ = nullptr;  // the process handle
    unsigned long pid_ = 0;
#else
    int pid_ = -1;
#endif
    int status_ = -1;
    std::filesystem::path out_, err_;
};

// Polls `condition` until it holds or `timeout` passes; whether it held.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace vertek::test
