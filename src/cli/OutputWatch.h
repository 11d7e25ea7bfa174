#pragma once
// Tells whether everything a command wrote to a stream reached it. Output lost to a full disk
// or a closed file must turn a success into a failure.
//
// A stream reports only that a write failed; the system's reason (errno) is gone by the time the
// command returns. So for the lifetime of the watch the stream writes through a buffer that
// passes everything on to the stream's own buffer and keeps the reason of the first failure.

#include <optional>
#include <ostream>
#include <streambuf>
#include <string>
#include <system_error>

namespace vertek::cli {

class OutputWatch {
public:
    explicit OutputWatch(std::ostream& out);
    // Gives the stream its own buffer back (a failed stream stays bad).
    ~OutputWatch();
    OutputWatch(const OutputWatch&) = delete;
    OutputWatch& operator=(const OutputWatch&) = delete;

    // Flushes the stream. nullopt when all output was written; else the system's reason for
    // the failure ("No space left on device"), empty when the system gave none.
    std::optional<std::string> failure();

private:
    class Relay : public std::streambuf {
    public:
        explicit Relay(std::streambuf* inner) : inner_(inner) {}
        bool failed() const { return failed_; }
        const std::error_code& error() const { return error_; }

    protected:
        int_type overflow(int_type c) override;
        std::streamsize xsputn(const char* s, std::streamsize n) override;
        int sync() override;

    private:
        // Notes the first failure and its errno; returns eof.
        int_type fail();

        std::streambuf* inner_;
        bool failed_ = false;
        std::error_code error_;
    };

    std::ostream& out_;
    std::streambuf* own_;
    std::ios_base::iostate before_;
    Relay relay_;
};

}  // namespace vertek::cli
