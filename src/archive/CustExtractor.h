#pragma once
// TCustomExtractor: the reading side. Opens existing archives (unpacking a solid archive's
// inner archive into the temporary folder at opening), enumerates entries and extracts every
// entry below ExtractPath. ExtractReadOnly extracts chosen entries without writing anything
// but them: it opens the file read-only and reads a solid archive's inner archive as a stream.
//
// Extraction never writes outside ExtractPath: entries whose names are absolute, carry a drive
// or network prefix, or contain a ".." component are refused as damaged entries through the
// error policy. Every length and offset read from the file is checked against the file and
// the block capacity before it is used.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "archive/ArchiverRoot.h"
#include "archive/InnerChecksums.h"

namespace vertek::archive {

enum class TRestoreAction {
    raOverwrite,
    raSkip,
    raUpdate,
    raAsk,
    raExistingOnly,
    raUpdateExisting
};

class TCustomExtractor : public TArchiverRoot {
public:
    TCustomExtractor() = default;
    ~TCustomExtractor() override;
    std::string ClassName() const override { return "TCustomExtractor"; }

    // Host directory (UTF-8) that receives the extracted files.
    std::string ExtractPath;
    TRestoreAction RestoreAction = TRestoreAction::raAsk;

    // Which entries a read-only extraction writes: true for an entry to extract. The entry's
    // Name is the stored one (Windows-1252 bytes, backslash separators, "dir\." for a
    // folder).
    using TEntryFilter = std::function<bool(const TFileEntry& entry)>;

    // Extracts every entry below ExtractPath, in stored order. Nothing while busy.
    void ExtractAll();
    // Opens FileName read-only (as with OpenReadOnly), extracts below ExtractPath the entries
    // `want` accepts (every entry when `want` is empty) and closes the archive again; an
    // archive that was open is closed first. Nothing while busy. The rules of ExtractAll
    // apply: safe names only, OnExtractFile and OnExtractFileByIndex, RestoreAction, the
    // error policy, progress, checksums. The archive's file is never written, and a solid
    // archive is not unpacked into the temporary folder: its one entry is uncompressed block
    // by block and the inner archive's entries are read from that stream; entries not wanted
    // are uncompressed and passed over, so nothing but the wanted files is written. `want` is
    // asked once per entry, in stored order.
    // OnCheckSpace is asked before anything is written; see there.
    void ExtractReadOnly(const TEntryFilter& want = {});
    // Reports every entry through OnEnumeration.
    void Enumerate();

    // --- events -----------------------------------------------------------------------------
    // Asked by ExtractReadOnly before anything is written, with the bytes about to be written
    // as the entries declare them: for a plain archive once, with the total size of the
    // wanted entries; for a solid archive with every entry wanted, once, with the size of
    // the inner archive (its one entry's Size, which bounds what the extraction writes); for
    // a solid archive with a filter, before each wanted entry, with that entry's Size. The
    // handler refuses by throwing: the exception leaves ExtractReadOnly and nothing more is
    // written (files this call already wrote stay where they are).
    std::function<void(TArchiverRoot&, std::int64_t bytes)> OnCheckSpace;
    std::function<void(TArchiverRoot&, const TFileEntry& entry)> OnEnumeration;
    // destPath: the host directory the entry goes to; the handler may change it or refuse.
    std::function<void(TArchiverRoot&, const TFileEntry& entry, std::string& destPath,
                       bool& accept)>
        OnExtractFile;
    std::function<void(TArchiverRoot&, int index, std::string& destPath, bool& accept)>
        OnExtractFileByIndex;
    std::function<void(TArchiverRoot&, const TFileEntry& entry, const std::string& destPath)>
        OnFileExtracted;
    std::function<bool(TArchiverRoot&, unsigned char* dest, std::size_t& destSize,
                       const unsigned char* src, std::size_t srcSize)>
        OnUncompressBlock;
    std::function<void(TArchiverRoot&, unsigned char* dest, const unsigned char* src,
                       std::size_t& destSize, std::size_t srcSize)>
        OnDecryptBlock;

protected:
    void AfterOpen() override;
    void EnumerateAfterOpen() override;

    // Reads the entry header at pos; everything it claims must end by `end` (EndOfData).
    TFileEntry ReadEntryAt(std::int64_t pos, std::int64_t end);
    // Extracts one entry to the host path `path`. `fresh`: the file is ours and empty (the
    // temporary inner archive), so RestoreAction treats it as absent. Returns true when the
    // entry was written whole; false when it was skipped or given up through the error policy.
    bool ExtractEntry(const TFileEntry& entry, std::int64_t entryPos, const std::string& path,
                      bool fresh = false);
    void SkipEntry(const TFileEntry& entry);

    // While set, opening a solid archive leaves its outer archive open, unpacking nothing.
    bool streamSolid_ = false;

private:
    class SolidStream;

