#pragma once
// Packing and unpacking container files with the container's archive settings, for tests and
// benchmarks that prepare or inspect containers without the container module. Header-only: the
// user links the archive library (through the container or app library).

#include <filesystem>

#include "archive/Archiver.h"

namespace vertek::test {

// Packs every file of `dir` into the container `file` as the container module does.
inline void packContainer(const std::filesystem::path& dir, const std::filesystem::path& file) {
    archive::TArchiver arc;
    archive::setContainerSettings(arc);
    arc.SetFileName(file.string());
    arc.Open();
    arc.AddDirectory(dir.string());
    arc.Close();
}

// Extracts the container `file` into `dir` (created when missing).
inline void extractContainer(const std::filesystem::path& file, const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    archive::TArchiver arc;
    archive::setContainerSettings(arc);
    arc.SetFileName(file.string());
    arc.ExtractPath = dir.string();
    arc.Open();
    arc.ExtractAll();
    arc.Close();
}

}  // namespace vertek::test
