#include <iostream>

#include "cli/Commands.h"
#include "platform/Interrupt.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <vector>

#include "platform/Utf16.h"

// Windows hands the arguments over as UTF-16; the program works in UTF-8 throughout, and its
// console output is UTF-8 too.
int wmain(int argc, wchar_t** argv) {
    ::SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    args.reserve(static_cast<std::size_t>(argc));
    for (int i = 0; i < argc; ++i) args.push_back(vertek::platform::WideToUtf8(argv[i]));
    std::vector<const char*> pointers;
    for (const std::string& a : args) pointers.push_back(a.c_str());
    pointers.push_back(nullptr);
    return vertek::cli::run(argc, pointers.data(), std::cout, std::cerr);
}

#else

int main(int argc, char** argv) {
    vertek::platform::IgnoreFileSizeSignal();
    return vertek::cli::run(argc, argv, std::cout, std::cerr);
}

#endif
