/*
 * Creates archives and adds files and folders to them, then repacks solid archives when they are
 * closed. AddDirectory totals the bytes to be stored and calls Walk, which hands each file to
 * AddFile; AddFile checks the file, builds its entry through NewFileEntry and AcceptFile, then
 * calls StoreFile. StoreFile writes the entry header with zero sizes, writes the blocks through
 * WriteBlocks (FillBatch reads and compresses, StoreBatch enciphers and writes), rewrites the
 * header with the final sizes, and only then moves header_.EndOfData and counts the file. For a
 * solid archive, BeforeClose restores the outer name and options and uses WriteSolidArchive to
 * write the inner archive as the single file of a new archive.
 */
#include "archive/CustArchiver.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>

#include "archive/ArchiveRecords.h"
#include "archive/BlockChecksum.h"
#include "archive/ByteCoding.h"
#include "platform/Cp1252.h"
#include "platform/DurableSave.h"
#include "platform/FileLayer.h"

namespace vertek::archive {

namespace fs = std::filesystem;

namespace {

// `path` after `prefix` when it starts with it (letter case aside, by the name rule).
std::optional<std::string> afterPrefix(const std::string& path, const std::string& prefix) {
    // The prefix is cut by its byte length, so this relies on startsWithNameUtf8 matching a prefix
    // of the same length.
    if (!platform::startsWithNameUtf8(path, prefix)) return std::nullopt;
    return path.substr(prefix.size());
}

// The path is made absolute first so that a bare file name still has a parent; if that fails, the
// path is used as given. The result ends with a host separator.
std::string parentDir(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::absolute(platform::PathFromUtf8(path), ec);
    if (ec) p = platform::PathFromUtf8(path);
    return withHostSeparator(platform::PathToUtf8(p.parent_path()));
}

}  // namespace

// destroying_ is set before Close runs. Close is skipped while an operation is still running
// (nesting_ above 0), and any exception it throws is swallowed so the destructor never throws.
TCustomArchiver::~TCustomArchiver() {
    destroying_ = true;
    try {
        if (nesting_ == 0) Close();
    } catch (...) {
    }
}

// Zero or a negative value skips the check. A positive value must cover at least three blocks:
// with a block size of 65536, 196607 is refused and 196608 is accepted.
void TCustomArchiver::SetMaxSegmentSize(std::int32_t value) {
    if (value > 0 && static_cast<std::int64_t>(value) < 3LL * blockSize_)
        throw EArchiver(messages_.MaxSegmentSizeTooSmall);
    maxSegmentSize_ = value;
}

// --- creating
// --------------------------------------------------------------------------------------

void TCustomArchiver::CreateArchive() {
    Options -= TOption::oOpenSingleSegment;
    header_ = TArchiveHeader{};
    header_.Signature = Signature();
    header_.Segment = 1;
    header_.BlockSize = blockSize_;
    header_.Version = kVersion;
    // The tick count becomes the archive's identifier, truncated to 32 bits.
    header_.ArchiveID = static_cast<std::int32_t>(tickCount());
    header_.ArchiveFlags = afLastSegment;
    if (Options.has(TOption::oCompress)) header_.ArchiveFlags |= afCompressed;
    if (Options.has(TOption::oCreateSolidArchives)) header_.ArchiveFlags |= afSolid;
    if (Options.has(TOption::oCrypt)) {
        key_.clear();
        CryptKey(true);
        header_.ArchiveFlags |= afCrypted;
    }
    // An archive with no entries ends right after its header, so the first entry is written at
    // this offset.
    header_.EndOfData = static_cast<std::int32_t>(header_.diskSize());

    const std::string dir = parentDir(fileName_);
    if (dir.empty()) throw Error(messages_.CannotCreateDir);
    std::error_code ec;
    if (!platform::IsDirectory(platform::PathFromUtf8(dir))) {
        platform::CreateDirectories(platform::PathFromUtf8(dir), ec);
        if (ec) throw Error(messages_.CannotCreateDir);
    }
    file_.close();
    // The temporary files were created by us, exclusively: never follow a link put there.
    const bool ours = fileName_ == solidTempName_ || repackingSolid_;
    // Files the archiver created itself are opened without following links; any other target is
    // truncated.
    if (!file_.open(fileName_,
                    ours ? FileStream::Mode::CreateNoFollow : FileStream::Mode::CreateTruncate))
        throw EArchiver(Text(messages_.CannotCreateFile, {fileName_}));
    readOnly_ = false;
    // The new header is written at once, so the file is already a complete empty archive.
    WriteHeader();
}

void TCustomArchiver::SetArchiveComment(const std::string& comment) {
    if (IsBusy()) return;
    if (!open_) DoOpen();
    // The comment is part of the header, and its length moves where the data starts, so it is only
    // changed while no entry follows the header. Otherwise the call does nothing.
    if (!IsEmpty() || header_.EndOfData != static_cast<std::int32_t>(header_.diskSize())) return;
    if (readOnly_ || readOnlyOpen_ || solidReadOnly_) throw EArchiver(messages_.ArchiveIsReadOnly);
    header_.Comment = comment;
    header_.EndOfData = static_cast<std::int32_t>(header_.diskSize());
    WriteHeader();
}

// --- adding a directory
// ------------------------------------------------------------------------------

bool TCustomArchiver::AddDirectory(const std::string& directory) {
    if (IsBusy()) return false;
    // Trailing separators are dropped, but a lone root separator is kept.
    std::string d = directory;
    while (d.size() > 1 && isHostSeparator(d.back())) d.pop_back();
    // Checked before anything is opened, so a wrong directory changes nothing.
    std::error_code ec;
    if (d.empty() || !platform::IsDirectory(platform::PathFromUtf8(d))) return false;
    // The scope covers the whole walk, so every AddFile call made from it runs inside one adding
    // operation.
    OperationScope op(*this, OperationKind::Adding);
    if (!open_) DoOpen();
    if (!open_) return false;
    const std::string start = withHostSeparator(d);
    // A total set by the caller is kept. This pass mirrors Walk's choices (links are not followed,
    // and recursion happens only with oRecurseFolders), but listing errors are ignored here.
    if (progressTotal_ == 0) {
        // The bytes of the files Walk will store: regular files, folders entered without
        // following links.
        platform::FileLayer& layer = platform::fileLayer();
        double total = 0;
        const bool recurse = Options.has(TOption::oRecurseFolders);
        std::function<void(const fs::path&)> add = [&](const fs::path& folder) {
            std::error_code ec2;
            for (const fs::path& entry : layer.listDirectory(folder, ec2)) {
                const auto status = layer.status(entry, false);
                if (!status) continue;
                if (status->kind == platform::FileKind::Directory && recurse)
                    add(entry);
                else if (status->kind == platform::FileKind::Regular &&
                         matchesFilter(platform::PathToUtf8(entry.filename()), Filter))
                    total += static_cast<double>(status->size);
            }
        };
        add(platform::PathFromUtf8(start));
        progressTotal_ = total;
    }
    startDir_ = start;
    // startDir_ is cleared on every exit, exceptions included. Names stored later then fall back
    // to bare file names.
    struct Forget {
        std::string& s;
        ~Forget() { s.clear(); }
    } forget{startDir_};
    return Walk("");
}

// Compares by file identity rather than by name, against both the current file and the remembered
// one. This keeps the archive, or the outer file of a solid archive, from being added to itself.
bool TCustomArchiver::IsOwnArchive(const std::string& path) const {
    for (const std::string* own : {&fileName_, &rememberedFileName_})
        if (!own->empty() &&
            platform::SameFile(platform::PathFromUtf8(path), platform::PathFromUtf8(*own)))
            return true;
    return false;
}

// relative is empty or ends with "/", so here always ends with a separator.
bool TCustomArchiver::Walk(const std::string& relative) {
    const std::string here = startDir_ + relative;
    std::vector<std::pair<std::string, bool>> names;  // name, is a directory
    std::error_code ec;
    platform::FileLayer& layer = platform::fileLayer();
    for (const fs::path& entry : layer.listDirectory(platform::PathFromUtf8(here), ec)) {
        // No link is followed (a link to a directory could lead back up the tree, one to a
        // file could carry a file from anywhere into the archive), and only regular files are
        // stored: reading a pipe or a device could block or never end.
        const auto status = layer.status(entry, false);
        if (!status) continue;
        const bool isDir = status->kind == platform::FileKind::Directory;
        if (!isDir && status->kind != platform::FileKind::Regular) continue;
        names.emplace_back(platform::PathToUtf8(entry.filename()), isDir);
    }
    // The failure goes through the error policy. Returning true lets the walk go on with the other
    // folders, unless the policy throws.
    if (ec) {
        // An unreadable directory must not silently lose its files.
        TFileEntry e;
        e.Name = platform::utf8ToCp1252(relative);
        const EArchiver error(Text(messages_.CannotOpenFile, {here}));
        ApplyErrorPolicy(error, e, std::make_exception_ptr(error));
        return true;
    }
    // Entries are sorted by name so the archive's order does not depend on the order the listing
    // returns.
    std::sort(names.begin(), names.end());
    bool result = true;
    bool nothingFound = true;
    for (const auto& [name, isDir] : names) {
        // Files of a folder are stored before any subfolder is entered. Names that fail the filter
        // do not count as found.
        if (isDir || !matchesFilter(name, Filter)) continue;
        nothingFound = false;
        const std::string full = here + name;
        if (IsOwnArchive(full)) continue;
        result = AddFile(full) && result;
        // A false result from AddFile ends the walk; it is returned to every caller up to
        // AddDirectory.
        if (!result) break;
    }
    if (result && Options.has(TOption::oRecurseFolders)) {
        for (const auto& [name, isDir] : names) {
            if (!isDir) continue;
            // A subfolder marks its parent as non-empty only when recursion is on.
            nothingFound = false;
            result = Walk(relative + name + "/") && result;
            if (!result) break;
        }
    }
    // The trailing "." makes AddFile write a folder entry instead of reading a file.
    if (nothingFound && Options.has(TOption::oStoreEmptyFolders)) result = AddFile(here + ".");
    return result;
}

// --- adding a file
// ----------------------------------------------------------------------------------

std::string TCustomArchiver::StoredName(const std::string& path) const {
    std::string name;
    // For example, with startDir_ "/data/photos/" and the path "/data/photos/a/b.jpg", psRelative
    // stores "a\b.jpg", psNone stores "b.jpg", and psWhole stores the whole path.
    switch (PathStorage) {
        case TPathStorage::psNone:
            name = hostBareName(path);
            break;
        case TPathStorage::psWhole:
            name = path;
            break;
        case TPathStorage::psRelative: {
            if (startDir_.empty()) {
                name = hostBareName(path);
                break;
            }
            std::string prefix = startDir_;
            if (Options.has(TOption::oIncludeStartingDirectory)) {
                // Drops the trailing separator and cuts after the last one that remains, so the
                // starting folder's own name stays in the name: with "/data/photos/" the prefix
                // becomes "/data/", and "photos\a\b.jpg" is stored.
                const std::string trimmed = prefix.substr(0, prefix.size() - 1);
                const auto sep = trimmed.find_last_of(kHostSeparators);
                prefix = sep == std::string::npos ? std::string() : trimmed.substr(0, sep + 1);
            }
            // A path outside the prefix is stored whole.
            name = afterPrefix(path, prefix).value_or(path);
            break;
        }
    }
    // The archive separates folders with a backslash, and names are stored in Windows-1252.
    std::replace(name.begin(), name.end(), '/', '\\');
    return platform::utf8ToCp1252(name);
}

void TCustomArchiver::WriteEntryHeader(const TFileEntry& entry, std::int64_t pos) {
    const std::string bytes = encodeEntry(entry);
    if (!file_.writeAt(pos, bytes.data(), bytes.size())) ThrowWriteError(fileName_);
}

bool TCustomArchiver::AddFile(const std::string& path) {
    OperationScope op(*this, OperationKind::Adding);
    if (!open_) DoOpen();
    if (!open_) return false;
    // Beyond the open modes, an archive whose header carries afReadOnly also refuses new entries.
    if (readOnly_ || readOnlyOpen_ || solidReadOnly_ || (header_.ArchiveFlags & afReadOnly))
        throw EArchiver(messages_.ArchiveIsReadOnly);
    if (hostBareName(path) == ".") {
        AddFolderEntry(path);
        return true;
    }
    const auto facts = regularFileFacts(path);
    // A path that is missing or not a regular file returns false, which stops Walk.
    if (!facts) return false;
    TFileEntry e = NewFileEntry(path, *facts);
    if (!repackingSolid_ && !AcceptFile(path, e)) return true;
    // Errors while storing go through the error policy inside StoreFile, so true is returned even
    // when the file was not stored.
    StoreFile(path, facts->size, e);
    return true;
}

void TCustomArchiver::AddFolderEntry(const std::string& path) {
    TFileEntry e;
    e.Name = StoredName(path);
    e.Segment = header_.Segment;
    // The path is the folder plus ".", so dropping one character leaves the folder with its
    // trailing separator. A folder that cannot be examined gets date 0.
    const auto dir =
        platform::fileLayer().status(platform::PathFromUtf8(path.substr(0, path.size() - 1)));
    e.Date = dir ? fileTimeToDateTime(dir->modified) : 0;
    e.Attr = faDirectory;
    e.Flags = ffDirectory | ffLastPart;
    e.Offset = header_.EndOfData;
    const std::int64_t end =
        static_cast<std::int64_t>(e.Offset) + static_cast<std::int64_t>(e.diskSize());
    // Offsets are 32-bit in the format, so an entry that would end beyond INT32_MAX is refused
    // before anything is written.
    if (end > INT32_MAX) ThrowWriteError(fileName_);
    WriteEntryHeader(e, e.Offset);
    header_.EndOfData = static_cast<std::int32_t>(end);
    header_.ArchiveInfo.FileCount++;
    header_.SegmentInfo.FileCount++;
    // A folder entry has no blocks: its header is its whole stored form, and EndOfData moves just
    // past it.
    WriteHeader();
    modified_ = true;
    entry_ = e;
}

TFileEntry TCustomArchiver::NewFileEntry(const std::string& path, const FileFacts& facts) {
    TFileEntry e;
    e.Name = StoredName(path);
    e.Segment = header_.Segment;
    e.Attr = facts.attr;
    e.Date = facts.date;
    e.Flags = ffFile;
    // An entry is enciphered when the whole archive is, or when oEncryptFiles is set for this
    // archive.
    if ((header_.ArchiveFlags & afCrypted) || Options.has(TOption::oEncryptFiles))
        e.Flags |= ffCrypted;
    // The clamp only keeps the field from wrapping. CheckStorable later refuses any file above
    // INT32_MAX.
    e.Size = static_cast<std::int32_t>(std::min<std::int64_t>(facts.size, INT32_MAX));
    // A file added on its own, with no total set, becomes the whole progress total.
    if (progressTotal_ == 0) progressTotal_ = static_cast<double>(facts.size);
    entry_ = e;
    return e;
}

bool TCustomArchiver::AcceptFile(const std::string& path, TFileEntry& e) {
    bool accept = true;
    // The handler may change the entry before it is stored, or refuse it.
    if (OnAddFile) OnAddFile(*this, e, accept);
    if (!accept) {  // counted as done
        // The size of a refused file still counts toward the progress, so the total is still
        // reached.
        progressDone_ += e.Size;
        ProgressStep();
        return false;
    }
    DisplayMessage(Text(messages_.AddingFile, {hostBareName(path), static_cast<double>(e.Size)}),
                   Text(messages_.AddingFile, {path, static_cast<double>(e.Size)}));
    return true;
}

void TCustomArchiver::CheckStorable(const std::string& path, std::int64_t size) const {
    // A name that would not come back the same (outside Windows-1252, or holding the
    // archive's separator or a colon) is refused instead of being stored changed.
    const std::string rel = startDir_.empty()
                                ? hostBareName(path)
                                : afterPrefix(path, startDir_).value_or(hostBareName(path));
    // On Windows a backslash in the relative part is a folder separator, not part of a name.
#ifdef _WIN32
    const char* const refused = ":";
#else
    const char* const refused = "\\:";
#endif
    // The round trip catches any character outside Windows-1252. Repacking skips these checks
    // because the inner name is the archiver's own temporary file.
    if (!repackingSolid_ && (rel.find_first_of(refused) != std::string::npos ||
                             platform::cp1252ToUtf8(platform::utf8ToCp1252(rel)) != rel))
        throw EArchiver(Text(messages_.UnsupportedName, {path}));
    // Sizes are 32-bit in the format: a larger file cannot be stored.
    if (size > INT32_MAX) throw EArchiver(Text(messages_.CannotOpenFile, {path}));
}

void TCustomArchiver::StoreFile(const std::string& path, std::int64_t size, TFileEntry& e,
                                FileStream* open) {
    // header_ and the progress are saved so that a failure can undo this file's counts and sizes.
    const TArchiveHeader saved = header_;
    const double doneBefore = progressDone_;
    try {
        CheckStorable(path, size);
        FileStream opened;
        if (!open && !opened.open(path, FileStream::Mode::Read))
            throw EArchiver(Text(messages_.CannotOpenFile, {path}));
        FileStream& source = open ? *open : opened;
        e.Offset = header_.EndOfData;
        e.PartSize = e.PartCompressedSize = e.CompressedSize = 0;
        std::int64_t pos = e.Offset;
        // The header goes out first with zero sizes to reserve its place; it is written again once
        // the blocks are done.
        WriteEntryHeader(e, pos);
        pos += static_cast<std::int64_t>(e.diskSize());
        WriteBlocks(e, source, path, pos);
        if (pos > INT32_MAX) ThrowWriteError(fileName_);
        e.Flags |= ffLastPart;
        WriteEntryHeader(e, e.Offset);
        header_.EndOfData = static_cast<std::int32_t>(pos);
        CountStoredFile(e);
    } catch (const std::exception& err) {
        // The archive stays as it was before this file: the next entry overwrites the partial
        // bytes, which lie after EndOfData and are never read.
        header_ = saved;
        // While repacking, the error is passed on so that the new archive is not saved over the
        // old one.
        if (repackingSolid_) throw;
        ApplyErrorPolicy(err, e);
        // The failed file counts as done, whatever part of it had been processed.
        progressDone_ = doneBefore + e.Size;
    }
}

void TCustomArchiver::CountStoredFile(const TFileEntry& e) {
    filesProcessed_++;
    header_.ArchiveInfo.FileCount++;
    header_.SegmentInfo.FileCount++;
    header_.ArchiveInfo.Size += e.Size;
    header_.ArchiveInfo.CompressedSize += e.CompressedSize;
    WriteHeader();
    modified_ = true;
    entry_ = e;
    // The in-memory file list is kept only with oMaintainFileDirectory.
    if (Options.has(TOption::oMaintainFileDirectory)) fileList_.push_back(e);
    if (OnFileAdded) OnFileAdded(*this, e);
}

void TCustomArchiver::WriteBlocks(TFileEntry& e, FileStream& source, const std::string& sourcePath,
                                  std::int64_t& pos) {
    const bool crypted = (e.Flags & ffCrypted) != 0;
    // The key is asked for once, before the first block.
    if (crypted) CryptKey(true);
    SourceCursor cursor{0, e.Size};
    while (cursor.left > 0) {
        // A batch of blocks is read (and compressed) into the slots, their checksums are
        // computed together, then they are written one after another.
        BlockBatch batch;
        FillBatch(source, sourcePath, cursor, batch);
        StoreBatch(e, batch, crypted, pos);
    }
}

void TCustomArchiver::KeepBlock(BlockBatch& batch, const unsigned char* plain, std::size_t n,
                                std::size_t out, SourceCursor& cursor) {
    unsigned char* slot = BatchSlot(batch.count);
    // A block counts as compressed only when strictly smaller. When compression saves nothing,
    // zlibCompress reports the input size (65536 in, 65536 out), and the plain bytes are kept.
    const bool compressed = out < n;
    // The uncompressed path reads straight into the slot, so no copy is needed then.
    if (!compressed && slot != plain) std::memcpy(slot, plain, n);
    batch.plain[batch.count] = n;
    batch.compressed[batch.count] = compressed;
    batch.stored[batch.count] = {slot, compressed ? out : n};
    ++batch.count;
    cursor.left -= static_cast<std::int64_t>(n);
    cursor.pos += static_cast<std::int64_t>(n);
}

void TCustomArchiver::FillBatch(FileStream& source, const std::string& sourcePath,
                                SourceCursor& cursor, BlockBatch& batch) {
    const std::size_t blockSize = static_cast<std::size_t>(header_.BlockSize);
    const std::size_t capacity = blockCapacity(header_.BlockSize);
    const bool compress = (header_.ArchiveFlags & afCompressed) != 0;
    const int level = zlibLevel(CompressionLevel);
    // Without an event in the way, two blocks at a time are compressed: the first on a second
    // thread while the next one is read and compressed here. The stored bytes are the same.
    const bool sideBySide =
        compress && ZlibCompressAnyThread() && buffer3_ && header_.BlockSize >= kSideBySideMinBlock;
    auto readFailed = [&] { return EArchiver(Text(messages_.CannotOpenFile, {sourcePath})); };
    while (batch.count < batchSlots_ && cursor.left > 0) {
        const std::size_t n = static_cast<std::size_t>(
            std::min<std::int64_t>(cursor.left, static_cast<std::int64_t>(blockSize)));
        unsigned char* slot = BatchSlot(batch.count);
        // A pair needs two free slots and at least one byte beyond this block; otherwise the
        // single-block path below runs.
        if (sideBySide && batch.count + 1 < batchSlots_ &&
            cursor.left > static_cast<std::int64_t>(n)) {
            struct Job {
                unsigned char* plain;  // the file's bytes
                unsigned char* slot;   // the compressed form
                std::size_t n = 0, out = 0;
                bool read = false, ok = false;
            };
            Job a{buffer2_.get(), slot};
            Job b{buffer3_.get(), BatchSlot(batch.count + 1)};
            a.n = n;
            b.n = static_cast<std::size_t>(std::min<std::int64_t>(
                cursor.left - static_cast<std::int64_t>(n), static_cast<std::int64_t>(blockSize)));
            // Block a is read before the thread starts. The file is then read only on the calling
            // thread, while the other thread only compresses a's buffer into a's slot.
            if (!source.readAt(cursor.pos, a.plain, a.n)) throw readFailed();
            auto first = [&] {
                b.read = source.readAt(cursor.pos + static_cast<std::int64_t>(a.n), b.plain, b.n);
                // Each compression may fill at most the slot's capacity.
                b.out = capacity;
                if (b.read) b.ok = zlibCompress(b.slot, b.out, b.plain, b.n, level);
            };
            auto second = [&] {
                a.out = capacity;
                a.ok = zlibCompress(a.slot, a.out, a.plain, a.n, level);
            };
            runSideBySide(first, second);
            // Failures are reported in the order the blocks come in.
            if (!a.ok) throw EArchiverCompress(messages_.CouldNotCompressBlock);
            KeepBlock(batch, a.plain, a.n, a.out, cursor);
            if (!b.read) throw readFailed();
            if (!b.ok) throw EArchiverCompress(messages_.CouldNotCompressBlock);
            KeepBlock(batch, b.plain, b.n, b.out, cursor);
            continue;
        }
        // Without afCompressed every block is kept as it is, so compressing it would be
        // wasted work (the inner archive of a solid archive is stored this way).
        if (!compress) {
            if (!source.readAt(cursor.pos, slot, n)) throw readFailed();
            KeepBlock(batch, slot, n, n, cursor);
        } else {
            // The plain bytes go to buffer2_ and the compressed form to the slot, so a block that
            // does not shrink is copied from buffer2_ by KeepBlock.
            if (!source.readAt(cursor.pos, buffer2_.get(), n)) throw readFailed();
            std::size_t out = capacity;
            if (!CompressBlock(slot, out, buffer2_.get(), n, level))
                throw EArchiverCompress(messages_.CouldNotCompressBlock);
            KeepBlock(batch, buffer2_.get(), n, out, cursor);
        }
    }
}

void TCustomArchiver::StoreBatch(TFileEntry& e, const BlockBatch& batch, bool crypted,
                                 std::int64_t& pos) {
    std::uint32_t checks[kBatchBlocks];
    // Checksums cover the bytes as they sit in the slots, compressed or plain, before any
    // enciphering.
    blockChecksums(batch.stored, batch.count, checks);
    unsigned char head[kBlockHeaderSize];
    for (std::size_t i = 0; i < batch.count; ++i) {
        const auto* data = static_cast<const unsigned char*>(batch.stored[i].data);
        std::size_t length = batch.stored[i].length;
        if (crypted) {
            // Enciphering reuses buffer2_. KeepBlock has already put every block's bytes in its
            // slot, so buffer2_ is free here. The length grows to length + p + 1.
            length = CryptBlock(buffer2_.get(), data, length);
            data = buffer2_.get();
        }
        // The sign of the stored length tells readers how to read the block: positive means
        // compressed, negative means kept as it is.
        const std::int32_t stored = batch.compressed[i] ? static_cast<std::int32_t>(length)
                                                        : -static_cast<std::int32_t>(length);
        encodeBlockHeader(head, stored, checks[i]);
        if (!file_.writeAt(pos, head, kBlockHeaderSize) ||
            !file_.writeAt(pos + static_cast<std::int64_t>(kBlockHeaderSize), data, length))
            ThrowWriteError(fileName_);
        const std::size_t n = batch.plain[i];
        // Each stored block counts its header as well. For example, 400 compressed bytes,
        // enciphered, give 400 + 0 + 1 = 401 bytes plus kBlockHeaderSize.
        const std::int64_t storedBytes = static_cast<std::int64_t>(length + kBlockHeaderSize);
        pos += storedBytes;
        if (pos > INT32_MAX) ThrowWriteError(fileName_);
        e.PartSize += static_cast<std::int32_t>(n);
        e.PartCompressedSize += static_cast<std::int32_t>(storedBytes);
        e.CompressedSize += static_cast<std::int32_t>(storedBytes);
        header_.SegmentInfo.Size += static_cast<double>(n);
        header_.SegmentInfo.CompressedSize += static_cast<double>(storedBytes);
        progressDone_ += static_cast<double>(n);
        ProgressStep();
    }
}

// --- repacking a solid archive -------------------------------------------------------------------

void TCustomArchiver::BeforeClose() {
    // Only a solid archive has an inner archive to repack.
    if (!solid_) return;
    const std::string comment = header_.Comment;
    // An inner archive without a name is kept open to be read from when repacking.
    FileStream unnamed;
    // The inner archive's file has no name, so its handle is moved aside to be read while it is
    // repacked.
    if (solidTempUnlinked_) unnamed.swap(file_);
    // When the archive was opened read-only, the result of closing it is not checked.
    const bool innerOk = readOnly_ || file_.close();
    file_.close();
    // The outer archive's options, segment size and name come back before anything is written.
    Options = rememberedOptions_;
    maxSegmentSize_ = rememberedMaxSegmentSize_;
    const std::string temp = solidTempName_;
    const std::string real = rememberedFileName_;
    fileName_ = real;
    if (!innerOk) ThrowWriteError(temp);
    const auto facts = regularFileFacts(temp);
    const double innerDate = facts ? facts->date : 0;
    // File dates move in 2-second steps, so the modified flag decides as well. A read-only open
    // never writes the archive's file.
    const bool changed = modified_ || (solidInnerDate_ != 0 && solidInnerDate_ != innerDate);
    // Nothing is written when the inner archive is unchanged, or when it was opened read-only.
    if (!changed || readOnlyOpen_) return;

    // While this flag is set, CreateArchive opens its file without following links, AddFile skips
    // OnAddFile, CheckStorable skips the name checks, and StoreFile passes errors on.
    repackingSolid_ = true;
    // The destructor closes the file and restores the name and the flag on every exit, exceptions
    // included.
    struct Finally {
        TCustomArchiver& a;
        const std::string& real;
        ~Finally() {
            a.file_.close();
            a.fileName_ = real;
            a.repackingSolid_ = false;
        }
    } finally{*this, real};
    // Written beside the archive, flushed and renamed over it: the previous file stays whole
    // until the new one is complete and on the disk.
    try {
        platform::SaveFileAtomically(platform::PathFromUtf8(real), [&](const fs::path& part) {
            // During the save, fileName_ names the part file, so write errors and CreateArchive
            // refer to it.
            fileName_ = platform::PathToUtf8(part);
            WriteSolidArchive(temp, comment, unnamed.isOpen() ? &unnamed : nullptr);
        });
    } catch (const platform::FileError& err) {
        // The archive's own words for what the platform could not do.
        if (err.operation() == platform::FileOperation::Replace)
            throw EArchiver(Text(messages_.CouldNotRenameArchive, {fileName_, real}));
        if (err.operation() == platform::FileOperation::ReadOnlyTarget)
            throw EArchiver(messages_.ArchiveIsReadOnly);
        // A failure to create the part file is reported under the archive's own name; any other
        // failure under the part file's name.
        ThrowWriteError(err.operation() == platform::FileOperation::Create ? real : fileName_);
    }
}

void TCustomArchiver::WriteSolidArchive(const std::string& innerArchive, const std::string& comment,
                                        FileStream* inner) {
    // CreateArchive runs under the restored outer options; afSolid is then set whatever those
    // options say.
    CreateArchive();
    header_.ArchiveFlags |= afSolid;
    if (!comment.empty()) {
        header_.Comment = comment;
        // EndOfData is moved past the longer header before the single entry is written.
        header_.EndOfData = static_cast<std::int32_t>(header_.diskSize());
        WriteHeader();
    }
    {
        OperationScope op(*this, OperationKind::Adding);
        DisplayMessage(messages_.CompressingSolidArchive, messages_.CompressingSolidArchive);
        if (inner) {
            // Its facts as the file's would be: written just now, ready to be archived.
            const FileFacts facts{inner->size(), fileTimeToDateTime(std::time(nullptr)), faArchive};
            TFileEntry e = NewFileEntry(innerArchive, facts);
            StoreFile(innerArchive, facts.size, e, inner);
        } else if (!AddFile(innerArchive)) {
            // Unlike AddFile's other callers, a file that cannot be stored here aborts the repack,
            // so the old archive is kept.
            throw EArchiver(Text(messages_.CannotOpenFile, {innerArchive}));
        }
    }
    // A failed close is an error, so a file that may be incomplete is never put in the archive's
    // place.
    if (!file_.close()) ThrowWriteError(fileName_);
}

}  // namespace vertek::archive
