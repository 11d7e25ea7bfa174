#pragma once
// A percentage bar on stderr with a label, shown only when stderr is a terminal; finish()
// ends its line before anything else is printed there.

#include <ostream>
#include <string>

#include "cli/Commands.h"

namespace vertek::archive {
class TArchiver;
}

namespace vertek::cli {

class ProgressBar {
public:
    explicit ProgressBar(Context& ctx);
    ~ProgressBar() { finish(); }
    ProgressBar(const ProgressBar&) = delete;
    ProgressBar& operator=(const ProgressBar&) = delete;

    // Moves the bar with the archive's progress events, under `label`.
    void attach(archive::TArchiver& a, std::string label);
    void show(const std::string& label, int percent);
    void finish();

private:
    std::ostream& err_;
    bool enabled_;
    bool shown_ = false;
    int last_ = -1;
};

}  // namespace vertek::cli
