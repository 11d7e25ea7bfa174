#pragma once
// A database to read from the command line: a working directory as it is, or a container file
// extracted into a working directory under the working root for as long as the object lives.
// The container file itself is never written.

#include <filesystem>
#include <memory>

#include "archive/ArchiverPrompt.h"
#include "container/Container.h"

namespace vertek::cli {

class DatabaseSource {
public:
    // Raises vertek::Error when `source` is neither a directory nor a container that opens.
    explicit DatabaseSource(const std::filesystem::path& source);
    ~DatabaseSource();
    DatabaseSource(const DatabaseSource&) = delete;
    DatabaseSource& operator=(const DatabaseSource&) = delete;

    // The directory holding the tables and DB.def.
    const std::filesystem::path& directory() const { return directory_; }
    // The open container module, or nullptr for a working directory.
    container::Tdmtlk* module() { return module_.get(); }

private:
    archive::UnattendedPrompt prompt_;
    std::unique_ptr<container::Tdmtlk> module_;
    std::filesystem::path directory_;
};

}  // namespace vertek::cli
