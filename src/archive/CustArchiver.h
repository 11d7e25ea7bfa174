#pragma once
// TCustomArchiver: the writing side. Creates archives, adds a directory tree or single files,
// and repacks a solid archive's temporary inner archive into the real file at Close (only when
// it changed). The repacked file is written beside the archive and renamed over it, so the
// previous file survives any failure.

#include "archive/BlockChecksum.h"
#include "archive/BlockCodec.h"
#include "archive/CustExtractor.h"

namespace vertek::archive {

enum class TAddMode { amAdd, amAddAndReplace, amUpdate, amFreshen };
enum class TPathStorage { psNone, psWhole, psRelative };

class TCustomArchiver : public TCustomExtractor {
public:
    TCustomArchiver() = default;
    ~TCustomArchiver() override;
    std::string ClassName() const override { return "TCustomArchiver"; }

    // Held and copied; every added file is appended as a new entry whatever the mode.
    TAddMode AddMode = TAddMode::amAdd;
    TCompressionLevel CompressionLevel = TCompressionLevel::clNormal;
    std::int32_t MinFreeSpace = 1048576;
    TPathStorage PathStorage = TPathStorage::psRelative;

    // 0 = no limit. Archives are never split into segments; the value is only checked.
    std::int32_t MaxSegmentSize() const { return maxSegmentSize_; }
    void SetMaxSegmentSize(std::int32_t value);

    // Adds every file of a directory tree (files of a directory before its subdirectories),
    // names relative to `directory`. False when busy, when the directory does not exist, or
    // when a listed file was gone when its turn came. The archive's own file is never added.
    bool AddDirectory(const std::string& directory);
    // Adds one file (or, for a path whose last part is ".", a directory entry). False when the
    // file does not exist.
    bool AddFile(const std::string& path);
    // Only while the archive is empty: stores the comment (Windows-1252 bytes).
    void SetArchiveComment(const std::string& comment);

    // --- events -----------------------------------------------------------------------------
    std::function<void(TArchiverRoot&, TFileEntry& entry, bool& accept)> OnAddFile;
    std::function<void(TArchiverRoot&, const TFileEntry& entry)> OnFileAdded;
    std::function<bool(TArchiverRoot&, unsigned char* dest, std::size_t& destSize,
                       const unsigned char* src, std::size_t srcSize, int level)>
        OnCompressBlock;
    std::function<void(TArchiverRoot&, unsigned char* dest, const unsigned char* src,
                       std::size_t& destSize, std::size_t srcSize)>
        OnCryptBlock;

protected:
    bool WantsWriteAccess() const override { return true; }
    void CreateArchive() override;
    void BeforeClose() override;

private:
    bool Walk(const std::string& relative);
    bool IsOwnArchive(const std::string& path) const;
    std::string StoredName(const std::string& path) const;
    // Stores the file's bytes as blocks from pos on, moving pos past them and counting them in
    // the entry and the header.
    void WriteBlocks(TFileEntry& entry, FileStream& source, const std::string& sourcePath,
                     std::int64_t& pos);

    // Where WriteBlocks stands in the source file.
    struct SourceCursor {
        std::int64_t pos = 0;
        std::int64_t left = 0;
    };
    // Blocks read and compressed, waiting to be written; stored[i] lies in BatchSlot(i).
    struct BlockBatch {
        std::size_t count = 0;
        std::size_t plain[kBatchBlocks] = {};  // bytes of the file in each block
        bool compressed[kBatchBlocks] = {};
        ChecksumBlock stored[kBatchBlocks] = {};
    };
    // Reads (and compresses) blocks from the cursor until the batch is full or the file ends.
    void FillBatch(FileStream& source, const std::string& sourcePath, SourceCursor& cursor,
                   BlockBatch& batch);
    // Adds a block to the batch: the compressed form in its slot when it is shorter, else the
    // plain bytes.
    void KeepBlock(BlockBatch& batch, const unsigned char* plain, std::size_t n, std::size_t out,
                   SourceCursor& cursor);
    // Checksums the batch, enciphers when asked, and writes each block with its header.
    void StoreBatch(TFileEntry& entry, const BlockBatch& batch, bool crypted, std::int64_t& pos);
    void WriteEntryHeader(const TFileEntry& entry, std::int64_t pos);

    // The steps of AddFile.
    // Stores the entry of an empty folder ("dir/." names the folder).
    void AddFolderEntry(const std::string& path);
    TFileEntry NewFileEntry(const std::string& path, const FileFacts& facts);
    // Asks OnAddFile; false when the file is refused (it then counts as done).
    bool AcceptFile(const std::string& path, TFileEntry& entry);
    // Raises when the file cannot be stored as it is (its name or its size).
    void CheckStorable(const std::string& path, std::int64_t size) const;
    // Writes the entry and its blocks after EndOfData; a failure goes through the error policy
    // and leaves the archive as it was. The bytes come from `open` when given, else from the
    // file at path.
    void StoreFile(const std::string& path, std::int64_t size, TFileEntry& entry,
                   FileStream* open = nullptr);
    // Counts a stored file in the header and reports it.
    void CountStoredFile(const TFileEntry& entry);
    // Writes the outer archive of a solid archive into fileName_: the inner archive stored as
    // its one entry, with the comment it had. Closes the file. `inner`: the inner archive
    // already open (read from there, not by its name).
    void WriteSolidArchive(const std::string& innerArchive, const std::string& comment,
                           FileStream* inner);

    std::string startDir_;  // the directory of the running AddDirectory, with a trailing '/'
};

}  // namespace vertek::archive
