#pragma once
// Helpers for the archive tests: files on disk, and archives built byte by byte independently
// of the writer, so hostile or damaged archives can be made at will.

#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "archive/ArchiveRecords.h"
#include "archive/BlockChecksum.h"
#include "archive/ByteCoding.h"
#include "support/Files.h"

namespace vertek::test {

// Points the system temporary folder at a private directory for the life of the object, so a
// test can see its own temporary files while other test processes run beside it.
class PrivateTempFolder {
public:
    explicit PrivateTempFolder(const std::filesystem::path& dir) {
        std::filesystem::create_directories(dir);
        if (const char* old = std::getenv("TMPDIR")) saved_ = old, hadOld_ = true;
        ::setenv("TMPDIR", dir.c_str(), 1);
    }
    ~PrivateTempFolder() {
        if (hadOld_)
            ::setenv("TMPDIR", saved_.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
    }

private:
    std::string saved_;
    bool hadOld_ = false;
};

// The temporary inner archives in the temporary folder.
inline std::vector<std::filesystem::path> tempArchives() {
    std::vector<std::filesystem::path> out;
    for (const auto& e :
         std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        if (e.path().filename().string().rfind("~Archiv-", 0) == 0) out.push_back(e.path());
    return out;
}

// Incompressible bytes from a small linear congruential generator, the same for a given seed.
inline std::string pattern(std::size_t n, unsigned seed = 1) {
    std::string s(n, '\0');
    unsigned x = seed;
    for (auto& c : s) {
        x = x * 1103515245u + 12345u;
        c = static_cast<char>(x >> 24);
    }
    return s;
}

inline const unsigned char* ubytes(const std::string& s) {
    return reinterpret_cast<const unsigned char*>(s.data());
}

struct RawEntry {
    std::string name;  // Windows-1252 bytes
    std::string content;
    std::uint8_t flags = archive::ffFile | archive::ffLastPart;
    bool compress = false;
};

// A single-file archive (flags 0x10, plus afCompressed when any entry compresses), blocks of
// blockSize bytes, each block raw unless the entry compresses.
inline std::string rawArchive(const std::vector<RawEntry>& entries, std::int32_t blockSize = 1024,
                              std::uint8_t flags = archive::afLastSegment) {
    using namespace archive;
    TArchiveHeader h;
    h.Signature = kSignature;
    h.Version = 1;
    h.ArchiveID = 1234;
    h.BlockSize = blockSize;
    h.Segment = 1;
    h.ArchiveFlags = flags;
    std::string body;
    const std::int64_t start = static_cast<std::int64_t>(kHeaderSize);
    for (const auto& re : entries) {
        TFileEntry e;
        e.Name = re.name;
        e.Date = 45000.5;
        e.Attr = faArchive;
        e.Segment = 1;
        e.Offset = static_cast<std::int32_t>(start + static_cast<std::int64_t>(body.size()));
        e.Flags = re.flags;
        e.Size = e.PartSize = static_cast<std::int32_t>(re.content.size());
        std::string blocks;
        for (std::size_t off = 0; off < re.content.size();
             off += static_cast<std::size_t>(blockSize)) {
            std::string chunk = re.content.substr(off, static_cast<std::size_t>(blockSize));
            std::int32_t stored = -static_cast<std::int32_t>(chunk.size());
            if (re.compress) {
                uLongf n = compressBound(chunk.size());
                std::string z(n, '\0');
                compress2(reinterpret_cast<Bytef*>(z.data()), &n, ubytes(chunk), chunk.size(), 6);
                z.resize(n);
                chunk = z;
                stored = static_cast<std::int32_t>(chunk.size());
            }
            coding::putI32(blocks, stored);
            coding::putU32(blocks, blockChecksum(chunk.data(), chunk.size()));
            blocks += chunk;
        }
        e.CompressedSize = e.PartCompressedSize = static_cast<std::int32_t>(blocks.size());
        body += encodeEntry(e) + blocks;
        h.ArchiveInfo.FileCount++;
        h.ArchiveInfo.Size += e.Size;
        h.ArchiveInfo.CompressedSize += e.CompressedSize;
    }
    h.SegmentInfo = h.ArchiveInfo;
    h.EndOfData = static_cast<std::int32_t>(start + static_cast<std::int64_t>(body.size()));
    return encodeHeader(h) + body;
}

// One parsed block of an entry.
struct ParsedBlock {
    std::int32_t stored = 0;
    std::uint32_t check = 0;
    std::string data;
};

struct ParsedEntry {
    archive::TFileEntry entry;
    std::vector<ParsedBlock> blocks;
};

struct ParsedArchive {
    archive::TArchiveHeader header;
    std::vector<ParsedEntry> entries;
};

// An independent reading of an archive's bytes (no checks beyond what the layout needs).
inline ParsedArchive parseArchive(const std::string& bytes) {
    using namespace archive;
    ParsedArchive a;
    decodeHeaderFixed(ubytes(bytes), a.header);
    const auto clen = static_cast<std::size_t>(coding::getI32(ubytes(bytes) + kHeaderFixedSize));
    a.header.Comment = bytes.substr(kHeaderSize, clen);
    std::size_t pos = a.header.diskSize();
    while (pos < static_cast<std::size_t>(a.header.EndOfData)) {
        ParsedEntry pe;
        const auto n = static_cast<std::size_t>(coding::getI32(ubytes(bytes) + pos));
        pe.entry.Name = bytes.substr(pos + 4, n);
        decodeEntryTail(ubytes(bytes) + pos + 4 + n, pe.entry);
        pos += kEntryHeaderSize + n;
        const std::size_t end = pos + static_cast<std::size_t>(pe.entry.PartCompressedSize);
        while (pos < end) {
            ParsedBlock b;
            b.stored = coding::getI32(ubytes(bytes) + pos);
            b.check = coding::getU32(ubytes(bytes) + pos + 4);
            const std::size_t len = static_cast<std::size_t>(b.stored < 0 ? -b.stored : b.stored);
            b.data = bytes.substr(pos + 8, len);
            pos += 8 + len;
            pe.blocks.push_back(b);
        }
        a.entries.push_back(pe);
    }
    return a;
}

// The uncompressed content of a parsed entry.
inline std::string entryContent(const ParsedEntry& e, std::size_t blockSize) {
    std::string out;
    for (const auto& b : e.blocks) {
        if (b.stored < 0) {
            out += b.data;
        } else {
            std::string buf(blockSize, '\0');
            uLongf n = blockSize;
            uncompress(reinterpret_cast<Bytef*>(buf.data()), &n, ubytes(b.data), b.data.size());
            out += buf.substr(0, n);
        }
    }
    return out;
}

}  // namespace vertek::test
