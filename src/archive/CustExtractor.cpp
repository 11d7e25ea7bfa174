#include "archive/CustExtractor.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstring>
#include <filesystem>
#include <string_view>

#include "archive/ArchiveRecords.h"
#include "archive/BlockChecksum.h"
#include "archive/BlockCodec.h"
#include "archive/ByteCoding.h"
#include "platform/Cp1252.h"
#include "platform/FileLayer.h"

namespace vertek::archive {

namespace fs = std::filesystem;

namespace {

std::string withSlash(std::string dir) { return withHostSeparator(std::move(dir)); }

// Whether Windows can hold `part` as a file or folder name of its own: no reserved device
// name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, with or without an extension, in any letter case),
// none of the characters it refuses, no trailing dot or blank. The same names are refused on
// every system, so that a container extracts alike everywhere.
bool portablePart(const std::string& part) {
    if (part == ".") return true;
    for (const char c : part)
        if (static_cast<unsigned char>(c) < 0x20 ||
            std::string_view("<>:\"|?*").find(c) != std::string_view::npos)
            return false;
    if (!part.empty() && (part.back() == '.' || part.back() == ' ')) return false;
    std::string base = part.substr(0, part.find('.'));
    while (!base.empty() && base.back() == ' ') base.pop_back();
    for (char& c : base) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    static const char* const reserved[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* r : reserved)
        if (base == r) return false;
    return !(base.size() == 4 && (base.starts_with("COM") || base.starts_with("LPT")) &&
             base[3] >= '1' && base[3] <= '9');
}

// Splits a stored name into its host directory part (relative, '/'-separated, UTF-8) and its
// bare name. Nothing when the name could leave the extraction directory: empty, absolute or
// network ("\..."), with a drive or stream colon, with a ".." component, or a NUL byte; nor
// when a part is a name Windows cannot hold (a device such as CON, see portablePart).
std::optional<std::pair<std::string, std::string>> safeSplit(const std::string& name) {
    if (name.empty() || name.front() == '\\' || name.front() == '/') return std::nullopt;
    if (name.find(':') != std::string::npos || name.find('\0') != std::string::npos)
        return std::nullopt;
    std::vector<std::string> parts;
    std::string part;
    for (std::size_t i = 0; i <= name.size(); ++i) {
        if (i == name.size() || name[i] == '\\' || name[i] == '/') {
            if (part == ".." || (!part.empty() && !portablePart(part))) return std::nullopt;
            parts.push_back(part);
            part.clear();
        } else {
            part.push_back(name[i]);
        }
    }
    std::string bare = parts.back();
    parts.pop_back();
    if (bare.empty()) return std::nullopt;
    std::string dir;
    for (const auto& p : parts) {
        if (p.empty() || p == ".") continue;
        dir += platform::cp1252ToUtf8(p);
        dir.push_back('/');
    }
    return std::make_pair(dir, bare == "." ? std::string(".") : platform::cp1252ToUtf8(bare));
}

}  // namespace

TCustomExtractor::~TCustomExtractor() {
    destroying_ = true;
    try {
        if (nesting_ == 0) Close();
    } catch (...) {
    }
}

TFileEntry TCustomExtractor::ReadEntryAt(std::int64_t pos, std::int64_t end) {
    constexpr auto kNameAt = static_cast<std::int64_t>(kLengthFieldSize);
    unsigned char len[kLengthFieldSize];
    if (pos + static_cast<std::int64_t>(kEntryHeaderSize) > end) ThrowDamaged();
    if (!file_.readAt(pos, len, kLengthFieldSize)) ThrowReadError();
    const std::int32_t n = coding::getI32(len);
    if (n < 0 || pos + static_cast<std::int64_t>(kEntryHeaderSize) + n > end) ThrowDamaged();
    TFileEntry e;
    e.Name.resize(static_cast<std::size_t>(n));
    unsigned char tail[kEntryTailSize];
    if ((n > 0 && !file_.readAt(pos + kNameAt, e.Name.data(), e.Name.size())) ||
        !file_.readAt(pos + kNameAt + n, tail, kEntryTailSize))
        ThrowReadError();
    decodeEntryTail(tail, e);
    const std::int64_t dataPos = pos + static_cast<std::int64_t>(e.diskSize());
    if (e.PartCompressedSize < 0 || dataPos + e.PartCompressedSize > end) ThrowDamaged();
    entry_ = e;
    return e;
}

// --- opening a solid archive ---------------------------------------------------------------------

void TCustomExtractor::AfterOpen() {
    if (!(header_.ArchiveFlags & afSolid)) return;
    solid_ = true;
    innerChecksumsReady_ = false;
    innerChecksums_.clear();
    // A read-only extraction streams the outer entry instead: nothing is unpacked.
    if (streamSolid_) return;
    // Additions go to the inner archive, but they end up in this file at Close.
    solidReadOnly_ = readOnly_ || readOnlyOpen_ || (header_.ArchiveFlags & afReadOnly) != 0;
    solidTempName_ = CreateUniqueFile(systemTempDir());
    bool filled = false;
    if (header_.SegmentInfo.FileCount > 0) UnpackSolid(solidTempName_, filled);
    file_.close();
    Options -= TOption::oCreateSolidArchives;
    Options -= TOption::oCompress;
    Options -= TOption::oCrypt;
    Options -= TOption::oWriteSFXCode;
    maxSegmentSize_ = 0;
    fileName_ = solidTempName_;
    if (filled) {
        OpenExistingArchive();
        readingTotal_ = header_.ArchiveInfo.CompressedSize;
        // An archive opened only to be read never goes back to the inner archive by name: the
        // name goes at once where the system allows removing an open file.
        if (readOnlyOpen_) {
            std::error_code ec;
            platform::fileLayer().remove(platform::PathFromUtf8(solidTempName_), ec);
            solidTempUnlinked_ = !ec;
        }
        AllocateBuffers();
    } else {
        CreateArchive();
        // A new archive gets its inner archive stored at Close even when nothing is added (no
        // file has the date 1.0). An existing archive without entries is only read: it is
        // written at Close only when something was added.
        solidInnerDate_ = createdAtOpen_ ? 1.0 : 0;
        // The inner archive of a new archive (or of one only read) is written and read through
        // file_ alone, so its name goes at once where the system allows removing an open file: a
        // process that ends however it ends leaves nothing in the temporary folder.
        if (createdAtOpen_ || readOnlyOpen_) {
            std::error_code ec;
            platform::fileLayer().remove(platform::PathFromUtf8(solidTempName_), ec);
            solidTempUnlinked_ = !ec;
        }
        AllocateBuffers();
    }
}

void TCustomExtractor::UnpackSolid(const std::string& tempName, bool& filled) {
    unpackingSolid_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{unpackingSolid_};
    const std::int64_t pos = static_cast<std::int64_t>(header_.diskSize());
    if (pos >= header_.EndOfData) ThrowDamaged();  // a count of entries but no entry
    const TFileEntry entry = ReadEntryAt(pos, header_.EndOfData);
    {
        struct Finish {
            InnerChecksums& c;
            ~Finish() { c.finish(); }
        } finish{innerChecksums_};
        innerChecksums_.start(tempName);
        OperationScope op(*this, OperationKind::Extracting);
        if (progressTotal_ == 0) progressTotal_ = header_.ArchiveInfo.CompressedSize;
        filled = ExtractEntry(entry, pos, tempName, true);
    }
    innerChecksumsReady_ = filled;
    progressDone_ = 0;
    if (!filled) {
        // Skipped by RestoreAction: an empty inner archive is made instead. Given up after an
        // error: the inner archive is incomplete and cannot be used.
        const auto inner = regularFileFacts(tempName);
        if (!inner || inner->size != 0 || entry.Size != 0) ThrowDamaged();
        return;
    }
    const auto facts = regularFileFacts(tempName);
    solidInnerDate_ = facts ? facts->date : 0;
}

// --- extracting ----------------------------------------------------------------------------------

void TCustomExtractor::ExtractAll() {
    if (IsBusy()) return;
    if (ExtractPath.empty()) throw EArchiver(messages_.NeedExtractPath);
    OperationScope op(*this, OperationKind::Extracting);
    if (!open_) DoOpen();
    if (!open_) return;
    ExtractEntries(nullptr);
}

std::optional<std::string> TCustomExtractor::EntryTarget(const TFileEntry& entry, int index) {
    const auto split = safeSplit(entry.Name);
    if (!split) {
        // A damaged or hostile name: refused through the error policy, never written.
        const EArchiverBadCRC error(
            Text(messages_.UnsafeEntryName, {platform::cp1252ToUtf8(entry.Name)}));
        ApplyErrorPolicy(error, entry, std::make_exception_ptr(error));
        progressDone_ -= entry.Size;
        return std::nullopt;
    }
    std::string dir = withSlash(ExtractPath);
    if (Options.has(TOption::oRestorePath)) dir += split->first;
    bool accept = true;
    if (OnExtractFile) OnExtractFile(*this, entry, dir, accept);
    if (OnExtractFileByIndex) OnExtractFileByIndex(*this, index, dir, accept);
    if (!accept) return std::nullopt;
    return withSlash(dir) + split->second;
}

void TCustomExtractor::ExtractEntries(const std::vector<bool>* chosen) {
    progressTotal_ = readingTotal_;
    const std::int64_t end = header_.EndOfData;
    std::int64_t pos = static_cast<std::int64_t>(header_.diskSize());
    int index = 0;
    while (pos < end) {
        const TFileEntry entry = ReadEntryAt(pos, end);
        const std::int64_t next =
            pos + static_cast<std::int64_t>(entry.diskSize()) + entry.PartCompressedSize;
        const auto i = static_cast<std::size_t>(index++);
        const bool wanted = !chosen || (i < chosen->size() && (*chosen)[i]);
        const auto path = wanted ? EntryTarget(entry, index - 1) : std::nullopt;
        if (path)
            ExtractEntry(entry, pos, *path);
        else
            SkipEntry(entry);
        pos = next;
    }
}

// --- read-only extraction ------------------------------------------------------------------------

// The plain bytes of a solid archive's one entry, uncompressed block by block as they are
// asked for: the inner archive read front to back without being stored anywhere. Every block
// is checked as ReadBlocks checks it. Once a block has failed, the stream stays failed.
class TCustomExtractor::SolidStream {
public:
    SolidStream(TCustomExtractor& x, const TFileEntry& outer, std::int64_t dataPos)
        : x_(x),
          outer_(outer),
          crypted_((outer.Flags & ffCrypted) != 0),
          cursor_{dataPos, outer.PartCompressedSize, 0} {}

