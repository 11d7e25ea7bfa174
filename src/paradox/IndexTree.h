#pragma once
// The B-tree of a .PX primary index and of a .Ynn/.YGn secondary-index tree.
//
// Level 1 holds one entry per block of the indexed file (.DB for a .PX, .X for a .Y): the
// first key of that block, its block number and its record count. Each upper level holds one
// entry per block of the level below, with the sum of the counts. An entry is the key bytes
// followed by three flipped Shorts: child block, count, 0. Blocks are filled like the
// engine's bulk builds (one slot left free); the root is block 1, then the levels below it in
// order, all chained 1 -> 2 -> ... in that order.

#include <cstdint>
#include <string>
#include <vector>

#include "paradox/Header.h"

namespace vertek::paradox {

struct IndexTree {
    std::string blocks;  // all blocks, block 1 first
    std::uint16_t blockCount = 0;
    std::uint8_t levels = 0;    // 0 for an empty tree
    std::uint32_t entries = 0;  // entries of all levels
};

// The block size code for a tree whose entries are entrySize bytes: 2 KiB unless a block would
// hold fewer than three entries.
std::uint8_t indexBlockSizeCode(int entrySize);

// Builds the tree over `counts.size()` child blocks; keys holds the first key of each child
// (keySize bytes each), counts the number of records in each. Children are numbered 1..n.
IndexTree buildIndexTree(const std::string& keys, int keySize,
                         const std::vector<std::uint32_t>& counts, int blockSize);

// A whole .PX or .Ynn/.YGn file: header `h` and the tree over the blocks of the file it
// indexes, which holds `count` records of `recordSize` bytes (`records`, in file order, each
// starting with its keySize-byte key) in full blocks of `blockSize` bytes. The entry size,
// block size code, entry and block counts, root and levels of `h` are set here; the caller
// fills the rest (file type, session slot, stamps, auto-increment, key fields, name).
std::string buildIndexFile(IndexHeader h, const char* records, std::size_t count, int recordSize,
                           int keySize, int blockSize);

}  // namespace vertek::paradox
