#pragma once
// Forced into every Windows test build: setenv and unsetenv, which the tests use to set the
// environment for a scope, over the C runtime's _putenv_s (names are ASCII in the tests).
#ifdef _WIN32
#include <stdlib.h>

inline int setenv(const char* name, const char* value, int overwrite) {
    if (!overwrite && getenv(name) != nullptr) return 0;
    return _putenv_s(name, value) == 0 ? 0 : -1;
}

// A path's own text (UTF-16 on Windows) as the value.
inline int setenv(const char* name, const wchar_t* value, int overwrite) {
    if (!overwrite && getenv(name) != nullptr) return 0;
    wchar_t wide[256] = {};
    for (int i = 0; name[i] != '\0' && i < 255; ++i) wide[i] = static_cast<wchar_t>(name[i]);
    return _wputenv_s(wide, value) == 0 ? 0 : -1;
}

inline int unsetenv(const char* name) { return _putenv_s(name, "") == 0 ? 0 : -1; }
#endif
