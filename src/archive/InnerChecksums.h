#pragma once
// Checksums of a solid archive's inner blocks, computed on a second thread while the inner
// archive is being unpacked, so that the byte-serial block checksum overlaps decompression.
//
// The worker reads the growing temporary file as the unpacking reports progress, walks its
// structure (header, entry headers, block headers, with every length checked) and records,
// for each plain block, its position, stored length and computed checksum (a few blocks at a
// time, checksummed together). The reader later uses a recorded value instead of computing it
// again; a block without one is computed as usual, so a walk that stops early (damage,
// enciphered entries) only costs time. Results belong to the file as unpacked: they are
// dropped once the inner archive is written to.
//
// Events and all component work stay on the caller's thread; the worker touches only its own
// descriptor of the temporary file and the state below.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>

#include "archive/ArchiverMisc.h"

namespace vertek::archive {

class InnerChecksums {
public:
    InnerChecksums() = default;
    ~InnerChecksums();
    InnerChecksums(const InnerChecksums&) = delete;
    InnerChecksums& operator=(const InnerChecksums&) = delete;

    // Starts the worker on a file that is being written from offset 0; false when it cannot.
    bool start(const std::string& path);
    // The file now holds `bytes` bytes from its start.
    void available(std::int64_t bytes);
    // The file is complete (or the unpacking ended); waits for the worker.
    void finish();

    // The checksum of the block whose 8-byte header lies at `blockPos`, when recorded with
    // this stored length.
    std::optional<std::uint32_t> lookup(std::int64_t blockPos, std::size_t length) const;
    void clear();

private:
    // Blocks checksummed together, and the most buffer room a batch may take.
    static constexpr std::size_t kMaxBatch = 4;
    static constexpr std::size_t kBatchBudget = 4 * 1024 * 1024;

    void run();
    bool waitFor(std::int64_t end);

    FileStream file_;
    std::thread worker_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::int64_t available_ = 0;
    bool done_ = false;
    std::unordered_map<std::int64_t, std::pair<std::size_t, std::uint32_t>> results_;
};

}  // namespace vertek::archive
