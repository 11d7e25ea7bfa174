#include <iostream>

#include "cli/Commands.h"
#include "platform/Interrupt.h"

int main(int argc, char** argv) {
    vertek::platform::IgnoreFileSizeSignal();
    return vertek::cli::run(argc, argv, std::cout, std::cerr);
}
