#pragma once
// Whole files and folders for tests: read or write a file's bytes, and take a snapshot of a
// folder to show that a failed operation changed nothing.

#include <filesystem>
#include <map>
#include <string>
#include <string_view>

namespace vertek::test {

// The bytes of a file; empty when it cannot be read.
std::string readFile(const std::filesystem::path& path);

// Writes `bytes` as the whole file, creating the folders above it.
void writeFile(const std::filesystem::path& path, std::string_view bytes);

// The bytes of every file directly in `dir`, by file name (UTF-8).
std::map<std::string, std::string> snapshot(const std::filesystem::path& dir);

// Removes `path` with everything in it, making each file and folder writable first: extracted
// read-only files (and folders a test locked) could not be removed otherwise on Windows, and a
// locked folder not on Linux. Errors are ignored.
void removeAll(const std::filesystem::path& path);

}  // namespace vertek::test
