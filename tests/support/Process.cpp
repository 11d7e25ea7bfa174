/*
 * Starts programs as child processes for tests and observes them. A ChildProcess launches the
 * program with extra arguments and environment changes. Its standard input comes from the null
 * device, and its standard output and error go to files named by nameOutputs. interrupt and kill
 * (and terminate on POSIX) send console events or signals, while wait and running collect the exit
 * code once and cache it in status_; after that every method treats the child as finished. out and
 * err read the files back at any time, and waitUntil polls a condition for tests that wait on the
 * child.
 */
#include "support/Process.h"

#include <atomic>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

#include "platform/Utf16.h"

#ifdef _WIN32
#include <windows.h>

#include <cwchar>
#include <mutex>
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#endif

#include "platform/Utf16.h"

namespace vertek::test {
namespace fs = std::filesystem;

namespace {

// The text a child wrote; Windows line ends read as "\n".
std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(in), {}};
#ifdef _WIN32
    // Each erase removes only the \r and leaves at on the \n, so the next search starts past it.
    for (size_t at = 0; (at = text.find("\r\n", at)) != std::string::npos;) text.erase(at, 1);
#endif
    return text;
}

std::atomic<int> counter{0};

}  // namespace

void ChildProcess::nameOutputs(const fs::path& outputDir, const fs::path& stdoutPath) {
    // The process-wide atomic counter gives every child distinct file names even when children are
    // started from several threads: the third child writes child2.out and child2.err. A given
    // stdoutPath replaces only the standard output name.
    const int n = counter.fetch_add(1);
    out_ = stdoutPath.empty() ? outputDir / ("child" + std::to_string(n) + ".out") : stdoutPath;
    err_ = outputDir / ("child" + std::to_string(n) + ".err");
}

namespace {

#ifdef _WIN32

// One argument as the C runtime's command-line parser reads it back: quoted when it is empty
// or holds blanks or quotes; a quote is escaped with a backslash, and the backslashes before a
// quote (or before the closing quote) are doubled.
void appendArgument(std::wstring& line, const std::wstring& arg) {
    if (!line.empty()) line += L' ';
    // A non-empty argument with no blank or quote is copied as it is, backslashes included, since
    // backslashes only matter before a quote.
    if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t backslashes = 0;
    for (const wchar_t c : arg) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        if (c == L'"') {
            // Backslashes before a quote are doubled and one more escapes the quote: a\"b becomes
            // "a\\\"b".
            line.append(backslashes * 2 + 1, L'\\');
        } else {
            line.append(backslashes, L'\\');
        }
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

// The current environment with `changes`, as the sorted, double-NUL-ended block CreateProcessW
// takes. Names are compared without regard to letter case, as Windows does.
std::wstring environmentBlock(const std::map<std::string, std::string>& changes) {
    struct NoCase {
        bool operator()(const std::wstring& a, const std::wstring& b) const {
            return ::_wcsicmp(a.c_str(), b.c_str()) < 0;
        }
    };
    std::map<std::wstring, std::wstring, NoCase> vars;
    std::vector<std::wstring> hidden;  // the "=C:" entries of the current folders, kept first
    if (wchar_t* block = ::GetEnvironmentStringsW()) {
        for (const wchar_t* p = block; *p; p += std::wcslen(p) + 1) {
            const std::wstring entry(p);
            // The search starts at index 1, so an entry that begins with '=' is not split at its
            // first character.
            const size_t eq = entry.find(L'=', 1);
            if (entry[0] == L'=' || eq == std::wstring::npos) {
                hidden.push_back(entry);
            } else {
                vars[entry.substr(0, eq)] = entry.substr(eq + 1);
            }
        }
        ::FreeEnvironmentStringsW(block);
    }
    for (const auto& [name, value] : changes) {
        // An empty value removes the variable, the same rule the POSIX child applies with
        // unsetenv. Names match without case, so a change to PATH replaces Path rather than adding
        // a second entry.
        if (value.empty()) {
            vars.erase(platform::Utf8ToWide(name));
        } else {
            vars[platform::Utf8ToWide(name)] = platform::Utf8ToWide(value);
        }
    }
    std::wstring out;
    for (const std::wstring& entry : hidden) out += entry + L'\0';
    for (const auto& [name, value] : vars) out += name + L'=' + value + L'\0';
    // Every entry ends in its own NUL; this extra one ends the block.
    out += L'\0';
    return out;
}

HANDLE inheritableFile(const fs::path& p, DWORD access, DWORD disposition) {
    // The handles are inheritable and allow every kind of sharing, so the child gets them as its
    // standard handles while the test can still read or delete the files during the run.
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE h =
        ::CreateFileW(p.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                      &inherit, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) throw std::runtime_error("cannot open " + p.string());
    return h;
}

// Console events go only to processes on the sender's console. A test program started without
// a terminal has no console, or (under wine) one without a window that delivers no events:
// it gets a console of its own once, keeping its standard handles.
void ensureEventConsole() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A console that has a window already delivers events, so nothing changes.
        if (::GetConsoleWindow() != nullptr) return;
        // The handles are taken first because AllocConsole would point the standard handles at the
        // new console.
        const HANDLE in = ::GetStdHandle(STD_INPUT_HANDLE);
        const HANDLE out = ::GetStdHandle(STD_OUTPUT_HANDLE);
        const HANDLE err = ::GetStdHandle(STD_ERROR_HANDLE);
        ::FreeConsole();
        ::AllocConsole();
        ::SetStdHandle(STD_INPUT_HANDLE, in);
        ::SetStdHandle(STD_OUTPUT_HANDLE, out);
        ::SetStdHandle(STD_ERROR_HANDLE, err);
    });
}

