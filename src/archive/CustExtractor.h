#pragma once
// TCustomExtractor: the reading side. Opens existing archives (unpacking a solid archive's
// inner archive into the temporary folder at opening), enumerates entries and extracts every
// entry below ExtractPath.
//
// Extraction never writes outside ExtractPath: entries whose names are absolute, carry a drive
// or network prefix, or contain a ".." component are refused as damaged entries through the
// error policy. Every length and offset read from the file is checked against the file and
// the block capacity before it is used.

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

    // Extracts every entry below ExtractPath, in stored order. Nothing while busy.
    void ExtractAll();
    // Reports every entry through OnEnumeration.
    void Enumerate();

    // --- events -----------------------------------------------------------------------------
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

private:
    // Decides by RestoreAction whether an existing (or missing) file is written.
    bool ShouldWrite(const TFileEntry& entry, const std::string& path, bool fresh);
    void ReadBlocks(const TFileEntry& entry, std::int64_t dataPos, FileStream& out,
                    const std::string& outPath);
    void UnpackSolid(const std::string& tempName, bool& filled);

    // Checksums of the inner archive's blocks worked out while it was unpacked.
    InnerChecksums innerChecksums_;
    bool innerChecksumsReady_ = false;
};

}  // namespace vertek::archive