    // Reads exactly n bytes.
    void read(void* dest, std::size_t n) { take(static_cast<unsigned char*>(dest), n); }
    // Passes over the bytes up to the stream position `to` (uncompressing them).
    void skipTo(std::int64_t to) {
        if (to > position_) take(nullptr, static_cast<std::size_t>(to - position_));
    }
    // Bytes of the inner archive read so far, and all its bytes as the outer entry declares.
    std::int64_t position() const { return position_; }
    std::int64_t size() const { return outer_.Size; }
    // Reads the rest of the entry, so that its blocks are checked to the last and their plain
    // bytes add up to its size.
    void finish() {
        skipTo(outer_.Size);
        if (cursor_.remaining > 0) {
            failed = true;
            throw EArchiverBadCRC(x_.messages_.BadCRC);
        }
    }

    // A block of the stream failed (or the inner archive claims more bytes than it holds).
    bool failed = false;
    // That failure has been through the error policy already.
    bool reported = false;

private:
    void take(unsigned char* dest, std::size_t n) {
        while (n > 0) {
            if (at_ == have_) pull();
            const std::size_t k = std::min(n, have_ - at_);
            if (dest) {
                std::memcpy(dest, data_ + at_, k);
                dest += k;
            }
            at_ += k;
            n -= k;
            position_ += static_cast<std::int64_t>(k);
        }
    }

