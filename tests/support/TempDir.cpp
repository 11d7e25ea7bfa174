/*
 * Creates a randomly suffixed directory under the system temporary path and removes it with
 * everything in it on destruction.
 */
#include "support/TempDir.h"

#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>

#include "support/Files.h"

namespace vertek::test {

TempDir::TempDir(std::string_view prefix) {
    std::random_device rd;
    std::mt19937_64 gen(rd());
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / (std::string(prefix) + "-" + std::to_string(gen() % 1000000000ULL));
        std::error_code ec;
        // create_directory returns false when the name already exists, so a collision just tries
        // another suffix; after 100 failures the constructor throws.
        if (std::filesystem::create_directory(candidate, ec)) {
            path_ = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a scratch directory");
}

TempDir::~TempDir() { removeAll(path_); }

}  // namespace vertek::test