#endif

}  // namespace

#ifdef _WIN32

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, const fs::path& outputDir,
                           const fs::path& stdoutPath) {
    nameOutputs(outputDir, stdoutPath);
    ensureEventConsole();

    std::wstring line;
    // The program goes first in the command line because the child reads its argv[0] from there,
    // even though CreateProcessW also gets it as the application name.
    appendArgument(line, program.wstring());
    for (const std::string& a : args) appendArgument(line, platform::Utf8ToWide(a));
    std::wstring environment = environmentBlock(env);

    const HANDLE in = inheritableFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    const HANDLE out = inheritableFile(out_, GENERIC_WRITE, CREATE_ALWAYS);
    const HANDLE err = inheritableFile(err_, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION info{};
    // A process group of its own, so that a console event can be aimed at this child alone.
    const BOOL started = ::CreateProcessW(program.c_str(), line.data(), nullptr, nullptr, TRUE,
                                          CREATE_NEW_PROCESS_GROUP | CREATE_UNICODE_ENVIRONMENT,
                                          environment.data(), nullptr, &startup, &info);
    // The error code is taken before the CloseHandle calls below can change it. Those calls close
    // only the parent's copies; the child keeps its inherited ones.
    const DWORD error = ::GetLastError();
    ::CloseHandle(in);
    ::CloseHandle(out);
    ::CloseHandle(err);
    if (!started) {
        throw std::runtime_error("CreateProcessW failed (" + std::to_string(error) +
                                 "): " + program.string());
    }
    ::CloseHandle(info.hThread);
    // Only the process handle is kept; the thread handle is closed just above.
    process_ = info.hProcess;
    pid_ = info.dwProcessId;
}

ChildProcess::~ChildProcess() {
    // A child that is still running is killed and reaped so it does not outlive the test.
    if (running()) {
        kill();
        wait();
    }
    ::CloseHandle(static_cast<HANDLE>(process_));
}

void ChildProcess::interrupt() {
    if (status_ >= 0) return;
    // A new process group starts with Ctrl-C disabled; Vertek enables it again for itself.
    if (!::GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, pid_) &&
        !::GenerateConsoleCtrlEvent(CTRL_C_EVENT, pid_)) {
        throw std::runtime_error("GenerateConsoleCtrlEvent failed (" +
                                 std::to_string(::GetLastError()) + ")");
    }
}