    void pull() {
        if (failed) x_.ThrowDamaged();
        try {
            next();
        } catch (...) {
            failed = true;
            throw;
        }
    }

    // Reads, checks and uncompresses the next block of the entry.
    void next() {
        if (cursor_.remaining <= 0) x_.ThrowDamaged();  // the inner archive runs past its end
        StoredBlock b;
        const ReadResult r = x_.ReadBlockAt(cursor_.pos, cursor_.remaining, x_.buffer1_.get(), b);
        if (r == ReadResult::ReadFailed) x_.ThrowReadError();
        if (r == ReadResult::Damaged) throw EArchiverBadCRC(x_.messages_.BadCRC);
        if (crypted_) {
            x_.CryptKey(false);
            const auto plain = x_.DecryptBlock(x_.buffer2_.get(), b.data, b.length);
            if (!plain) x_.ThrowBlockDamaged(true);
            b.data = x_.buffer2_.get();
            b.dataLength = *plain;
        }
        if (blockChecksum(b.data, b.dataLength) != b.check) x_.ThrowBlockDamaged(crypted_);
        const std::size_t blockSize = static_cast<std::size_t>(x_.header_.BlockSize);
        if (b.stored < 0) {
            if (b.dataLength > blockSize) throw EArchiverBadCRC(x_.messages_.BadCRC);
            data_ = b.data;
            have_ = b.dataLength;
        } else {
            unsigned char* dest =
                b.data == x_.buffer2_.get() ? x_.buffer1_.get() : x_.buffer2_.get();
            std::size_t length = blockSize;
            if (!x_.UncompressBlock(dest, length, b.data, b.dataLength))
                throw EArchiverUncompress(x_.messages_.CouldNotUncompressBlock);
            data_ = dest;
            have_ = length;
        }
        at_ = 0;
        cursor_.written += static_cast<std::int64_t>(have_);
        if (cursor_.written > outer_.Size) throw EArchiverBadCRC(x_.messages_.BadCRC);
        const auto storedBytes = static_cast<std::int64_t>(kBlockHeaderSize + b.length);
        cursor_.pos += storedBytes;
        cursor_.remaining -= storedBytes;
        // Progress follows the stored bytes of the outer entry read so far.
        stored_ += storedBytes;
        x_.progressDone_ = static_cast<double>(stored_);
        x_.ProgressStep();
    }