    // ExtractEntry's work with the data steps given: `copy` writes the entry's plain bytes
    // into the open file, `skip` passes over them when the entry is not written (skipped by
    // RestoreAction, or given up through the error policy).
    bool WriteEntry(const TFileEntry& entry, const std::string& path, bool fresh,
                    const std::function<void(FileStream& out)>& copy,
                    const std::function<void()>& skip);
    // The host path an entry goes to; nothing when its name is unsafe (refused through the
    // error policy) or an event refused it. `index`: the entry's place in the archive.
    std::optional<std::string> EntryTarget(const TFileEntry& entry, int index);
    // Extracts the entries of the open archive from its file; `chosen[i]` false passes over
    // entry i (no list: every entry).
    void ExtractEntries(const std::vector<bool>* chosen);
    // ExtractReadOnly of the open outer archive of a solid archive.
    void ExtractSolidStream(const TEntryFilter& want);
    // Reads the inner archive from the stream and extracts the wanted entries.
    void ExtractInnerEntries(SolidStream& stream, const TEntryFilter& want);
    TArchiveHeader ReadInnerHeader(SolidStream& stream);
    TFileEntry ReadInnerEntry(SolidStream& stream, std::int64_t pos, std::int64_t end);
    // Copies the blocks of an inner entry from the stream into `out`, checked as ReadBlocks
    // checks them.
    void CopyInnerBlocks(SolidStream& stream, const TArchiveHeader& inner, const TFileEntry& entry,
                         FileStream& out, const std::string& outPath);

    // Decides by RestoreAction whether an existing (or missing) file is written.
    bool ShouldWrite(const TFileEntry& entry, const std::string& path, bool fresh);
    // Writes the entry's plain bytes, read from its blocks at dataPos, into `out`. Every block
    // is checked (checksum, lengths, the entry's size) before its bytes are written.
    void ReadBlocks(const TFileEntry& entry, std::int64_t dataPos, FileStream& out,
                    const std::string& outPath);

    // One stored block of the entry being extracted.
    struct StoredBlock {
        std::int32_t stored = 0;  // the header's length field: > 0 compressed, < 0 kept as is
        std::uint32_t check = 0;
        std::size_t length = 0;               // stored bytes after the header
        const unsigned char* data = nullptr;  // the bytes the checksum covers
        std::size_t dataLength = 0;
    };
    // Where ReadBlocks stands: the next block header, the entry's stored bytes from there on,
    // and the plain bytes written so far.
    struct BlockCursor {
        std::int64_t pos = 0;
        std::int64_t remaining = 0;
        std::int64_t written = 0;
    };
    // A block uncompressed in advance, beside the one before it.
    struct AheadBlock {
        std::size_t index = 0;  // == the batch's count: none
        std::size_t length = 0;
        bool ok = false;
    };
    enum class ReadResult { Ok, Damaged, ReadFailed };

    [[noreturn]] void ThrowBlockDamaged(bool crypted) const;
    // Reads the block whose header lies at `at`, with `left` bytes of the entry from there on,
    // into dest.
    ReadResult ReadBlockAt(std::int64_t at, std::int64_t left, unsigned char* dest,
                           StoredBlock& block);
    // Reads (and deciphers) up to `batch` blocks from the cursor into the batch slots; a block
    // that fails after the first is left for the next batch, so it is reported in order.
    std::size_t ReadBatch(const BlockCursor& cursor, std::size_t batch, bool crypted,
                          StoredBlock* blocks);
    // The checksums of the blocks, looked up when worked out in advance, else computed.
    void ChecksumBatch(const StoredBlock* blocks, std::size_t count, std::int64_t pos, bool lookUp,
                       std::uint32_t* sums);
    // Checks, uncompresses and writes the batch in order, moving the cursor past it.
    void WriteBatch(const TFileEntry& entry, const StoredBlock* blocks, const std::uint32_t* sums,
                    std::size_t count, BlockCursor& cursor, FileStream& out,
                    const std::string& outPath);
    // The plain bytes of block i: uncompressed when stored compressed (with the next block on
    // a second thread when allowed), else as stored.
    std::pair<const unsigned char*, std::size_t> ExpandBlock(const StoredBlock* blocks,
                                                             const std::uint32_t* sums,
                                                             std::size_t i, std::size_t count,
                                                             bool sideBySide, AheadBlock& ahead);
    void UnpackSolid(const std::string& tempName, bool& filled);

    // Checksums of the inner archive's blocks worked out while it was unpacked.
    InnerChecksums innerChecksums_;
    bool innerChecksumsReady_ = false;
    // The block buffers of a read-only extraction's inner entries.
    std::unique_ptr<unsigned char[]> innerBuffer_;
    std::size_t innerBufferSize_ = 0;
};

}  // namespace vertek::archive