void ChildProcess::kill() {
    // Exiting with kKilled gives the same code that a SIGKILL yields through wait on POSIX.
    if (status_ < 0) ::TerminateProcess(static_cast<HANDLE>(process_), kKilled);
}

int ChildProcess::wait() {
    // Blocks without a time limit until the child ends.
    if (status_ >= 0) return status_;
    ::WaitForSingleObject(static_cast<HANDLE>(process_), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(static_cast<HANDLE>(process_), &code);
    status_ = static_cast<int>(code);
    return status_;
}

bool ChildProcess::running() {
    if (status_ >= 0) return false;
    // A zero timeout only polls; if the child has finished, its code is collected here.
    if (::WaitForSingleObject(static_cast<HANDLE>(process_), 0) == WAIT_TIMEOUT) return true;
    wait();
    return false;
}

#else

ChildProcess::ChildProcess(const fs::path& program, const std::vector<std::string>& args,
                           const std::map<std::string, std::string>& env, const fs::path& outputDir,
                           const fs::path& stdoutPath) {
    nameOutputs(outputDir, stdoutPath);
    // argv is built before fork, so the child only points into strings that already exist. execv
    // takes the program path as given, without searching PATH.
    std::vector<std::string> argvText{program.string()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
        // Environment changes are applied in the child alone, so the test's own environment is
        // untouched. An empty value unsets the variable.
        for (const auto& [name, value] : env) {
            if (value.empty())
                ::unsetenv(name.c_str());
            else
                ::setenv(name.c_str(), value.c_str(), 1);
        }
        const int in = ::open("/dev/null", O_RDONLY);
        const int out = ::open(out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        // Exit code 126 marks a failed redirection and 127 below marks a failed execv, so a test
        // can tell these apart from a run of the program.
        if (in < 0 || out < 0 || err < 0) ::_exit(126);
        ::dup2(in, 0);
        ::dup2(out, 1);
        ::dup2(err, 2);
        // The child starts with the default handling of every signal, as from a shell.
        ::signal(SIGINT, SIG_DFL);
        ::signal(SIGTERM, SIG_DFL);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess() {
    if (running()) {
        kill();
        wait();
    }
}

void ChildProcess::interrupt() {
    // Signals are sent only while no exit code is cached, so a pid that has already been reaped is
    // never signalled.
    if (status_ < 0) ::kill(pid_, SIGINT);
}

void ChildProcess::terminate() {
    if (status_ < 0) ::kill(pid_, SIGTERM);
}

void ChildProcess::kill() {
    static_assert(kKilled == 128 + SIGKILL);
    if (status_ < 0) ::kill(pid_, SIGKILL);
}

int ChildProcess::wait() {
    if (status_ >= 0) return status_;
    int raw = 0;
    // waitpid is retried until it succeeds, for example after a signal interrupts it.
    while (::waitpid(pid_, &raw, 0) < 0) {
    }
    // A death by signal reads as 128 plus the signal number, as in a shell: SIGINT gives 130.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status_;
}

bool ChildProcess::running() {
    if (status_ >= 0) return false;
    int raw = 0;
    const pid_t r = ::waitpid(pid_, &raw, WNOHANG);
    // A result of 0 means the child is still alive. Otherwise it has been reaped, and its status
    // is stored as wait stores it.
    if (r == 0) return true;
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return false;
}

#endif

// The file is read on each call, so output written so far can be seen while the child is still
// running.
std::string ChildProcess::out() const { return slurp(out_); }
std::string ChildProcess::err() const { return slurp(err_); }

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    // The condition is checked before the clock, so even a zero timeout tests it once. The result
    // is false only when the condition is still false after the deadline, and checks are about 2
    // ms apart.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace vertek::test