    TCustomExtractor& x_;
    const TFileEntry outer_;
    const bool crypted_;
    BlockCursor cursor_;
    const unsigned char* data_ = nullptr;  // the current block's plain bytes
    std::size_t have_ = 0, at_ = 0;
    std::int64_t position_ = 0;
    std::int64_t stored_ = 0;
};

void TCustomExtractor::ExtractReadOnly(const TEntryFilter& want) {
    if (IsBusy()) return;
    if (ExtractPath.empty()) throw EArchiver(messages_.NeedExtractPath);
    Close();
    if (open_) return;
    struct Reset {
        TCustomExtractor& x;
        ~Reset() { x.streamSolid_ = x.forceReadOnlyOpen_ = false; }
    } reset{*this};
    streamSolid_ = forceReadOnlyOpen_ = true;
    try {
        {
            OperationScope op(*this, OperationKind::Extracting);
            DoOpen();
            if (solid_) {
                ExtractSolidStream(want);
            } else {
                // The entry headers are read first, so that the space needed is known before
                // anything is written.
                std::vector<bool> chosen;
                std::int64_t total = 0;
                const std::int64_t end = header_.EndOfData;
                for (std::int64_t pos = static_cast<std::int64_t>(header_.diskSize()); pos < end;) {
                    const TFileEntry entry = ReadEntryAt(pos, end);
                    chosen.push_back(!want || want(entry));
                    if (chosen.back()) total += std::max<std::int32_t>(entry.Size, 0);
                    pos += static_cast<std::int64_t>(entry.diskSize()) + entry.PartCompressedSize;
                }
                if (OnCheckSpace) OnCheckSpace(*this, total);
                ExtractEntries(&chosen);
            }
        }
        Close();
    } catch (...) {
        // A read-only archive closes without writing; a failure there must not hide this one.
        try {
            Close();
        } catch (...) {
        }
        throw;
    }
}

void TCustomExtractor::ExtractSolidStream(const TEntryFilter& want) {
    progressTotal_ = readingTotal_;
    if (header_.SegmentInfo.FileCount <= 0) {  // an empty archive: nothing to write
        if (!want && OnCheckSpace) OnCheckSpace(*this, 0);
        return;
    }
    const std::int64_t pos = static_cast<std::int64_t>(header_.diskSize());
    if (pos >= header_.EndOfData) ThrowDamaged();  // a count of entries but no entry
    const TFileEntry outer = ReadEntryAt(pos, header_.EndOfData);
    SolidStream stream(*this, outer, pos + static_cast<std::int64_t>(outer.diskSize()));
    try {
        // A continuation of an earlier segment, or sizes that contradict each other, cannot
        // come from a single-file archive.
        if ((outer.Flags & ffDirectory) || outer.FileOffset != 0 || !(outer.Flags & ffLastPart) ||
            outer.Size < 0 || outer.PartSize != outer.Size) {
            stream.failed = true;
            throw EArchiverBadCRC(messages_.BadCRC);
        }
        if (!want && OnCheckSpace) OnCheckSpace(*this, outer.Size);
        ExtractInnerEntries(stream, want);
        stream.finish();
    } catch (const std::exception& e) {
        if (!stream.failed || stream.reported) throw;
        // As when unpacking: the inner archive cannot be read whole, whatever the answer.
        ApplyErrorPolicy(e, outer);
        ThrowDamaged();
    }
    progressDone_ = progressTotal_;
    ProgressStep();
}

// Reads the inner archive's header from the stream, checked against what the stream holds.
TArchiveHeader TCustomExtractor::ReadInnerHeader(SolidStream& stream) {
    const std::int64_t available = stream.size();
    TArchiveHeader inner;
    unsigned char fixed[kHeaderFixedSize + kLengthFieldSize];
    stream.read(fixed, sizeof fixed);
    decodeHeaderFixed(fixed, inner);
    if (inner.Signature != Signature()) throw EArchiver(Text(messages_.BadSignature, {fileName_}));
    if (inner.Version > kVersion) throw Error(messages_.UnknownVersion);
    const std::int32_t commentLength = coding::getI32(fixed + kHeaderFixedSize);
    if (commentLength < 0 || static_cast<std::int64_t>(commentLength) >
                                 available - static_cast<std::int64_t>(kHeaderSize))
        ThrowDamaged();
    stream.skipTo(stream.position() + commentLength);
    inner.Comment.assign(static_cast<std::size_t>(commentLength), ' ');  // for diskSize only
    if (!(inner.ArchiveFlags & afLastSegment) || inner.Segment != 1)
        throw EArchiver(Text(messages_.SegmentedNotSupported, {fileName_}));
    if (inner.BlockSize < kMinBlockSize || inner.BlockSize > kMaxBlockSize ||
        inner.EndOfData < static_cast<std::int64_t>(inner.diskSize()) ||
        inner.EndOfData > available)
        ThrowDamaged();
    inner.Comment.clear();
    return inner;
}

// Reads the header of the inner entry at `pos`, every length checked against the inner
// archive's `end` before use; the name is read in pieces, so a lying length costs no more
// memory than the stream really holds.
TFileEntry TCustomExtractor::ReadInnerEntry(SolidStream& stream, std::int64_t pos,
                                            std::int64_t end) {
    if (pos + static_cast<std::int64_t>(kEntryHeaderSize) > end) ThrowDamaged();
    unsigned char len[kLengthFieldSize];
    stream.read(len, sizeof len);
    const std::int32_t n = coding::getI32(len);
    if (n < 0 || pos + static_cast<std::int64_t>(kEntryHeaderSize) + n > end) ThrowDamaged();
    TFileEntry entry;
    for (std::size_t left = static_cast<std::size_t>(n); left > 0;) {
        const std::size_t piece = std::min<std::size_t>(left, 64 * 1024);
        const std::size_t at = entry.Name.size();
        entry.Name.resize(at + piece);
        stream.read(entry.Name.data() + at, piece);
        left -= piece;
    }
    unsigned char tail[kEntryTailSize];
    stream.read(tail, sizeof tail);
    decodeEntryTail(tail, entry);
    const std::int64_t dataPos = pos + static_cast<std::int64_t>(entry.diskSize());
    if (entry.PartCompressedSize < 0 || dataPos + entry.PartCompressedSize > end) ThrowDamaged();
    return entry;
}

void TCustomExtractor::ExtractInnerEntries(SolidStream& stream, const TEntryFilter& want) {
    const TArchiveHeader inner = ReadInnerHeader(stream);
    const std::int64_t end = inner.EndOfData;
    std::int64_t pos = stream.position();
    int index = 0;
    while (pos < end) {
        TFileEntry entry = ReadInnerEntry(stream, pos, end);
        const std::int64_t dataPos = pos + static_cast<std::int64_t>(entry.diskSize());
        const std::int64_t next = dataPos + entry.PartCompressedSize;
        entry_ = entry;

        const auto path = !want || want(entry) ? EntryTarget(entry, index) : std::nullopt;
        ++index;
        auto skip = [&] {
            filesProcessed_++;
            if (stream.failed) {
                stream.reported = true;
                ThrowDamaged();
            }
            stream.skipTo(next);
        };
        if (!path) {
            skip();
        } else {
            if (want && OnCheckSpace) OnCheckSpace(*this, entry.Size);
            const bool written = WriteEntry(
                entry, *path, false,
                [&](FileStream& out) {
                    if (entry.Size == 0) return;
                    try {
                        CopyInnerBlocks(stream, inner, entry, out, *path);
                    } catch (...) {
                        // Answered by the error policy for this entry.
                        if (stream.failed) stream.reported = true;
                        throw;
                    }
                },
                skip);
            // A folder entry, or an entry of no bytes, leaves its stored bytes unread.
            if (written) stream.skipTo(next);
        }
        pos = next;
    }
}

void TCustomExtractor::CopyInnerBlocks(SolidStream& stream, const TArchiveHeader& inner,
                                       const TFileEntry& entry, FileStream& out,
                                       const std::string& outPath) {
    const bool crypted = (entry.Flags & ffCrypted) != 0;
    const std::size_t capacity = blockCapacity(inner.BlockSize);
    const std::size_t blockSize = static_cast<std::size_t>(inner.BlockSize);
    // Room for a stored block (with the enciphering padding), its deciphered form and its
    // plain bytes, kept for the next entry.
    if (innerBufferSize_ < 3 * (capacity + 16)) {
        innerBuffer_.reset();  // left uninitialised: every byte used is written first
        innerBuffer_.reset(new unsigned char[3 * (capacity + 16)]);
        innerBufferSize_ = 3 * (capacity + 16);
    }
    unsigned char* stored = innerBuffer_.get();
    unsigned char* deciphered = stored + capacity + 16;
    unsigned char* plain = deciphered + capacity + 16;
    std::int64_t remaining = entry.PartCompressedSize;
    std::int64_t written = 0;
    while (remaining > 0) {
        unsigned char head[kBlockHeaderSize];
        if (remaining < static_cast<std::int64_t>(kBlockHeaderSize))
            throw EArchiverBadCRC(messages_.BadCRC);
        stream.read(head, sizeof head);
        const auto block = decodeBlockHeader(head, capacity, remaining);
        if (!block) throw EArchiverBadCRC(messages_.BadCRC);
        stream.read(stored, block->length);
        const unsigned char* data = stored;
        std::size_t length = block->length;
        if (crypted) {
            CryptKey(false);
            const auto p = DecryptBlock(deciphered, stored, length);
            if (!p) ThrowBlockDamaged(true);
            data = deciphered;
            length = *p;
        }
        if (blockChecksum(data, length) != block->check) ThrowBlockDamaged(crypted);
        const unsigned char* result = data;
        std::size_t resultLength = length;
        if (block->stored < 0) {
            if (length > blockSize) throw EArchiverBadCRC(messages_.BadCRC);
        } else {
            resultLength = blockSize;
            if (!UncompressBlock(plain, resultLength, data, length))
                throw EArchiverUncompress(messages_.CouldNotUncompressBlock);
            result = plain;
        }
        if (written + static_cast<std::int64_t>(resultLength) > entry.Size)
            throw EArchiverBadCRC(messages_.BadCRC);
        if (!out.writeAt(written, result, resultLength)) ThrowWriteError(outPath);
        written += static_cast<std::int64_t>(resultLength);
        remaining -= static_cast<std::int64_t>(kBlockHeaderSize + block->length);
    }
    if (written != entry.Size) throw EArchiverBadCRC(messages_.BadCRC);
}

bool TCustomExtractor::ShouldWrite(const TFileEntry& entry, const std::string& path, bool fresh) {
    const bool exists = !fresh && fileExists(path);
    auto olderThanEntry = [&] {
        const auto facts = regularFileFacts(path);
        return !facts || facts->date < entry.Date;
    };
    switch (RestoreAction) {
        case TRestoreAction::raOverwrite:
            return true;
        case TRestoreAction::raSkip:
            return !exists;
        case TRestoreAction::raUpdate:
            return !exists || olderThanEntry();
        case TRestoreAction::raExistingOnly:
            return exists;
        case TRestoreAction::raUpdateExisting:
            return exists && olderThanEntry();
        case TRestoreAction::raAsk: {
            if (!exists || yesToAllOverwrite_) return true;
            const TDialogCaptions& c = dialogCaptions();
            const auto facts = regularFileFacts(path);
            TOverwriteRequest r;
            r.title = c.ConfirmFileOverwrite;
            r.replaceCaption = c.ReplaceFile;
            r.existingName = shortenName(path);
            r.existingSizeAndDate =
                SizeAndDate(facts ? static_cast<double>(facts->size) : 0, facts ? facts->date : 0);
            r.withCaption = c.WithFile;
            r.entryName = shortenName(platform::cp1252ToUtf8(entry.Name));
            r.entrySizeAndDate = SizeAndDate(entry.Size, entry.Date);
            SetAnswerCaptions(r);
            r.cancel = c.Cancel;
            switch (Prompt().askOverwrite(r)) {
                case TOverwriteAnswer::Yes:
                    return true;
                case TOverwriteAnswer::YesToAll:
                    yesToAllOverwrite_ = true;
                    return true;
                case TOverwriteAnswer::No:
                    return false;
                case TOverwriteAnswer::Cancel:
                    throw EAbort();
            }
            return false;
        }
    }
    return false;
}

bool TCustomExtractor::ExtractEntry(const TFileEntry& entry, std::int64_t entryPos,
                                    const std::string& path, bool fresh) {
    return WriteEntry(
        entry, path, fresh,
        [&](FileStream& out) {
            if (entry.Size != 0)
                ReadBlocks(entry, entryPos + static_cast<std::int64_t>(entry.diskSize()), out,
                           path);
        },
        [&] { SkipEntry(entry); });
}

bool TCustomExtractor::WriteEntry(const TFileEntry& entry, const std::string& path, bool fresh,
                                  const std::function<void(FileStream& out)>& copy,
                                  const std::function<void()>& skip) {
    entry_ = entry;
    if (!ShouldWrite(entry, path, fresh)) {
        skip();
        return false;
    }
    if (unpackingSolid_)
        DisplayMessage(messages_.UncompressingSolidArchive, messages_.UncompressingSolidArchive);
    else
        DisplayMessage(
            Text(messages_.ExtractingFile, {hostBareName(path), std::int64_t{entry.Size}}),
            Text(messages_.ExtractingFile, {path, std::int64_t{entry.Size}}));
    const double doneBefore = progressDone_;
    const std::string dir = path.substr(0, path.find_last_of(kHostSeparators) + 1);
    FileStream out;
    try {
        std::error_code ec;
        if (!dir.empty() && !platform::IsDirectory(platform::PathFromUtf8(dir))) {
            platform::CreateDirectories(platform::PathFromUtf8(dir), ec);
            if (ec) throw EArchiver(Text(messages_.CannotCreateFile, {path}));
        }
        if (entry.Flags & ffDirectory) {
            if (hostBareName(path) == ".") {
                filesProcessed_++;
                if (OnFileExtracted) OnFileExtracted(*this, entry, dir);
                return true;
            }
            throw EArchiverBadCRC(messages_.BadCRC);
        }
        // A continuation of an earlier segment, or sizes that contradict each other, cannot
        // come from a single-file archive.
        if (entry.FileOffset != 0 || !(entry.Flags & ffLastPart) || entry.Size < 0 ||
            entry.PartSize != entry.Size)
            throw EArchiverBadCRC(messages_.BadCRC);
        clearReadOnly(path);
        // A fresh file (the inner archive just created empty in the temporary folder) is
        // opened as it is. Truncating it on opening, although it changes nothing, makes some
        // file systems flush the whole file to disk when it is closed (their guard for files
        // replaced through truncation), and deleting it afterwards then waits for that I/O.
        const bool opened = fresh ? out.open(path, FileStream::Mode::ExistingNoFollow) &&
                                        (out.size() == 0 || out.truncate(0))
                                  : out.open(path, FileStream::Mode::CreateNoFollow);
        if (!opened) {
            out.close();
            throw EArchiver(Text(messages_.CannotCreateFile, {path}));
        }
        copy(out);
        filesProcessed_++;
        if (const auto t = dateTimeToFileTime(entry.Date)) out.setModified(*t);
        if (!out.close()) ThrowWriteError(path);
        applyAttributes(path, entry.Attr);
        if (OnFileExtracted) OnFileExtracted(*this, entry, dir);
        return true;
    } catch (const std::exception& e) {
        out.close();
        ApplyErrorPolicy(e, entry);
        progressDone_ = doneBefore;
        skip();
        return false;
    }
}

// --- reading an entry's blocks
// --------------------------------------------------------------------

void TCustomExtractor::ThrowBlockDamaged(bool crypted) const {
    if (crypted) throw EArchiverBadKey(messages_.BadKey);
    throw EArchiverBadCRC(messages_.BadCRC);
}

void TCustomExtractor::ReadBlocks(const TFileEntry& entry, std::int64_t dataPos, FileStream& out,
                                  const std::string& outPath) {
    const bool crypted = (entry.Flags & ffCrypted) != 0;
    // A block of the freshly unpacked inner archive may have had its checksum worked out
    // already, on the second thread.
    const bool lookUp = !crypted && innerChecksumsReady_ && solid_ && !modified_ &&
                        !unpackingSolid_ && fileName_ == solidTempName_;
    // Plain blocks are read in batches so that their checksums are computed together;
    // enciphered ones one at a time, deciphered as they come.
    const std::size_t batch = crypted ? 1 : batchSlots_;
    BlockCursor cursor{dataPos, entry.PartCompressedSize, 0};
    StoredBlock blocks[kBatchBlocks];
    std::uint32_t sums[kBatchBlocks];
    while (cursor.remaining > 0) {
        const std::size_t count = ReadBatch(cursor, batch, crypted, blocks);
        ChecksumBatch(blocks, count, cursor.pos, lookUp, sums);
        WriteBatch(entry, blocks, sums, count, cursor, out, outPath);
    }
    if (cursor.written != entry.Size) throw EArchiverBadCRC(messages_.BadCRC);
}

TCustomExtractor::ReadResult TCustomExtractor::ReadBlockAt(std::int64_t at, std::int64_t left,
                                                           unsigned char* dest, StoredBlock& b) {
    unsigned char head[kBlockHeaderSize];
    if (left < static_cast<std::int64_t>(kBlockHeaderSize)) return ReadResult::Damaged;
    if (!file_.readAt(at, head, kBlockHeaderSize)) return ReadResult::ReadFailed;
    const auto header = decodeBlockHeader(head, blockCapacity(header_.BlockSize), left);
    if (!header) return ReadResult::Damaged;
    b.stored = header->stored;
    b.check = header->check;
    b.length = header->length;
    if (!file_.readAt(at + static_cast<std::int64_t>(kBlockHeaderSize), dest, b.length))
        return ReadResult::ReadFailed;
    b.data = dest;
    b.dataLength = b.length;
    return ReadResult::Ok;
}

std::size_t TCustomExtractor::ReadBatch(const BlockCursor& cursor, std::size_t batch, bool crypted,
                                        StoredBlock* blocks) {
    std::size_t count = 0;
    std::int64_t at = cursor.pos, left = cursor.remaining;
    for (; count < batch && left > 0; ++count) {
        StoredBlock& b = blocks[count];
        const ReadResult r = ReadBlockAt(at, left, BatchSlot(count), b);
        if (r != ReadResult::Ok) {
            // Reported once the blocks before it are written: it comes first in the next batch.
            if (count > 0) break;
            if (r == ReadResult::ReadFailed) ThrowReadError();
            throw EArchiverBadCRC(messages_.BadCRC);
        }
        if (crypted) {
            CryptKey(false);
            const auto plain = DecryptBlock(buffer2_.get(), b.data, b.length);
            if (!plain) ThrowBlockDamaged(crypted);
            b.data = buffer2_.get();
            b.dataLength = *plain;
        }
        at += static_cast<std::int64_t>(kBlockHeaderSize + b.length);
        left -= static_cast<std::int64_t>(kBlockHeaderSize + b.length);
    }
    return count;
}

void TCustomExtractor::ChecksumBatch(const StoredBlock* blocks, std::size_t count, std::int64_t pos,
                                     bool lookUp, std::uint32_t* sums) {
    ChecksumBlock toCheck[kBatchBlocks];
    std::size_t owner[kBatchBlocks];  // the block each entry of toCheck belongs to
    std::uint32_t computed[kBatchBlocks];
    std::size_t unknown = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const auto known =
            lookUp ? innerChecksums_.lookup(pos, blocks[i].dataLength) : std::nullopt;
        if (known) {
            sums[i] = *known;
        } else {
            owner[unknown] = i;
            toCheck[unknown++] = {blocks[i].data, blocks[i].dataLength};
        }
        pos += static_cast<std::int64_t>(kBlockHeaderSize + blocks[i].length);
    }
    blockChecksums(toCheck, unknown, computed);
    for (std::size_t k = 0; k < unknown; ++k) sums[owner[k]] = computed[k];
}

