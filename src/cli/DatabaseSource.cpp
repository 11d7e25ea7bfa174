/*
 * Resolves a command-line source to a directory that can be read. A directory is used as it is. A
 * regular file is opened by a container module, which extracts the entries `want` accepts and
 * returns the folder holding them. Any extraction failure is rethrown as one Error.
 */
#include "cli/DatabaseSource.h"

#include <system_error>

#include "platform/Error.h"
#include "platform/FileLayer.h"

namespace vertek::cli {
namespace fs = std::filesystem;

DatabaseSource::DatabaseSource(const fs::path& source,
                               const std::function<bool(const std::string& name)>& want) {
    if (platform::IsDirectory(source)) {
        directory_ = source;
        return;
    }
    if (!platform::IsRegularFile(source))
        throw Error("Not a directory or container file: " + platform::PathToUtf8(source));
    module_ = std::make_unique<container::Tdmtlk>(prompt_);
    try {
        directory_ = module_->ExtractForReading(source, want);
    } catch (const std::exception& e) {
        // Every box the archive showed, then the error itself.
        std::string message;
        for (const std::string& shown : prompt_.messages)
            if (std::string(e.what()).find(shown) == std::string::npos) message += shown + "\n";
        throw Error(message + e.what());
    }
}

}  // namespace vertek::cli
