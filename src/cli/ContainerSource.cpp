#include "cli/ContainerSource.h"

#include <system_error>

#include "platform/Error.h"
#include "platform/FileLayer.h"

namespace vertek::cli {
namespace fs = std::filesystem;

DatabaseSource::DatabaseSource(const fs::path& source) {
    std::error_code ec;
    if (fs::is_directory(source, ec)) {
        directory_ = source;
        return;
    }
    if (!fs::is_regular_file(source, ec))
        throw Error("Not a directory or container file: " + platform::PathToUtf8(source));
    module_ = std::make_unique<container::Tdmtlk>(prompt_);
    // Any stored version is shown as it is: nothing is upgraded or refused for its version.
    module_->CheckVersion = false;
    if (!module_->OpenDatabase(source)) {
        // Every box the open showed: the archive's own error, if any, then the open's.
        std::string message;
        for (const std::string& shown : prompt_.messages)
            message += (message.empty() ? "" : "\n") + shown;
        if (message.empty()) message = "cannot open " + platform::PathToUtf8(source);
        module_.reset();
        throw Error(message);
    }
    directory_ = container::DBWorkDir;
}

DatabaseSource::~DatabaseSource() {
    if (!module_) return;
    try {
        module_->CloseDatabase();
    } catch (...) {
        // The module's destructor tries again; nothing can be reported from here.
    }
}

}  // namespace vertek::cli
