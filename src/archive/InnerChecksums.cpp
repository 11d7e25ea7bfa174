/*
 * Computes the checksums of a solid archive's inner blocks on a worker thread while the inner
 * archive is still being written to disk. The start method opens a separate read descriptor and
 * launches run. The unpacker reports progress through available, and waitFor holds the worker
 * until the bytes it needs exist or finish sets done_. The run method walks the file's header,
 * entry headers and block headers, buffers plain blocks and checksums them in batches into
 * results_. The lookup and clear methods share the same mutex as the worker.
 */
#include "archive/InnerChecksums.h"

#include <algorithm>
#include <memory>

#include "archive/ArchiveFormat.h"
#include "archive/ArchiveRecords.h"
#include "archive/BlockChecksum.h"
#include "archive/ByteCoding.h"

namespace vertek::archive {

InnerChecksums::~InnerChecksums() { finish(); }

bool InnerChecksums::start(const std::string& path) {
    // Joins any earlier worker and closes its descriptor before the file is reopened; clear then
    // drops the previous file's results.
    finish();
    clear();
    if (!file_.open(path, FileStream::Mode::Read)) return false;
    {
        std::lock_guard lock(mutex_);
        // Reset under the lock because finish left done_ true, which would make the new worker's
        // waitFor return at once.
        available_ = 0;
        done_ = false;
    }
    try {
        worker_ = std::thread([this] { run(); });
    } catch (...) {
        file_.close();
        return false;
    }
    return true;
}

void InnerChecksums::available(std::int64_t bytes) {
    {
        std::lock_guard lock(mutex_);
        available_ = bytes;
    }
    // The worker is the only waiter on changed_, so one notification is enough.
    changed_.notify_one();
}

void InnerChecksums::finish() {
    {
        std::lock_guard lock(mutex_);
        done_ = true;
    }
    changed_.notify_one();
    // The joinable check lets finish run more than once, for example from start, explicitly, and
    // again from the destructor.
    if (worker_.joinable()) worker_.join();
    file_.close();
}

std::optional<std::uint32_t> InnerChecksums::lookup(std::int64_t blockPos,
                                                    std::size_t length) const {
    std::lock_guard lock(mutex_);
    const auto it = results_.find(blockPos);
    // A recorded length that differs from the asked one yields nothing, so the caller computes the
    // checksum itself.
    if (it == results_.end() || it->second.first != length) return std::nullopt;
    return it->second.second;
}

void InnerChecksums::clear() {
    std::lock_guard lock(mutex_);
    results_.clear();
}

bool InnerChecksums::waitFor(std::int64_t end) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return available_ >= end || done_; });
    // False means the unpacking finished before the file reached `end`; the walk then stops.
    return available_ >= end;
}

void InnerChecksums::run() {
    // Plain blocks are gathered in batches and checksummed together; a batch is flushed when
    // full and once the walk ends, however it ends.
    struct Pending {
        std::int64_t pos;
        std::size_t length;
    };
    std::size_t slots = 1;
    std::size_t capacity = 0;
    std::unique_ptr<unsigned char[]> buffer;
    Pending pending[kMaxBatch];
    std::size_t count = 0;
    // Slot i of the buffer starts at i * capacity; results are keyed by the block header's
    // position, and count returns to 0 for the next batch.
    auto flush = [&] {
        ChecksumBlock blocks[kMaxBatch];
        std::uint32_t checks[kMaxBatch];
        for (std::size_t i = 0; i < count; ++i)
            blocks[i] = {buffer.get() + i * capacity, pending[i].length};
        blockChecksums(blocks, count, checks);
        std::lock_guard lock(mutex_);
        for (std::size_t i = 0; i < count; ++i)
            results_[pending[i].pos] = {pending[i].length, checks[i]};
        count = 0;
    };
    try {
        unsigned char fixed[kHeaderSize];
        if (!waitFor(kHeaderSize) || !file_.readAt(0, fixed, kHeaderSize)) return;
        const std::int32_t blockSize = coding::getI32(fixed + kOffBlockSize);
        const std::int64_t endOfData = coding::getI32(fixed + kOffEndOfData);
        const std::int32_t comment = coding::getI32(fixed + kHeaderFixedSize);
        if (blockSize < kMinBlockSize || blockSize > kMaxBlockSize || comment < 0) return;
        capacity = blockCapacity(blockSize);
        // A capacity of 2 MiB gives 4 MiB / 2 MiB = 2 slots; any capacity above the budget still
        // gets one slot, and the count never exceeds kMaxBatch.
        slots = std::min(kMaxBatch, std::max<std::size_t>(1, kBatchBudget / capacity));
        buffer.reset(new unsigned char[slots * capacity]);
        // The first entry header follows the fixed header and `comment` bytes of comment.
        std::int64_t pos = static_cast<std::int64_t>(kHeaderSize) + comment;
        auto walk = [&] {
            while (pos < endOfData) {
                constexpr auto kNameAt = static_cast<std::int64_t>(kLengthFieldSize);
                unsigned char len[kLengthFieldSize];
                if (!waitFor(pos + kNameAt) || !file_.readAt(pos, len, kLengthFieldSize)) return;
                const std::int32_t n = coding::getI32(len);
                // A name length beyond endOfData cannot fit in the data, so the walk stops.
                if (n < 0 || n > endOfData) return;
                unsigned char tail[kEntryTailSize];
                const std::int64_t dataPos = pos + static_cast<std::int64_t>(kEntryHeaderSize) + n;
                // Waits for the whole entry header, up to dataPos, before reading the tail that
                // follows the name.
                if (!waitFor(dataPos) || !file_.readAt(pos + kNameAt + n, tail, kEntryTailSize))
                    return;
                const bool crypted = (tail[kTailFlags] & ffCrypted) != 0;
                const std::int32_t partCompressed = coding::getI32(tail + kTailPartCompressedSize);
                if (partCompressed < 0) return;
                const std::int64_t end = dataPos + partCompressed;
                std::int64_t p = dataPos;
                while (p < end) {
                    constexpr auto kDataAt = static_cast<std::int64_t>(kBlockHeaderSize);
                    unsigned char head[kBlockHeaderSize];
                    if (!waitFor(p + kDataAt) || !file_.readAt(p, head, kBlockHeaderSize)) return;
                    // Bounds the block by the capacity and by the entry's bytes left (end - p); a
                    // header that fails the check ends the walk.
                    const auto block = decodeBlockHeader(head, capacity, end - p);
                    if (!block) return;
                    const std::size_t length = block->length;
                    // Enciphered blocks are stepped over unread and unrecorded, leaving them to
                    // the reader.
                    if (!crypted) {
                        if (!waitFor(p + kDataAt + static_cast<std::int64_t>(length)) ||
                            !file_.readAt(p + kDataAt, buffer.get() + count * capacity, length))
                            return;
                        pending[count++] = {p, length};
                        if (count == slots) flush();
                    }
                    p += kDataAt + static_cast<std::int64_t>(length);
                }
                pos = end;
            }
        };
        walk();
        // Records a partly filled batch however the walk ended, including early returns.
        flush();
    } catch (...) {
        // The reader computes whatever was not recorded.
    }
}

}  // namespace vertek::archive
