#pragma once
// Sets (or, with nullopt, removes) an environment variable for the life of the object and puts
// back what was there before, on every system.

#include <cstdlib>
#include <optional>
#include <string>

namespace vertek::test {

class ScopedEnv {
public:
    ScopedEnv(std::string name, const std::optional<std::string>& value) : name_(std::move(name)) {
        if (const char* old = std::getenv(name_.c_str())) saved_ = old;
        set(value);
    }
    ~ScopedEnv() { set(saved_); }
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Changes the value while the object lives.
    void set(const std::optional<std::string>& value) {
#ifdef _WIN32
        ::_putenv_s(name_.c_str(), value ? value->c_str() : "");
#else
        if (value)
            ::setenv(name_.c_str(), value->c_str(), 1);
        else
            ::unsetenv(name_.c_str());
#endif
    }

private:
    std::string name_;
    std::optional<std::string> saved_;
};

// Points the system's temporary folder at `dir` for the life of the object.
class ScopedTempFolder {
public:
    explicit ScopedTempFolder(const std::string& dir)
#ifdef _WIN32
        : tmp_("TMP", dir),
          temp_("TEMP", dir){}
#else
        : tmpdir_("TMPDIR", dir) {
    }
#endif

          private :
#ifdef _WIN32
        ScopedEnv tmp_,
        temp_;
#else
    ScopedEnv tmpdir_;
#endif
};

}  // namespace vertek::test
