/*
 * Reads and writes the block chains of data files, where block n (1-based) starts at headerSize +
 * (n-1)*blockSize. readChainRecords follows the next links from a first block and checks each
 * block against the file size and a set of blocks already seen. It copies the used records in
 * chain order. writeDataBlocks packs records into full, consecutively numbered blocks appended to
 * a buffer, and links each block to its neighbours.
 */
#include "paradox/DataBlocks.h"

#include <cstring>

#include "paradox/ByteCoding.h"
#include "paradox/Format.h"
#include "paradox/Paradox.h"

namespace vertek::paradox {

namespace c = coding;

std::size_t readChainRecords(const unsigned char* file, std::size_t fileSize,
                             std::size_t headerSize, int blockSize, std::uint16_t firstBlock,
                             int recordSize, std::string& records, const std::string& what) {
    // Block number 0 ends a chain, so a zero first block is an empty chain: nothing is appended
    // and 0 is returned.
    if (firstBlock == 0) return 0;
    const auto bs = static_cast<std::size_t>(blockSize);
    constexpr auto kHead = static_cast<std::size_t>(format::kBlockHeaderSize);
    // The engine may leave the last block short in the file (its unused tail not written):
    // a block counts as present when its header is, and its records are checked below.
    const std::size_t available =
        fileSize > headerSize + kHead ? (fileSize - headerSize - kHead) / bs + 1 : 0;
    // seen is indexed by block number 1..available. Example: headerSize 2048, blockSize 2048,
    // fileSize 4106 gives available = (4106-2048-6)/2048+1 = 2, so block 2 counts although only 10
    // of its bytes exist.
    std::vector<bool> seen(available + 1, false);
    const std::size_t perBlock = recordsPerBlock(blockSize, recordSize);
    std::size_t walked = 0;
    for (std::uint16_t block = firstBlock; block != 0;) {
        if (block > available)
            throw EngineError("The file " + what + " is damaged (block " + std::to_string(block) +
                              " is missing).");
        // A block met twice means the links loop; without this check a cycle would walk forever
        // and append the same records again.
        if (seen[block])
            throw EngineError("The file " + what + " is damaged (its block chain loops).");
        seen[block] = true;
        const std::size_t start = headerSize + (block - 1) * bs;
        const unsigned char* b = file + start;
        const std::uint16_t next = c::getU16(b);
        // The last offset is the byte offset of the block's last record; a negative value marks a
        // block with no records, which is walked and counted but adds nothing.
        const std::int16_t lastOffset = c::getS16(b + 4);
        if (lastOffset >= 0) {
            if (lastOffset % recordSize != 0)
                throw EngineError("The file " + what +
                                  " is damaged (a block has a bad record count).");
            // Example: recordSize 20 and lastOffset 40 mean records at offsets 0, 20 and 40, so
            // count is 3.
            const std::size_t count = static_cast<std::size_t>(lastOffset / recordSize) + 1;
            if (count > perBlock)
                throw EngineError("The file " + what +
                                  " is damaged (a block has a bad record count).");
            // Only the used records must lie inside the file; the unused tail of a short last
            // block may be missing.
            if (start + kHead + count * static_cast<std::size_t>(recordSize) > fileSize)
                throw EngineError("The file " + what + " is damaged (block " +
                                  std::to_string(block) + " is cut short).");
            records.append(reinterpret_cast<const char*>(b + kHead),
                           count * static_cast<std::size_t>(recordSize));
        }
        ++walked;
        block = next;
    }
    return walked;
}

// With count 0, blocks is 0 and nothing is appended. Example: 100 records per block and count 250
// give 3 blocks, the last holding n = 50 with last offset 49*recordSize.
void writeDataBlocks(std::string& out, const unsigned char* records, std::size_t count,
                     int recordSize, int blockSize) {
    const std::size_t per = recordsPerBlock(blockSize, recordSize);
    const std::size_t blocks = (count + per - 1) / per;
    const std::size_t start = out.size();
    // Resizing with zero bytes is what leaves the unused tail of each block zero.
    out.resize(start + blocks * static_cast<std::size_t>(blockSize), '\0');
    auto* d = reinterpret_cast<unsigned char*>(out.data() + start);
    const auto rs = static_cast<std::size_t>(recordSize);
    for (std::size_t i = 0; i < blocks; ++i) {
        unsigned char* b = d + i * static_cast<std::size_t>(blockSize);
        const std::size_t first = i * per;
        const std::size_t n = std::min(per, count - first);
        // Header links are 1-based block numbers: next is i+2, or 0 on the last block; previous is
        // i, so 0 on the first.
        c::putU16(b, static_cast<std::uint16_t>(i + 1 < blocks ? i + 2 : 0));
        c::putU16(b + 2, static_cast<std::uint16_t>(i));
        c::putU16(b + 4, static_cast<std::uint16_t>((n - 1) * rs));
        std::memcpy(b + format::kBlockHeaderSize, records + first * rs, n * rs);
    }
}

}  // namespace vertek::paradox
