/*
 * Swaps the stream's buffer for a Relay for the watch's lifetime, so each write goes through the
 * Relay to the stream's own buffer and the first failing write or sync is noted with its errno.
 * failure() flushes and reports what was noted. The destructor hands the original buffer back,
 * keeping any bad state the stream had before or gained meanwhile.
 */
#include "cli/OutputWatch.h"

#include <cerrno>

#include "platform/FileLayer.h"

namespace vertek::cli {

// before_ is read in the initializer because the rdbuf() call below clears the stream's state; the
// destructor adds it back.
OutputWatch::OutputWatch(std::ostream& out)
    : out_(out), own_(out.rdbuf()), before_(out.rdstate()), relay_(own_) {
    // A stream without a buffer is bad already and stays as it is.
    if (own_) out_.rdbuf(&relay_);
}

OutputWatch::~OutputWatch() {
    if (!own_) return;
    const std::ios_base::iostate state = out_.rdstate();
    out_.rdbuf(own_);  // clears the state
    out_.setstate(state | before_);
}

std::optional<std::string> OutputWatch::failure() {
    out_.flush();
    if (out_.good() && !relay_.failed()) return std::nullopt;
    // A failure with no errno recorded, such as a stream already bad, gives an empty string, not
    // nullopt.
    return relay_.error() ? platform::SystemReason(relay_.error()) : std::string();
}

OutputWatch::Relay::int_type OutputWatch::Relay::overflow(int_type c) {
    // An eof argument only asks for a flush: nothing is written, so success is reported.
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    // errno is cleared first so that a failure that sets none is not blamed on an older value.
    errno = 0;
    if (traits_type::eq_int_type(inner_->sputc(traits_type::to_char_type(c)), traits_type::eof()))
        return fail();
    return c;
}

std::streamsize OutputWatch::Relay::xsputn(const char* s, std::streamsize n) {
    errno = 0;
    const std::streamsize done = inner_->sputn(s, n);
    // A short write counts as a failure; the partial count is still returned, so the stream marks
    // itself bad.
    if (done < n) fail();
    return done;
}

int OutputWatch::Relay::sync() {
    errno = 0;
    if (inner_->pubsync() != -1) return 0;
    fail();
    return -1;
}

OutputWatch::Relay::int_type OutputWatch::Relay::fail() {
    if (!failed_) {
        failed_ = true;
        // Later failures leave the first errno in place.
        if (errno != 0) error_ = std::error_code(errno, std::generic_category());
    }
    return traits_type::eof();
}

}  // namespace vertek::cli