void TCustomExtractor::WriteBatch(const TFileEntry& entry, const StoredBlock* blocks,
                                  const std::uint32_t* sums, std::size_t count, BlockCursor& cursor,
                                  FileStream& out, const std::string& outPath) {
    const bool crypted = (entry.Flags & ffCrypted) != 0;
    // Without an event in the way, two checked compressed blocks are uncompressed together, the
    // second on another thread into buffer3_; they are still written one after the other.
    const bool sideBySide = !crypted && batchSlots_ > 1 && ZlibUncompressAnyThread() && buffer3_ &&
                            header_.BlockSize >= kSideBySideMinBlock;
    AheadBlock ahead{count, 0, false};
    for (std::size_t i = 0; i < count; ++i) {
        const StoredBlock& b = blocks[i];
        if (sums[i] != b.check) ThrowBlockDamaged(crypted);
        const auto [result, resultLength] = ExpandBlock(blocks, sums, i, count, sideBySide, ahead);
        if (cursor.written + static_cast<std::int64_t>(resultLength) > entry.Size)
            throw EArchiverBadCRC(messages_.BadCRC);
        if (!out.writeAt(cursor.written, result, resultLength)) ThrowWriteError(outPath);
        cursor.written += static_cast<std::int64_t>(resultLength);
        if (unpackingSolid_) innerChecksums_.available(cursor.written);
        const std::size_t storedBytes = kBlockHeaderSize + b.length;
        cursor.pos += static_cast<std::int64_t>(storedBytes);
        cursor.remaining -= static_cast<std::int64_t>(storedBytes);
        progressDone_ += static_cast<double>(storedBytes);
        ProgressStep();
    }
}

