#include <iostream>

#include "cli/Commands.h"

int main(int argc, char** argv) { return vertek::cli::run(argc, argv, std::cout, std::cerr); }
