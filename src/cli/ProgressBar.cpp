/*
 * Draws a 30-cell bar on stderr, redrawing one line with a carriage return, driven by archive
 * progress events through attach(). It is enabled only when the context's error stream is
 * std::cerr and stderr is a terminal, so captured output gets no control codes. show() redraws
 * only when the clamped percent changes, and finish() ends the line.
 */
#include "cli/ProgressBar.h"

#ifdef _WIN32
#include <io.h>
#include <stdio.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <iostream>

#include "archive/Archiver.h"

namespace vertek::cli {

namespace {

bool stderrIsTerminal() {
#ifdef _WIN32
    return ::_isatty(::_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) == 1;
#endif
}

}  // namespace

ProgressBar::ProgressBar(Context& ctx)
    : err_(ctx.err), enabled_(&ctx.err == &std::cerr && stderrIsTerminal()) {}

void ProgressBar::attach(archive::TArchiver& a, std::string label) {
    if (!enabled_) return;
    // The handler captures this, so the bar must outlive the archiver's use of OnFileProgress.
    a.OnFileProgress = [this, label = std::move(label)](archive::TArchiverRoot&, int percent) {
        show(label, percent);
    };
}

void ProgressBar::finish() {
    if (shown_) err_ << '\n' << std::flush;
    shown_ = false;
    // Resetting to -1 makes the next show() draw even at the same percent.
    last_ = -1;
}

void ProgressBar::show(const std::string& label, int percent) {
    if (!enabled_) return;
    percent = std::clamp(percent, 0, 100);
    if (percent == last_) return;
    last_ = percent;
    shown_ = true;
    // For example, 45% gives 45*30/100 = 13 filled cells and 17 dashes.
    const int filled = percent * 30 / 100;
    err_ << '\r' << label << " [" << std::string(static_cast<std::size_t>(filled), '#')
         << std::string(static_cast<std::size_t>(30 - filled), '-') << "] " << percent << '%'
         << "\x1b[K"  // erase what a longer label left on the line
         << std::flush;
}

}  // namespace vertek::cli