std::pair<const unsigned char*, std::size_t> TCustomExtractor::ExpandBlock(
    const StoredBlock* blocks, const std::uint32_t* sums, std::size_t i, std::size_t count,
    bool sideBySide, AheadBlock& ahead) {
    const StoredBlock& b = blocks[i];
    const std::size_t blockSize = static_cast<std::size_t>(header_.BlockSize);
    if (b.stored < 0) {
        if (b.dataLength > blockSize) throw EArchiverBadCRC(messages_.BadCRC);
        return {b.data, b.dataLength};
    }
    if (ahead.index == i) {
        if (!ahead.ok) throw EArchiverUncompress(messages_.CouldNotUncompressBlock);
        return {buffer3_.get(), ahead.length};
    }
    unsigned char* dest = b.data == buffer2_.get() ? buffer1_.get() : buffer2_.get();
    std::size_t length = blockSize;  // never more than one block's worth
    bool ok = false;
    const StoredBlock* next = i + 1 < count ? &blocks[i + 1] : nullptr;
    if (sideBySide && next && next->stored > 0 && sums[i + 1] == next->check) {
        auto first = [&] { ok = zlibUncompress(dest, length, b.data, b.dataLength); };
        auto second = [&] {
            ahead.length = blockSize;
            ahead.ok = zlibUncompress(buffer3_.get(), ahead.length, next->data, next->dataLength);
        };
        runSideBySide(first, second);
        ahead.index = i + 1;
    } else {
        ok = UncompressBlock(dest, length, b.data, b.dataLength);
    }
    if (!ok) throw EArchiverUncompress(messages_.CouldNotUncompressBlock);
    return {dest, length};
}

