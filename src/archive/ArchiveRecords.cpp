/*
 * Writes and reads the archive header, the entry header and the block header field by field with
 * the coding helpers, in the layout of ArchiveFormat.h. The encoders return complete records,
 * including the length-prefixed comment or name. The decoders take only the fixed part, so the
 * caller reads the variable-length string itself. decodeBlockHeader also checks the stored length
 * before any block bytes are read.
 */
#include "archive/ArchiveRecords.h"

#include <climits>

#include "archive/ByteCoding.h"

namespace vertek::archive {

using namespace coding;

namespace {

// Writes 24 bytes: a 4-byte count and two 10-byte extended values, matching kInfoSize 4 and
// kInfoCompressedSize 14.
void putInfo(std::string& out, const TArchiveInfo& info) {
    putI32(out, info.FileCount);
    putExtended(out, info.Size);
    putExtended(out, info.CompressedSize);
}

TArchiveInfo getInfo(const unsigned char* p) {
    TArchiveInfo info;
    info.FileCount = getI32(p + kInfoFileCount);
    info.Size = decodeExtended(p + kInfoSize);
    info.CompressedSize = decodeExtended(p + kInfoCompressedSize);
    return info;
}

}  // namespace

std::string encodeHeader(const TArchiveHeader& h) {
    std::string out;
    out.reserve(h.diskSize());
    putI32(out, h.Signature);
    putI32(out, h.Version);
    putI32(out, h.ArchiveID);
    putI32(out, h.BlockSize);
    putI32(out, h.EndOfData);
    // Segment is 16 bits in memory but written as a 32-bit field, which keeps the fixed part at
    // 269 bytes.
    putI32(out, h.Segment);
    putU8(out, h.ArchiveFlags);
    putInfo(out, h.ArchiveInfo);
    putInfo(out, h.SegmentInfo);
    out.append(reinterpret_cast<const char*>(h.UserData.data()), h.UserData.size());
    out.append(reinterpret_cast<const char*>(h.Reserved.data()), h.Reserved.size());
    // The length prefix comes before the comment bytes. decodeHeaderFixed stops before this
    // prefix.
    putI32(out, static_cast<std::int32_t>(h.Comment.size()));
    out += h.Comment;
    return out;
}

void decodeHeaderFixed(const unsigned char* p, TArchiveHeader& h) {
    h.Signature = getI32(p + kOffSignature);
    h.Version = getI32(p + kOffVersion);
    h.ArchiveID = getI32(p + kOffArchiveID);
    h.BlockSize = getI32(p + kOffBlockSize);
    h.EndOfData = getI32(p + kOffEndOfData);
    // Only the low 16 bits of the 32-bit on-disk Segment are kept.
    h.Segment = static_cast<std::uint16_t>(getU32(p + kOffSegment));
    h.ArchiveFlags = p[kOffArchiveFlags];
    h.ArchiveInfo = getInfo(p + kOffArchiveInfo);
    h.SegmentInfo = getInfo(p + kOffSegmentInfo);
    std::copy(p + kOffUserData, p + kOffUserData + kUserDataSize, h.UserData.begin());
    std::copy(p + kOffReserved, p + kOffReserved + kReservedSize, h.Reserved.begin());
}

std::string encodeEntry(const TFileEntry& e) {
    std::string out;
    out.reserve(e.diskSize());
    putI32(out, static_cast<std::int32_t>(e.Name.size()));
    out += e.Name;
    putExtended(out, e.Date);
    putI32(out, e.Attr);
    // Unlike the header's Segment, the entry's Segment takes 2 bytes on disk: kTailSegment 14 is
    // followed by kTailOffset 16.
    putU16(out, e.Segment);
    putI32(out, e.Offset);
    putI32(out, e.FileOffset);
    putU8(out, e.Flags);
    putI32(out, e.Size);
    putI32(out, e.CompressedSize);
    putI32(out, e.PartSize);
    putI32(out, e.PartCompressedSize);
    return out;
}

void decodeEntryTail(const unsigned char* p, TFileEntry& e) {
    e.Date = decodeExtended(p + kTailDate);
    e.Attr = getI32(p + kTailAttr);
    e.Segment = getU16(p + kTailSegment);
    e.Offset = getI32(p + kTailOffset);
    e.FileOffset = getI32(p + kTailFileOffset);
    e.Flags = p[kTailFlags];
    e.Size = getI32(p + kTailSize);
    e.CompressedSize = getI32(p + kTailCompressedSize);
    e.PartSize = getI32(p + kTailPartSize);
    e.PartCompressedSize = getI32(p + kTailPartCompressedSize);
}

void encodeBlockHeader(unsigned char* out, std::int32_t stored, std::uint32_t check) {
    putI32(out + kBlockStoredLength, stored);
    putU32(out + kBlockCheck, check);
}

std::optional<BlockHeader> decodeBlockHeader(const unsigned char* p, std::size_t capacity,
                                             std::int64_t left) {
    BlockHeader h;
    h.stored = getI32(p + kBlockStoredLength);
    h.check = getU32(p + kBlockCheck);
    // A length of 0 is rejected. INT32_MIN is rejected because negating it overflows int32.
    if (h.stored == 0 || h.stored == INT32_MIN) return std::nullopt;
    h.length = static_cast<std::size_t>(h.stored < 0 ? -h.stored : h.stored);
    // left counts from the block header, so the 8 header bytes are included: with left 108, a
    // length of 100 passes and 101 fails.
    if (h.length > capacity || static_cast<std::int64_t>(kBlockHeaderSize + h.length) > left)
        return std::nullopt;
    return h;
}

}  // namespace vertek::archive
