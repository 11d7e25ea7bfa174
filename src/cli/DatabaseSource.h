#pragma once
// A database to read from the command line: a working directory as it is, or the files wanted
// from a container file, extracted (read only) into a working folder under the working root
// for as long as the object lives. The container file itself is never written.

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "archive/ArchiverPrompt.h"
#include "container/Container.h"

namespace vertek::cli {

class DatabaseSource {
public:
    // `want` picks the entries of a container by stored name (every entry when empty). Raises
    // vertek::Error when `source` is neither a directory nor a container that opens.
    explicit DatabaseSource(const std::filesystem::path& source,
                            const std::function<bool(const std::string& name)>& want = {});
    DatabaseSource(const DatabaseSource&) = delete;
    DatabaseSource& operator=(const DatabaseSource&) = delete;

    // The directory holding the tables and DB.def.
    const std::filesystem::path& directory() const { return directory_; }

private:
    archive::UnattendedPrompt prompt_;
    std::unique_ptr<container::Tdmtlk> module_;
    std::filesystem::path directory_;
};

}  // namespace vertek::cli