void TCustomExtractor::SkipEntry(const TFileEntry& entry) {
    progressDone_ += entry.PartCompressedSize;
    ProgressStep();
    filesProcessed_++;
}

// --- enumerating ---------------------------------------------------------------------------------

void TCustomExtractor::Enumerate() {
    if (IsBusy()) return;
    OperationScope op(*this, OperationKind::Enumerating);
    if (!open_) DoOpen();
    if (!open_) return;
    EnumerateAfterOpen();
}

void TCustomExtractor::EnumerateAfterOpen() {
    // The outer archive being streamed holds nothing to list: its entries are read as they come.
    if (streamSolid_ && solid_) return;
    OperationScope op(*this, OperationKind::Enumerating);
    progressTotal_ = readingTotal_;
    fileList_.clear();
    DisplayMessage(messages_.LoadingArchiveContnent, messages_.LoadingArchiveContnent);
    const std::int64_t end = header_.EndOfData;
    std::int64_t pos = static_cast<std::int64_t>(header_.diskSize());
    while (pos < end) {
        const TFileEntry entry = ReadEntryAt(pos, end);
        pos += static_cast<std::int64_t>(entry.diskSize()) + entry.PartCompressedSize;
        if (Options.has(TOption::oMaintainFileDirectory)) fileList_.push_back(entry);
        SkipEntry(entry);
        const bool isDir = (entry.Flags & ffDirectory) != 0;
        if (OnEnumeration && (!isDir || Options.has(TOption::oShowEmptyFolders)))
            OnEnumeration(*this, entry);
    }
}

}  // namespace vertek::archive
