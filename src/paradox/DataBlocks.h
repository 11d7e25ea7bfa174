#pragma once
// Data blocks of .DB and .X files: a doubly linked chain of fixed-size blocks, each a 6-byte
// header (next, previous, offset of the last record) followed by contiguous records.

#include <cstdint>
#include <string>
#include <vector>

#include "paradox/Format.h"

namespace vertek::paradox {

// Reads the records of the chain that starts at firstBlock, in chain order, appending them to
// `records`. Every block number, link and record count is checked against the file; a broken
// or cyclic chain raises EngineError naming `what`. Returns the number of blocks walked.
std::size_t readChainRecords(const unsigned char* file, std::size_t fileSize,
                             std::size_t headerSize, int blockSize, std::uint16_t firstBlock,
                             int recordSize, std::string& records, const std::string& what);

// Records per block for a record size.
inline std::size_t recordsPerBlock(int blockSize, int recordSize) {
    return static_cast<std::size_t>((blockSize - format::kBlockHeaderSize) / recordSize);
}

// Number of blocks needed to hold `count` records packed full.
inline std::size_t blocksFor(std::size_t count, int blockSize, int recordSize) {
    const std::size_t per = recordsPerBlock(blockSize, recordSize);
    return (count + per - 1) / per;
}

// Appends `count` records (recordSize bytes each, in order) to out as full blocks numbered
// 1..B and chained in that order; the unused rest of each block is zero.
void writeDataBlocks(std::string& out, const unsigned char* records, std::size_t count,
                     int recordSize, int blockSize);

}  // namespace vertek::paradox
