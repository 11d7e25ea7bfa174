#pragma once
// Helpers for the archive tests: files on disk, and archives built byte by byte independently
// of the writer, so hostile or damaged archives can be made at will.

#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "archive/ArchiveRecords.h"
#include "archive/BlockChecksum.h"
#include "archive/ByteCoding.h"
#include "platform/FileLayer.h"
#include "support/Files.h"
#include "support/ScopedEnv.h"

namespace vertek::test {

// Points the system temporary folder at a private directory for the life of the object, so a
// test can see its own temporary files while other test processes run beside it.
class PrivateTempFolder {
public:
    explicit PrivateTempFolder(const std::filesystem::path& dir)
        : made_(std::filesystem::create_directories(dir)), env_(dir.string()) {}

private:
    bool made_;
    ScopedTempFolder env_;
};

// Whether a solid archive's inner archive loses its name as soon as it is open: where the system
// removes an open file's name at once, as POSIX systems do and Windows does where deletion
// follows POSIX rules (NTFS on recent versions). Elsewhere (older Windows, wine) a removed open
// file stays listed until its last handle closes, so the inner archive stays named in the
// temporary folder until Close, which removes it. Asked of the temporary folder on first use.
inline bool InnerArchiveUnnamedWhileOpen() {
#ifdef _WIN32
    static const bool atOnce = [] {
        namespace fs = std::filesystem;
        const fs::path probe = fs::temp_directory_path() / "~vertek-open-removal";
        auto& layer = platform::fileLayer();
        std::error_code ec;
        layer.remove(probe, ec);
        auto file = layer.open(probe, platform::OpenMode::CreateExclusive, ec);
        if (!file) return false;
        layer.remove(probe, ec);
        const bool gone = !ec && !layer.status(probe);
        file->close(ec);
        layer.remove(probe, ec);
        return gone;
    }();
    return atOnce;
#else
    return true;
#endif
}

// A path as UTF-8 text with '/' separators on every system, as the tests name files.
inline std::string genericUtf8(const std::filesystem::path& p) {
    const std::u8string text = p.generic_u8string();
    return std::string(text.begin(), text.end());
}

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

// Table-like content: repeated records with a few varying fields, compressible as tables are.
inline std::string tableLike(std::size_t n, unsigned seed) {
    std::string s;
    s.reserve(n);
    unsigned x = seed;
    while (s.size() < n) {
        x = x * 1103515245u + 12345u;
        s += "REC" + std::to_string(x % 100000) + "\tMaiz molido\t" + std::to_string(x % 977) +
             "\t0.85\n";
    }
    s.resize(n);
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

// The message of the exception `f` raises; empty when it raises none.
inline std::string errorText(const std::function<void()>& f) {
    try {
        f();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "";
}

// A file's last-write time in whole seconds, and setting it.
inline std::time_t mtimeOf(const std::filesystem::path& p) {
    const auto sys = std::chrono::file_clock::to_sys(std::filesystem::last_write_time(p));
    return std::chrono::system_clock::to_time_t(
        std::chrono::time_point_cast<std::chrono::system_clock::duration>(sys));
}

inline void setMtime(const std::filesystem::path& p, std::time_t t) {
    std::filesystem::last_write_time(
        p, std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(t)));
}

namespace zeros_detail {
using namespace vertek::archive;
namespace fs = std::filesystem;
// Writes a solid container whose inner archive holds `zeros` zero bytes as "CEROS.db" followed
// by DB.def. The inner archive is produced a block at a time and compressed into the outer
// blocks as they fill, so it is never held whole, in memory or on disk.
inline void writeZerosContainer(const std::filesystem::path& file, std::int64_t zeros,
                                const std::string& def) {
    constexpr std::int32_t kBlock = 1000000;
    const std::int64_t innerBlocks = (zeros + kBlock - 1) / kBlock;
    const std::string zerosName = "CEROS.db", defName = "DB.def";
    const std::int64_t innerSize =
        static_cast<std::int64_t>(kHeaderSize + kEntryHeaderSize + zerosName.size()) +
        innerBlocks * static_cast<std::int64_t>(kBlockHeaderSize) + zeros +
        static_cast<std::int64_t>(kEntryHeaderSize + defName.size() + kBlockHeaderSize +
                                  def.size());

    auto innerEntry = [](const std::string& name, std::int64_t at, std::int64_t size,
                         std::int64_t stored) {
        TFileEntry e;
        e.Name = name;
        e.Date = 45000.5;
        e.Attr = faArchive;
        e.Segment = 1;
        e.Offset = static_cast<std::int32_t>(at);
        e.Flags = ffFile | ffLastPart;
        e.Size = e.PartSize = static_cast<std::int32_t>(size);
        e.CompressedSize = e.PartCompressedSize = static_cast<std::int32_t>(stored);
        return encodeEntry(e);
    };
    TArchiveHeader inner;
    inner.Signature = kSignature;
    inner.Version = 1;
    inner.BlockSize = kBlock;
    inner.Segment = 1;
    inner.ArchiveFlags = afLastSegment;
    inner.EndOfData = static_cast<std::int32_t>(innerSize);
    inner.ArchiveInfo.FileCount = 2;
    inner.SegmentInfo = inner.ArchiveInfo;

    std::ofstream out(file, std::ios::binary);
    const std::string outerName = "~Archiv-1.tmp";
    const std::size_t outerDataAt = kHeaderSize + kEntryHeaderSize + outerName.size();
    out << std::string(outerDataAt, '\0');  // the headers, written at the end
    std::int64_t stored = 0;
    std::string pending;
    auto flush = [&](bool all) {
        while (pending.size() >= static_cast<std::size_t>(kBlock) || (all && !pending.empty())) {
            const std::size_t n = std::min(pending.size(), static_cast<std::size_t>(kBlock));
            uLongf zn = compressBound(n);
            std::string z(zn, '\0');
            compress2(reinterpret_cast<Bytef*>(z.data()), &zn, ubytes(pending), n, 1);
            z.resize(zn);
            std::string head;
            coding::putI32(head, static_cast<std::int32_t>(z.size()));
            coding::putU32(head, blockChecksum(z.data(), z.size()));
            out << head << z;
            stored += static_cast<std::int64_t>(head.size() + z.size());
            pending.erase(0, n);
        }
    };
    pending = encodeHeader(inner) +
              innerEntry(zerosName, kHeaderSize, zeros,
                         innerBlocks * static_cast<std::int64_t>(kBlockHeaderSize) + zeros);
    const std::string zeroBlock(kBlock, '\0');
    const std::uint32_t fullCheck = blockChecksum(zeroBlock.data(), zeroBlock.size());
    for (std::int64_t left = zeros; left > 0; left -= kBlock) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(left, kBlock));
        coding::putI32(pending, -static_cast<std::int32_t>(n));
        coding::putU32(pending,
                       n == zeroBlock.size() ? fullCheck : blockChecksum(zeroBlock.data(), n));
        pending.append(n, '\0');
        flush(false);
    }
    pending += innerEntry(defName,
                          innerSize - static_cast<std::int64_t>(kEntryHeaderSize + defName.size() +
                                                                kBlockHeaderSize + def.size()),
                          static_cast<std::int64_t>(def.size()),
                          static_cast<std::int64_t>(kBlockHeaderSize + def.size()));
    coding::putI32(pending, -static_cast<std::int32_t>(def.size()));
    coding::putU32(pending, blockChecksum(def.data(), def.size()));
    pending += def;
    flush(true);

    TArchiveHeader outer;
    outer.Signature = kSignature;
    outer.Version = 1;
    outer.BlockSize = kBlock;
    outer.Segment = 1;
    outer.ArchiveFlags = afLastSegment | afSolid | afCompressed;
    outer.EndOfData = static_cast<std::int32_t>(static_cast<std::int64_t>(outerDataAt) + stored);
    outer.ArchiveInfo = {1, static_cast<double>(innerSize), static_cast<double>(stored)};
    outer.SegmentInfo = outer.ArchiveInfo;
    out.seekp(0);
    out << encodeHeader(outer) << innerEntry(outerName, kHeaderSize, innerSize, stored);
}
}  // namespace zeros_detail
using zeros_detail::writeZerosContainer;

}  // namespace vertek::test
