/*
 * Builds a whole index file in memory from the records of a data file. buildIndexFile takes the
 * first key and record count of each data block, and buildIndexTree stacks parent levels over
 * these leaf entries until one level fits in a single block, the root. Blocks are then numbered
 * from the root down and each is written with its links, its last-entry offset and its entries.
 * indexBlockSizeCode picks the smallest block size that holds three entries, and the header is
 * prepended last.
 */
#include "paradox/IndexTree.h"

#include <algorithm>
#include <cstring>

#include "paradox/ByteCoding.h"
#include "paradox/DataBlocks.h"
#include "paradox/Format.h"
#include "paradox/Paradox.h"

namespace vertek::paradox {

namespace c = coding;

namespace {

// Per-entry counts above this are capped when written.
constexpr std::uint32_t kMaxCount = 32767;  // counts are stored as Shorts

// Usable entries per block: the engine leaves the last slot of a bulk-built block free.
std::size_t entriesPerBlock(int blockSize, int entrySize) {
    // If a block has room for 10 entries, 9 are used; blocks with room for 3 or fewer use every
    // slot.
    const std::size_t slots =
        static_cast<std::size_t>((blockSize - format::kBlockHeaderSize) / entrySize);
    return slots > 3 ? slots - 1 : slots;
}

struct Level {
    std::string keys;
    std::vector<std::uint32_t> counts;
    std::vector<std::uint32_t>
        children;  // leaf level: child block numbers; above: block index in the level below
};

}  // namespace

// Codes are tried in ascending order, so the smallest block size holding at least three entries
// wins; the error is raised when even code 32 holds fewer.
std::uint8_t indexBlockSizeCode(int entrySize) {
    for (std::uint8_t code : {2, 4, 8, 16, 32})
        if ((format::blockSizeOf(code) - format::kBlockHeaderSize) / entrySize >= 3) return code;
    throw EngineError("An index key is too long.");
}

IndexTree buildIndexTree(const std::string& keys, int keySize,
                         const std::vector<std::uint32_t>& counts, int blockSize) {
    IndexTree tree;
    // No data blocks gives an empty tree: no blocks, no levels and no entries.
    if (counts.empty()) return tree;
    const int entrySize = keySize + format::kIndexEntryTailSize;
    const std::size_t per = entriesPerBlock(blockSize, entrySize);
    const auto ks = static_cast<std::size_t>(keySize);

    // Leaf entry i points to data block i + 1.
    std::vector<Level> levels(1);  // levels[0] = leaves
    levels[0].keys = keys;
    levels[0].counts = counts;
    levels[0].children.resize(counts.size());
    for (std::size_t i = 0; i < counts.size(); ++i)
        levels[0].children[i] = static_cast<std::uint32_t>(i + 1);
    // Each parent entry takes the first key and the summed count of a group of up to `per`
    // entries; with per 9, 20 leaf entries form groups of 9, 9 and 2, giving a parent level of 3
    // entries that fits one block.
    while (levels.back().counts.size() > per) {
        const Level& below = levels.back();
        Level up;
        const std::size_t n = below.counts.size();
        for (std::size_t first = 0, g = 0; first < n; first += per, ++g) {
            const std::size_t last = std::min(n, first + per);
            up.keys.append(below.keys, first * ks, ks);
            std::uint64_t sum = 0;
            for (std::size_t i = first; i < last; ++i) sum += below.counts[i];
            up.counts.push_back(
                static_cast<std::uint32_t>(std::min<std::uint64_t>(sum, UINT32_MAX)));
            up.children.push_back(static_cast<std::uint32_t>(g));
        }
        levels.push_back(std::move(up));
    }

    // Number the blocks from the root down: root = 1, then each lower level in order.
    const std::size_t levelCount = levels.size();
    std::vector<std::size_t> firstBlockOf(levelCount);
    std::size_t next = 1;
    // Numbers are given from the top level down; with level sizes 20 and 3 and per 9, the root
    // takes block 1 and the leaves take blocks 2 to 4, for 4 blocks in all.
    for (std::size_t l = levelCount; l-- > 0;) {
        firstBlockOf[l] = next;
        next += (levels[l].counts.size() + per - 1) / per;
    }
    const std::size_t totalBlocks = next - 1;
    // Block numbers are written as 16-bit values.
    if (totalBlocks > 0xFFFF) throw EngineError("The index is too large.");

    const auto bs = static_cast<std::size_t>(blockSize);
    tree.blocks.assign(totalBlocks * bs, '\0');
    auto* d = reinterpret_cast<unsigned char*>(tree.blocks.data());
    for (std::size_t l = levelCount; l-- > 0;) {
        const Level& level = levels[l];
        const std::size_t n = level.counts.size();
        for (std::size_t first = 0, g = 0; first < n; first += per, ++g) {
            const std::size_t number = firstBlockOf[l] + g;
            const std::size_t count = std::min(per, n - first);
            unsigned char* b = d + (number - 1) * bs;
            // Each block links to the next and previous numbers across all levels; the last
            // block's next is 0, and block 1's previous is 0.
            c::putU16(b, static_cast<std::uint16_t>(number < totalBlocks ? number + 1 : 0));
            c::putU16(b + 2, static_cast<std::uint16_t>(number - 1));
            // Stores the offset of the last entry; for example 3 entries give 2 * entrySize.
            c::putU16(b + 4, static_cast<std::uint16_t>((count - 1) *
                                                        static_cast<std::size_t>(entrySize)));
            for (std::size_t i = 0; i < count; ++i) {
                unsigned char* e =
                    b + format::kBlockHeaderSize + i * static_cast<std::size_t>(entrySize);
                std::memcpy(e, level.keys.data() + (first + i) * ks, ks);
                // A parent entry's child is the first block of the level below plus the group
                // index; in the 20-entry example, root entry 2 points to 2 + 2 = block 4.
                const std::uint32_t child =
                    l == 0 ? level.children[first + i]
                           : static_cast<std::uint32_t>(firstBlockOf[l - 1] +
                                                        level.children[first + i]);
                c::putFlippedInt(e + ks, child, 2);
                c::putFlippedInt(e + ks + 2, std::min(level.counts[first + i], kMaxCount), 2);
                c::putFlippedInt(e + ks + 4, 0, 2);
            }
        }
        // Entries are counted over all levels, so the example gives 20 + 3 = 23.
        tree.entries += static_cast<std::uint32_t>(n);
    }
    tree.blockCount = static_cast<std::uint16_t>(totalBlocks);
    tree.levels = static_cast<std::uint8_t>(levelCount);
    return tree;
}

// `records` must hold `count` records back to back, each starting with its key; `blockSize` is the
// data file's block size and is used only to group the records.
std::string buildIndexFile(IndexHeader h, const char* records, std::size_t count, int recordSize,
                           int keySize, int blockSize) {
    // Level 1 of the tree: the first key and the record count of every block.
    const std::size_t per = recordsPerBlock(blockSize, recordSize);
    const std::size_t blocks = blocksFor(count, blockSize, recordSize);
    const auto ks = static_cast<std::size_t>(keySize);
    std::string keys;
    keys.reserve(blocks * ks);
    std::vector<std::uint32_t> counts;
    counts.reserve(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        keys.append(records + b * per * static_cast<std::size_t>(recordSize), ks);
        // The last block keeps the rest; 20 records at 9 per block give 9, 9 and 2.
        counts.push_back(static_cast<std::uint32_t>(std::min(per, count - b * per)));
    }
    h.recordSize = static_cast<std::uint16_t>(keySize + format::kIndexEntryTailSize);
    // The index block size is chosen from the entry size, replacing whatever h.blockSizeCode held.
    h.blockSizeCode = indexBlockSizeCode(h.recordSize);
    const IndexTree tree = buildIndexTree(keys, keySize, counts, h.blockSize());
    h.numRecords = tree.entries;
    h.blocks = BlockCounts::chain(tree.blockCount);
    h.indexRoot = 1;
    h.indexLevels = tree.levels;
    // The header comes first and the tree's blocks follow, numbered from 1.
    return buildIndexHeader(h) + tree.blocks;
}

}  // namespace vertek::paradox
