#pragma once
// Runs a program as a child process, for tests of what happens between processes: two at once,
// an interrupt, a kill at any moment. Output goes to files the test reads afterwards.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace vertek::test {

class ChildProcess {
public:
    // Starts `program` with `args`, the environment changed by `env` (an empty value removes
    // the variable), stdout and stderr into files in `outputDir` (stdout into `stdoutPath`
    // instead when given).
    ChildProcess(const std::filesystem::path& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env,
                 const std::filesystem::path& outputDir,
                 const std::filesystem::path& stdoutPath = {});
    // Kills a child still running.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    void signal(int sig);
    // Waits for the end; the exit status, or 128 + the signal that ended it.
    int wait();
    bool running();

    std::string out() const;
    std::string err() const;

private:
    pid_t pid_ = -1;
    int status_ = -1;
    std::filesystem::path out_, err_;
};

// Polls `condition` until it holds or `timeout` passes; whether it held.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(30));

}  // namespace vertek::test
