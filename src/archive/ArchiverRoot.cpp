/*
 * Implements the core of the archive component: opening and closing, reading and writing the
 * header, the nesting bracket around operations with progress and timing reports, the error
 * policy, key entry and pass-through block steps. Open runs DoOpen, which remembers the file name,
 * options and segment size, reads or creates the archive, asks OnAcceptArchive, allocates buffers
 * and may enumerate; Close and a failed open put those values back and release state.
 * StartOperation and FinishOperation count nesting_, and while it is above zero IsBusy makes Open,
 * Close and the calls built on them do nothing. People are reached only through Prompt(), and each
 * event is called when assigned.
 */
#include "archive/ArchiverRoot.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "archive/ArchiveRecords.h"
#include "archive/ByteCoding.h"
#include "platform/DurableSave.h"

namespace vertek::archive {

// Starting with the automatic language fills messages_ and the dialog captions before anything can
// raise an error or ask a question.
TArchiverRoot::TArchiverRoot() { SetLanguage(TLanguage::lgAutomatic); }

TArchiverRoot::~TArchiverRoot() {
    // The deeper classes close while their steps still exist; this only releases what is left.
    if (open_ && solid_) RestoreAfterSolid();
    file_.close();
}

void TArchiverRoot::SetBlockSize(std::int32_t value) {
    // A value outside kMinBlockSize to kMaxBlockSize is ignored, and the previous size stays.
    if (value < kMinBlockSize || value > kMaxBlockSize) return;
    blockSize_ = value;
}

void TArchiverRoot::SetFileName(const std::string& name) {
    // Setting the same name leaves an open archive open; any other name closes it first.
    if (name == fileName_) return;
    Close();
    if (open_) return;  // busy: the archive stays as it is
    fileName_ = name;
}

void TArchiverRoot::SetLanguage(TLanguage language) {
    language_ = language;
    messages_ = builtInMessages(language);
    fillDialogCaptions(language);
}

std::string TArchiverRoot::Text(const std::string& pattern,
                                std::initializer_list<FormatArg> args) const {
    return formatMessage(pattern, args, ThousandsSeparator());
}

std::string TArchiverRoot::SizeAndDate(double size, double date) const {
    return Text("%.0n bytes  %s", {size, formatDateTime(date)});
}

char TArchiverRoot::ThousandsSeparator() const {
    // The automatic setting is resolved first; English and both Chinese variants group thousands
    // with ',', every other language with '.'.
    const TLanguage l = language_ == TLanguage::lgAutomatic ? automaticLanguage() : language_;
    return l == TLanguage::lgEnglish || l == TLanguage::lgChinese || l == TLanguage::lgChineseGB
               ? ','
               : '.';
}

void TArchiverRoot::ThrowDamaged() const {
    // ThrowDamaged, ThrowReadError and ThrowWriteError raise EArchiver with the pattern filled
    // with the relevant name; none of them returns.
    throw EArchiver(Text(messages_.DamagedArchive, {fileName_}));
}

void TArchiverRoot::ThrowReadError() const {
    throw EArchiver(Text(messages_.ReadError, {fileName_}));
}

void TArchiverRoot::ThrowWriteError(const std::string& path) const {
    throw EArchiver(Text(messages_.WriteError, {path}));
}

void TArchiverRoot::DisplayMessage(const std::string& display, const std::string& log) {
    if (OnDisplayMessage) OnDisplayMessage(*this, display);
    if (OnAddToLog) OnAddToLog(*this, log);
}

bool TArchiverRoot::IsBusy() {
    // nesting_ above zero means an operation is running; busy is reported whether or not
    // oShowBusyMessage shows the warning.
    if (nesting_ <= 0) return false;
    if (Options.has(TOption::oShowBusyMessage))
        Prompt().messageBox(TMessageKind::Warning, dialogCaptions().Warning,
                            Text(messages_.ArchiverBusy, {ClassName()}), TMessageButtons::Ok);
    return true;
}

bool TArchiverRoot::IsEmpty() const {
    // Both counts are widened to 64 bits before adding, so the sum cannot overflow.
    return static_cast<std::int64_t>(header_.ArchiveInfo.FileCount) +
               header_.SegmentInfo.FileCount ==
           0;
}

// --- opening and closing ---------------------------------------------------------------------

void TArchiverRoot::Open() {
    if (IsBusy() || open_) return;
    DoOpen();
}

void TArchiverRoot::DoOpen() {
    if (open_) return;
    // opening_ stays true until the whole open succeeds; every exit by exception clears it in the
    // handler below.
    opening_ = true;
    modified_ = false;
    readOnlyOpen_ = OpenReadOnly || forceReadOnlyOpen_;
    createdAtOpen_ = false;
    fileList_.clear();
    if (OnClearFileList) OnClearFileList(*this);
    // Name, options and maximum segment size are remembered here so that Close and a failed open
    // can restore them after a solid archive changed them.
    rememberedFileName_ = fileName_;
    rememberedOptions_ = Options;
    rememberedMaxSegmentSize_ = maxSegmentSize_;
    try {
        if (OnBeforeOpen) OnBeforeOpen(*this);
        if (fileName_.empty()) throw EArchiver(messages_.FileNameNeeded);
        // A missing file is created unless the open is read-only; CreateArchive in this class only
        // raises CanNotCreateArchive.
        if (!fileExists(fileName_)) {
            // Reading never creates anything in the user's place.
            if (readOnlyOpen_) throw EArchiver(Text(messages_.CannotOpenFile, {fileName_}));
            CreateArchive();
            createdAtOpen_ = true;
        } else {
            OpenExistingArchive();
        }
        bool accept = true;
        // OnAcceptArchive may refuse the header just read; the refusal unwinds through the handler
        // below like any other error.
        if (OnAcceptArchive) OnAcceptArchive(*this, header_, accept);
        if (!accept) throw EArchiver(messages_.AcceptArchiveFailed);
        readingTotal_ = header_.ArchiveInfo.CompressedSize;
        // open_ is set before AllocateBuffers and AfterOpen so the steps that follow see an open
        // archive.
        open_ = true;
        AllocateBuffers();
        if (!header_.Comment.empty() && OnShowComment) OnShowComment(*this, header_.Comment);
        AfterOpen();
        if (OnAfterOpen) OnAfterOpen(*this);
        if (Options.has(TOption::oEnumerateAfterOpen) ||
            Options.has(TOption::oMaintainFileDirectory)) {
            // While this flag is set, ProgressStep maps progress into the upper half of the bar.
            enumeratingAfterOpen_ = true;
            EnumerateAfterOpen();
            enumeratingAfterOpen_ = false;
        }
    } catch (...) {
        // A failed open leaves the component closed, without repacking anything; the header
        // keeps what was read.
        opening_ = unpackingSolid_ = enumeratingAfterOpen_ = false;
        file_.close();
        if (solid_) RestoreAfterSolid();
        // Settings are restored only when solid archives are involved, either now or at the start
        // of the open.
        if (Options.has(TOption::oCreateSolidArchives) ||
            rememberedOptions_.has(TOption::oCreateSolidArchives)) {
            Options = rememberedOptions_;
            maxSegmentSize_ = rememberedMaxSegmentSize_;
            fileName_ = rememberedFileName_;
        }
        open_ = false;
        // Buffers are kept while an operation is still running.
        if (nesting_ == 0) FreeBuffers();
        key_.clear();
        throw;
    }
    opening_ = false;
}

void TArchiverRoot::RestoreAfterSolid() {
    // Removes the solid temporary file if one was made, clears the solid state and brings back the
    // name given before the open.
    if (!solidTempName_.empty())
        platform::RemoveFileQuietly(platform::PathFromUtf8(solidTempName_));
    solidTempName_.clear();
    solidTempUnlinked_ = false;
    solid_ = false;
    solidReadOnly_ = false;
    solidInnerDate_ = 0;
    fileName_ = rememberedFileName_;
}

void TArchiverRoot::Close() {
    if (IsBusy()) return;
    closing_ = true;
    // With nothing open, only a stray handle is released and no events run.
    if (!open_) {
        file_.close();
        closing_ = false;
        return;
    }
    // Finally runs on every way out, including exceptions from OnBeforeClose, BeforeClose or the
    // header write, so the component always ends closed with its key and file list cleared.
    struct Finally {
        TArchiverRoot& r;
        ~Finally() {
            r.file_.close();
            if (r.solid_) r.RestoreAfterSolid();
            r.key_.clear();
            r.open_ = false;
            if (r.rememberedOptions_.has(TOption::oCreateSolidArchives)) {
                r.Options = r.rememberedOptions_;
                r.fileName_ = r.rememberedFileName_;
                r.maxSegmentSize_ = r.rememberedMaxSegmentSize_;
            }
            if (r.nesting_ == 0) r.FreeBuffers();
            r.fileList_.clear();
            r.closing_ = false;
        }
    } finally{*this};
    if (OnBeforeClose) OnBeforeClose(*this);
    BeforeClose();
    // With oCreateReadOnly a writable archive gets afReadOnly in its header before closing; an
    // archive opened read-only, or already marked, is left as it is.
    if (file_.isOpen() && Options.has(TOption::oCreateReadOnly) && !readOnly_ && !readOnlyOpen_ &&
        !(header_.ArchiveFlags & afReadOnly)) {
        header_.ArchiveFlags |= afReadOnly;
        WriteHeader();
    }
    // A failed final write-back counts as an error only for a file opened for writing.
    if (file_.isOpen() && !readOnly_ && !file_.close()) ThrowWriteError(fileName_);
    if (OnClearFileList) OnClearFileList(*this);
    // OnAfterClose is skipped while the component is being destroyed.
    if (OnAfterClose && !destroying_) OnAfterClose(*this);
}

bool TArchiverRoot::DeleteArchive() {
    if (IsBusy()) return false;
    // A read-only component, or an archive opened read-only, refuses deletion by throwing rather
    // than by returning false.
    if (OpenReadOnly || (open_ && readOnlyOpen_)) throw EArchiver(messages_.ArchiveIsReadOnly);
    // While open, fileName_ may differ from the name given before the open, so the remembered name
    // is used.
    const std::string name = open_ ? rememberedFileName_ : fileName_;
    Close();
    // Close does nothing while busy; the archive is then left in place.
    if (open_) return false;
    if (name.empty() || !fileExists(name)) return false;
    std::error_code ec;
    platform::fileLayer().remove(platform::PathFromUtf8(name), ec);
    return !ec;
}

void TArchiverRoot::CreateArchive() { throw EArchiver(messages_.CanNotCreateArchive); }

void TArchiverRoot::OpenExistingArchive() {
    file_.close();
    // readOnly_ starts true and is cleared only by a successful read-write open.
    readOnly_ = true;
    bool opened = false;
    // The read-only attribute is the owner's write permission; a file without it is only read,
    // even by a user whose rights would allow writing.
    const auto facts = platform::fileLayer().status(platform::PathFromUtf8(fileName_));
    const bool readOnlyAttribute = facts && facts->readOnly;
    if (WantsWriteAccess() && !readOnlyAttribute && !readOnlyOpen_) {
        opened = file_.open(fileName_, FileStream::Mode::ReadWrite);
        readOnly_ = !opened;
    }
    // A read-only open refuses anything but a regular file (and never waits on a FIFO).
    const auto readMode = readOnlyOpen_ ? FileStream::Mode::ReadRegular : FileStream::Mode::Read;
    // When read-write was not tried or did not succeed, the file is opened for reading; if that
    // also fails, CannotOpenFile is raised.
    if (!opened && !file_.open(fileName_, readMode))
        throw EArchiver(Text(messages_.CannotOpenFile, {fileName_}));
    ReadHeader();
    filesProcessed_ = 0;
}

std::string TArchiverRoot::CreateUniqueFile(const std::string& dir) {
    const std::uint32_t tick = tickCount();
    // At most 1001 names are tried.
    for (std::uint32_t i = 0; i <= 1000; ++i) {
        char name[32];
        // Names are the hexadecimal of tick + 1 up to tick + 1001; tick 0x1F gives
        // "~Archiv-20.tmp" first. dir is joined directly, so it must already end in a separator.
        std::snprintf(name, sizeof name, "~Archiv-%X.tmp", static_cast<unsigned>(tick + i + 1));
        const std::string path = dir + name;
        FileStream f;
        // Exclusive creation: an existing file or link under the name is never used.
        if (f.open(path, FileStream::Mode::CreateExclusive)) return path;
        // Any failure other than an existing file stops the search, and CanNotBuildTempFileName is
        // raised.
        if (f.openError() != std::errc::file_exists) break;
    }
    throw Error(messages_.CanNotBuildTempFileName);
}

// --- header ------------------------------------------------------------------------------------

std::int32_t TArchiverRoot::Signature() {
    std::int32_t s = kSignature;
    if (OnGetSignature) OnGetSignature(*this, s);
    return s;
}

void TArchiverRoot::ReadHeader() {
    header_ = TArchiveHeader{};
    const std::int64_t fileSize = file_.size();
    unsigned char fixed[kHeaderFixedSize];
    // Each failure closes the file before raising, so a refused archive leaves no open handle.
    auto fail = [&](auto&& raise) {
        file_.close();
        raise();
    };
    // A file under 4 bytes, an unreadable start or a foreign signature is refused first; the
    // signature found is kept in header_ whenever at least 4 bytes exist.
    if (fileSize < 4 || !file_.readAt(0, fixed, 4) || coding::getI32(fixed) != Signature()) {
        if (fileSize >= 4) header_.Signature = coding::getI32(fixed);
        fail([&] { throw EArchiver(Text(messages_.BadSignature, {fileName_})); });
    }
    if (!file_.readAt(0, fixed, kHeaderFixedSize)) fail([&] { ThrowReadError(); });
    decodeHeaderFixed(fixed, header_);
    // A newer format version is refused with Error, not EArchiver.
    if (header_.Version > kVersion) fail([&] { throw Error(messages_.UnknownVersion); });
    unsigned char len[4];
    if (!file_.readAt(kHeaderFixedSize, len, 4)) fail([&] { ThrowReadError(); });
    const std::int32_t commentLength = coding::getI32(len);
    // The comment length must be non-negative and at most the file size minus kHeaderSize, so a
    // damaged value cannot drive the resize below.
    if (commentLength < 0 || static_cast<std::int64_t>(commentLength) >
                                 fileSize - static_cast<std::int64_t>(kHeaderSize))
        fail([&] { ThrowDamaged(); });
    header_.Comment.resize(static_cast<std::size_t>(commentLength));
    if (commentLength > 0 &&
        !file_.readAt(kHeaderSize, header_.Comment.data(), header_.Comment.size()))
        fail([&] { ThrowReadError(); });
    // This system writes and reads single-file archives only: a segment of a spanned archive
    // is refused before anything else is read.
    if (!(header_.ArchiveFlags & afLastSegment) || header_.Segment != 1)
        fail([&] { throw EArchiver(Text(messages_.SegmentedNotSupported, {fileName_})); });
    // Numbers that make us allocate or seek must lie within the file.
    if (header_.BlockSize < kMinBlockSize || header_.BlockSize > kMaxBlockSize ||
        header_.EndOfData < static_cast<std::int64_t>(header_.diskSize()) ||
        header_.EndOfData > fileSize)
        fail([&] { ThrowDamaged(); });
}

void TArchiverRoot::WriteHeader() {
    // User data is zeroed before OnWriteUserData, so bytes held from an earlier header are not
    // written again unless the handler sets them.
    header_.UserData.fill(0);
    if (OnWriteUserData) OnWriteUserData(*this, header_.UserData);
    const std::string bytes = encodeHeader(header_);
    if (!file_.writeAt(0, bytes.data(), bytes.size())) ThrowWriteError(fileName_);
    if (OnAfterHeaderUpdate) OnAfterHeaderUpdate(*this);
}

// --- operation bracket and progress ------------------------------------------------------------

void TArchiverRoot::AllocateBuffers() {
    // The header's block size is used when it is valid, so the buffers fit the blocks of the open
    // archive; otherwise the configured blockSize_ is used.
    const std::int32_t bs = header_.BlockSize >= kMinBlockSize && header_.BlockSize <= kMaxBlockSize
                                ? header_.BlockSize
                                : blockSize_;
    const std::size_t cap = blockCapacity(bs) + 16;  // + room for the enciphering padding
    // Buffers are replaced only when the capacity changes, so repeated calls reuse them.
    if (bufferSize_ != cap) {
        buffer1_.reset(new unsigned char[cap]);
        buffer2_.reset(new unsigned char[cap]);
        bufferSize_ = cap;
        // batchSlots_ is at least 1 and grows with how many buffers of this capacity fit in
        // kBatchBudget, up to kBatchBlocks; the batch buffer and buffer3_ exist only when it
        // exceeds 1.
        batchSlots_ = std::min(kBatchBlocks, 1 + kBatchBudget / cap);
        batchBuffer_.reset(batchSlots_ > 1 ? new unsigned char[(batchSlots_ - 1) * cap] : nullptr);
        buffer3_.reset(batchSlots_ > 1 ? new unsigned char[cap] : nullptr);
    }
}

void TArchiverRoot::FreeBuffers() {
    buffer1_.reset();
    buffer2_.reset();
    batchBuffer_.reset();
    buffer3_.reset();
    batchSlots_ = 1;
    bufferSize_ = 0;
}

void TArchiverRoot::StartOperation(OperationKind kind) {
    kind_ = kind;
    // Only the outermost start resets the yes-to-all answers, counters and start time, allocates
    // buffers and reports the first progress.
    if (nesting_++ > 0) return;
    yesToAllErrors_ = yesToAllOverwrite_ = false;
    progressTotal_ = progressDone_ = 0;
    filesProcessed_ = 0;
    startTick_ = tickCount();
    AllocateBuffers();
    if (OnStartOperation) OnStartOperation(*this);
    ProgressStep();
}

void TArchiverRoot::FinishOperation() {
    // A finish without a matching start is ignored; only the finish that brings nesting_ to zero
    // does the rest.
    if (nesting_ <= 0 || --nesting_ > 0) return;
    // An open archive keeps its buffers for the next operation.
    if (!open_) FreeBuffers();
    kind_ = OperationKind::None;
    if (OnFinishOperation) OnFinishOperation(*this);
    progressTotal_ = progressDone_ = 0;
    // The key of an enciphered archive is kept for later operations; any other key is forgotten.
    if (!(header_.ArchiveFlags & afCrypted)) key_.clear();
}

void TArchiverRoot::ProgressStep() {
    double pct = 0;
    // With oOpenSingleSegment progress counts files of the segment; otherwise it is the amount
    // done against progressTotal_.
    if (Options.has(TOption::oOpenSingleSegment)) {
        if (header_.SegmentInfo.FileCount > 0)
            pct = static_cast<double>(filesProcessed_) / header_.SegmentInfo.FileCount * 100.0;
    } else if (progressTotal_ > 0) {
        pct = progressDone_ / progressTotal_ * 100.0;
    }
    // Nearest integer, halves to the even neighbour (the default rounding mode); a damaged
    // archive's totals must not push the bar outside its range.
    pct = std::clamp(std::nearbyint(pct), 0.0, 100.0);
    int percent = static_cast<int>(pct);
    // Example: 250 of 1000 gives 25; while a solid archive is unpacked that becomes 12, in the
    // first half of the bar, and while enumerating after open 25 becomes 62, in the second half.
    if (unpackingSolid_) percent /= 2;
    if (enumeratingAfterOpen_) percent = percent / 2 + 50;
    if (OnFileProgress) OnFileProgress(*this, percent);
    if (OnShowTiming) {
        const double elapsedMs =
            static_cast<double>(static_cast<std::uint32_t>(tickCount() - startTick_));
        double remainingMs = 0;
        // Remaining time is the amount left divided by the rate so far: 200 of 1000 done in 4000
        // ms is 0.05 per ms, leaving 16000 ms. Both times are passed as fractions of a day.
        if (progressDone_ > 0 && progressTotal_ > progressDone_)
            remainingMs =
                (progressTotal_ - progressDone_) / (progressDone_ / std::max(elapsedMs, 1.0));
        OnShowTiming(*this, elapsedMs / 86400000.0, remainingMs / 86400000.0);
    }
}

// --- error policy ------------------------------------------------------------------------------

void TArchiverRoot::ApplyErrorPolicy(const std::exception& e, const TFileEntry& entry,
                                     std::exception_ptr error) {
    // EAbort always passes through unchanged, since stopping has already been chosen.
    if (dynamic_cast<const EAbort*>(&e)) std::rethrow_exception(error);
    TErrorAction answer = ErrorAction;
    // OnError receives the configured action and may replace it for this error only.
    if (OnError) OnError(*this, e, entry, answer);
    bool goOn = false;
    switch (answer) {
        case TErrorAction::eaContinue:
            goOn = true;
            break;
        case TErrorAction::eaAbort:
            goOn = false;
            break;
        case TErrorAction::eaAsk:
            // After YesToAll the dialog is skipped until the next outermost StartOperation resets
            // the flag.
            if (yesToAllErrors_) {
                goOn = true;
                break;
            }
            {
                const TDialogCaptions& c = dialogCaptions();
                TContinueRequest request;
                request.title = c.Confirmation;
                request.errorCaption = c.Error;
                request.message = e.what();
                request.fileCaption = c.AFile;
                request.fileName = shortenName(entry.Name);
                request.sizeAndDate = SizeAndDate(entry.Size, entry.Date);
                request.question = c.CanContinue;
                SetAnswerCaptions(request);
                switch (Prompt().askContinue(request)) {
                    case TContinueAnswer::Yes:
                        goOn = true;
                        break;
                    case TContinueAnswer::YesToAll:
                        goOn = true;
                        yesToAllErrors_ = true;
                        break;
                    case TContinueAnswer::No:
                        goOn = false;
                        break;
                }
            }
            break;
    }
    if (goOn) {
        // Continuing counts the failed entry's size as done, so progress can still reach its
        // total.
        progressDone_ += entry.Size;
        return;
    }
    // A stop chosen through the dialog or a handler ends as the silent EAbort; with eaAbort and no
    // handler the original exception is rethrown.
    if (ErrorAction == TErrorAction::eaAsk || OnError) throw EAbort();
    std::rethrow_exception(error);
}

// --- keys and block steps ----------------------------------------------------------------------

const std::string& TArchiverRoot::CryptKey(bool forNewArchive) {
    // Once known, the key is reused until it is cleared.
    if (!key_.empty()) return key_;
    std::string key;
    // OnEnterCryptKey supplies the key for a new archive and OnRequestCryptKey for an existing
    // one; without the handler a person is asked.
    if (forNewArchive && OnEnterCryptKey) {
        OnEnterCryptKey(*this, key);
    } else if (!forNewArchive && OnRequestCryptKey) {
        OnRequestCryptKey(*this, key);
    } else if (!forNewArchive) {
        // For an existing archive the key is asked once, and a cancel aborts silently.
        auto k = Prompt().askKey(dialogCaptions().Confirmation, messages_.EnterDecryptKey);
        if (!k) throw EAbort();
        key = *k;
    } else {
        constexpr std::size_t kMinKeyLength = 10;
        // A person may retry as often as they like; an unattended prompt that keeps giving a
        // refused key must not loop for ever.
        for (int attempt = 0;; ++attempt) {
            // After 20 refused tries the loop aborts instead of asking again.
            if (attempt == 20) throw EAbort();
            auto k = Prompt().askKey(dialogCaptions().Confirmation, messages_.EnterCryptKey);
            if (!k) throw EAbort();
            // A key shorter than 10 bytes is refused with a warning and asked for again.
            if (k->size() < kMinKeyLength) {
                Prompt().messageBox(
                    TMessageKind::Warning, dialogCaptions().Warning,
                    Text(messages_.KeyTooShort, {static_cast<std::int64_t>(kMinKeyLength)}),
                    TMessageButtons::Ok);
                continue;
            }
            auto confirm =
                Prompt().askKey(dialogCaptions().Confirmation, messages_.ConfirmCryptKey);
            if (!confirm) throw EAbort();
            // The key must be typed twice the same; a mismatch starts over with a new key.
            if (*confirm != *k) {
                Prompt().messageBox(TMessageKind::Warning, dialogCaptions().Warning,
                                    messages_.KeyNotConfirmed, TMessageButtons::Ok);
                continue;
            }
            key = *k;
            break;
        }
    }
    // A handler that leaves the key empty aborts just as a cancel does.
    if (key.empty()) throw EAbort();
    // Keys are cut to their first 512 bytes.
    key_ = key.substr(0, 512);
    return key_;
}

// At this level there is no codec, so both compression steps report failure.
bool TArchiverRoot::CompressBlock(unsigned char*, std::size_t&, const unsigned char*, std::size_t,
                                  int) {
    return false;
}

bool TArchiverRoot::UncompressBlock(unsigned char*, std::size_t&, const unsigned char*,
                                    std::size_t) {
    return false;
}

// Without a cipher, both cipher steps copy n bytes unchanged and report length n; dest must hold n
// bytes.
std::size_t TArchiverRoot::CryptBlock(unsigned char* dest, const unsigned char* src,
                                      std::size_t n) {
    std::copy(src, src + n, dest);
    return n;
}

std::optional<std::size_t> TArchiverRoot::DecryptBlock(unsigned char* dest,
                                                       const unsigned char* src, std::size_t n) {
    std::copy(src, src + n, dest);
    return n;
}

}  // namespace vertek::archive
