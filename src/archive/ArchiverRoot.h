#pragma once
// TArchiverRoot: the state, properties, events and operations that reading and writing share:
// opening and closing, header I/O, the operation bracket with its progress, the busy test and
// the error policy. TCustomExtractor (reading), TCustomArchiver (writing) and TArchiver (the
// zlib and Blowfish block steps) build on it.
//
// One thread: everything runs on the caller's thread; events may call back into the component,
// and the busy test refuses a second operation while one runs. Anything that needs a person
// goes through the ArchiverPrompt (by default an UnattendedPrompt that answers at once).

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "archive/ArchiveFormat.h"
#include "archive/ArchiverErrors.h"
#include "archive/ArchiverMisc.h"
#include "archive/ArchiverPrompt.h"
#include "archive/Messages.h"

namespace vertek::archive {

enum class TOption {
    oStoreEmptyFolders = 0,
    oShowEmptyFolders = 1,
    oCreateReadOnly = 2,
    oCreateSolidArchives = 3,
    oCompress = 4,
    oCrypt = 5,
    oEraseFirstDisk = 6,
    oEraseNewDisk = 7,
    oConfirmFileDeletion = 8,
    oEnumerateAfterOpen = 9,
    oIncludeStartingDirectory = 10,
    oRecurseFolders = 11,
    oOpenSingleSegment = 12,
    oRestorePath = 13,
    oSecureAccess = 14,
    oWriteSFXCode = 15,
    oEncryptFiles = 16,
    oMaintainFileDirectory = 17,
    oNoSpanning = 18,
    oShowBusyMessage = 19,
    oDoNotUpdateFirstSegment = 20,
};

// A set of TOption; bit k holds option k.
class TOptions {
public:
    TOptions() = default;
    TOptions(std::initializer_list<TOption> options) {
        for (TOption o : options) *this += o;
    }
    static TOptions fromBits(std::uint32_t bits) {
        TOptions o;
        o.bits_ = bits;
        return o;
    }
    bool has(TOption o) const { return (bits_ >> static_cast<int>(o)) & 1u; }
    TOptions& operator+=(TOption o) {
        bits_ |= 1u << static_cast<int>(o);
        return *this;
    }
    TOptions& operator-=(TOption o) {
        bits_ &= ~(1u << static_cast<int>(o));
        return *this;
    }
    std::uint32_t bits() const { return bits_; }
    bool operator==(const TOptions&) const = default;

private:
    std::uint32_t bits_ = 0;
};

enum class TErrorAction { eaContinue, eaAbort, eaAsk };

class TArchiverRoot;
using TNotifyEvent = std::function<void(TArchiverRoot& sender)>;

class TArchiverRoot {
public:
    static constexpr std::int32_t kDefaultBlockSize = 65536;

    TArchiverRoot();
    virtual ~TArchiverRoot();
    TArchiverRoot(const TArchiverRoot&) = delete;
    TArchiverRoot& operator=(const TArchiverRoot&) = delete;

    // The class name shown in the busy message.
    virtual std::string ClassName() const { return "TArchiverRoot"; }

    // --- properties -------------------------------------------------------------------------
    // Values below 1024 (and above kMaxBlockSize) are ignored.
    std::int32_t BlockSize() const { return blockSize_; }
    void SetBlockSize(std::int32_t value);

    TErrorAction ErrorAction = TErrorAction::eaAsk;

    // A host path (UTF-8). Setting a different name first closes the archive.
    const std::string& FileName() const { return fileName_; }
    void SetFileName(const std::string& name);

    std::string Filter = "*.*";

    // Read-only opening. When set, Open never opens the file for writing (nor creates it: a
    // missing file fails with CannotOpenFile), additions, comments and DeleteArchive are
    // refused with ArchiveIsReadOnly, and Close never writes the file (a solid archive is never
    // repacked). Taken into account at opening; changing it while open has no effect until
    // the next Open.
    bool OpenReadOnly = false;

    TLanguage Language() const { return language_; }
    void SetLanguage(TLanguage language);  // fills Messages and the dialog captions

    const TArchMessages& Messages() const { return messages_; }
    void SetMessages(const TArchMessages& messages) { messages_ = messages; }

    TOptions Options{TOption::oStoreEmptyFolders, TOption::oCompress,
                     TOption::oEraseNewDisk,      TOption::oConfirmFileDeletion,
                     TOption::oRecurseFolders,    TOption::oRestorePath,
                     TOption::oSecureAccess,      TOption::oShowBusyMessage};

    // The prompt the component asks when a person is needed; nullptr restores the built-in
    // UnattendedPrompt. Not owned.
    void SetPrompt(ArchiverPrompt* prompt) { prompt_ = prompt; }
    ArchiverPrompt& Prompt() { return prompt_ ? *prompt_ : defaultPrompt_; }
    UnattendedPrompt& DefaultPrompt() { return defaultPrompt_; }

    // --- state ------------------------------------------------------------------------------
    const TArchiveHeader& Header() const { return header_; }
    const TFileEntry& FileEntry() const { return entry_; }
    bool IsOpen() const { return open_; }
    bool IsSolid() const { return solid_; }
    // The entries seen (with oMaintainFileDirectory).
    const std::vector<TFileEntry>& FileList() const { return fileList_; }

    // --- operations -------------------------------------------------------------------------
    // Opens FileName, creating a new archive when no such file exists. Nothing while busy or
    // when already open. A failure leaves the component closed.
    void Open();
    // Closes the archive; a solid archive whose content changed (something was added) is
    // compressed into its file now. An archive that was only read is never written.
    void Close();
    bool IsEmpty() const;
    // Closes the archive and deletes its file; false when busy or when deleting failed. Raises
    // ArchiveIsReadOnly with OpenReadOnly (or while open read-only).
    bool DeleteArchive();
    // The archive is open read-only (OpenReadOnly at opening, or a read-only extraction).
    bool IsOpenReadOnly() const { return open_ && readOnlyOpen_; }
    // An operation is running; with oShowBusyMessage asking also shows the busy message.
    bool IsBusy();

    // --- events -----------------------------------------------------------------------------
    std::function<void(TArchiverRoot&, int percent)> OnFileProgress;
    TNotifyEvent OnStartOperation, OnFinishOperation;
    std::function<void(TArchiverRoot&, const std::exception& e, const TFileEntry& entry,
                       TErrorAction& action)>
        OnError;
    std::function<void(TArchiverRoot&, const TArchiveHeader& header, bool& accept)> OnAcceptArchive;
    std::function<void(TArchiverRoot&, TUserData& userData)> OnWriteUserData;
    std::function<void(TArchiverRoot&, std::string&key)> OnEnterCryptKey, OnRequestCryptKey;
    TNotifyEvent OnBeforeOpen, OnAfterOpen, OnBeforeClose, OnAfterClose;
    std::function<void(TArchiverRoot&, std::int32_t& signature)> OnGetSignature;
    TNotifyEvent OnAfterHeaderUpdate;
    std::function<void(TArchiverRoot&, const std::string& comment)> OnShowComment;
    std::function<void(TArchiverRoot&, double elapsed, double remaining)> OnShowTiming;
    std::function<void(TArchiverRoot&, const std::string&msg)> OnDisplayMessage, OnAddToLog;
    TNotifyEvent OnClearFileList;

protected:
    enum class OperationKind { None, Adding, Extracting, Enumerating };

    // --- steps the deeper classes supply ----------------------------------------------------
    // Makes a new archive file (the root cannot: raises CanNotCreateArchive).
    virtual void CreateArchive();
    // Opens an existing archive file and reads its header.
    virtual void OpenExistingArchive();
    // Existing archives are opened for reading and writing by a component that can add.
    virtual bool WantsWriteAccess() const { return false; }
    // Work after opening (the solid step of the reader) and before closing (the repacking).
    virtual void AfterOpen() {}
    virtual void BeforeClose() {}
    // Enumeration of all entries after opening (reader).
    virtual void EnumerateAfterOpen() {}
    // Block steps; false / nothing on failure.
    virtual bool CompressBlock(unsigned char* dest, std::size_t& destSize, const unsigned char* src,
                               std::size_t srcSize, int level);
    virtual bool UncompressBlock(unsigned char* dest, std::size_t& destSize,
                                 const unsigned char* src, std::size_t srcSize);
    // Enciphers srcSize bytes into dest (room for srcSize + 8); returns the stored length.
    virtual std::size_t CryptBlock(unsigned char* dest, const unsigned char* src,
                                   std::size_t srcSize);
    virtual std::optional<std::size_t> DecryptBlock(unsigned char* dest, const unsigned char* src,
                                                    std::size_t srcSize);
    // True when CompressBlock / UncompressBlock are plain zlib with no event assigned: they
    // then touch nothing but the buffers they are given, so blocks of a batch may be
    // (un)compressed on a second thread. A class that overrides the block steps returns false.
    virtual bool ZlibCompressAnyThread() const { return false; }
    virtual bool ZlibUncompressAnyThread() const { return false; }

    // --- helpers for the deeper classes -----------------------------------------------------
    // Open without the busy test, for operations that open the archive inside their bracket.
    void DoOpen();

    void StartOperation(OperationKind kind);
    void FinishOperation();
    // Runs StartOperation now and FinishOperation at scope exit.
    class OperationScope {
    public:
        OperationScope(TArchiverRoot& r, OperationKind kind) : r_(r) { r_.StartOperation(kind); }
        ~OperationScope() { r_.FinishOperation(); }
        OperationScope(const OperationScope&) = delete;
        OperationScope& operator=(const OperationScope&) = delete;

    private:
        TArchiverRoot& r_;
    };

    void ProgressStep();
    bool busyNoMessage() const { return nesting_ > 0; }

    // The error policy for one failed file. Returns normally when the operation goes on;
    // otherwise throws EAbort or raises `error` again (by default the exception being handled,
    // so call it from inside the catch handler unless `error` is given).
    void ApplyErrorPolicy(const std::exception& e, const TFileEntry& entry,
                          std::exception_ptr error = std::current_exception());

    std::int32_t Signature();
    // Reads the header at the start of the open file; raises BadSignature, UnknownVersion or
    // the damage errors, closing the file first.
    void ReadHeader();
    void WriteHeader();

    // The key for enciphering (asked for once per operation, or kept for an afCrypted archive).
    const std::string& CryptKey(bool forNewArchive);

    // Message helpers.
    std::string Text(const std::string& pattern, std::initializer_list<FormatArg> args = {}) const;
    // What the continue and overwrite dialogs show of a file: "<size> bytes  <date>".
    std::string SizeAndDate(double size, double date) const;
    // The Yes, Yes to all and No buttons both dialogs carry.
    template <class Request>
    static void SetAnswerCaptions(Request& request) {
        const TDialogCaptions& c = dialogCaptions();
        request.yes = c.Yes;
        request.yesToAll = c.YesToAll;
        request.no = c.No;
    }
    char ThousandsSeparator() const;
    [[noreturn]] void ThrowDamaged() const;
    [[noreturn]] void ThrowReadError() const;
    [[noreturn]] void ThrowWriteError(const std::string& path) const;
    void DisplayMessage(const std::string& display, const std::string& log);

    // Creates a new empty file "~Archiv-<hex>.tmp" in dir (ending in a separator), exclusively;
    // raises CanNotBuildTempFileName when 1001 names are taken.
    std::string CreateUniqueFile(const std::string& dir);

    void AllocateBuffers();
    void FreeBuffers();

    // Deletes the temporary inner archive of a solid archive and restores the names and
    // options remembered at opening.
    void RestoreAfterSolid();

    // --- state ------------------------------------------------------------------------------
    std::int32_t blockSize_ = kDefaultBlockSize;
    std::string fileName_;
    TLanguage language_ = TLanguage::lgAutomatic;
    TArchMessages messages_;
    std::int32_t maxSegmentSize_ = 0;

    FileStream file_;
    TArchiveHeader header_;
    TFileEntry entry_;
    // The two block buffers (left uninitialised: every byte used is written first).
    std::unique_ptr<unsigned char[]> buffer1_, buffer2_;
    std::size_t bufferSize_ = 0;
    // Blocks are read and written in batches of up to batchSlots_, so that their checksums can
    // be computed together. Slot 0 is buffer1_; the others lie in batchBuffer_, each
    // bufferSize_ bytes, as many as fit kBatchBudget bytes.
    static constexpr std::size_t kBatchBlocks = 4;
    static constexpr std::size_t kBatchBudget = 4 * 1024 * 1024;
    std::unique_ptr<unsigned char[]> batchBuffer_;
    std::size_t batchSlots_ = 1;
    // A third block buffer, there only when batches are (batchSlots_ > 1): the second block
    // of a pair that is (un)compressed on another thread works in it.
    std::unique_ptr<unsigned char[]> buffer3_;
    // Blocks smaller than this are not worth a thread of their own.
    static constexpr std::int32_t kSideBySideMinBlock = 64 * 1024;
    unsigned char* BatchSlot(std::size_t i) const {
        return i == 0 ? buffer1_.get() : batchBuffer_.get() + (i - 1) * bufferSize_;
    }
    std::vector<TFileEntry> fileList_;

    int nesting_ = 0;
    OperationKind kind_ = OperationKind::None;
    double progressTotal_ = 0, progressDone_ = 0;
    std::int32_t filesProcessed_ = 0;
    double readingTotal_ = 0;
    std::int64_t startTick_ = 0;

    bool open_ = false;
    bool modified_ = false;
    bool readOnly_ = false;
    bool solid_ = false;
    bool solidReadOnly_ = false;  // the real file of a solid archive refuses additions
    // This open never writes the archive's file (OpenReadOnly, or forced by a read-only
    // extraction through forceReadOnlyOpen_).
    bool readOnlyOpen_ = false;
    bool forceReadOnlyOpen_ = false;
    // The archive's file did not exist and was created by this open.
    bool createdAtOpen_ = false;
    std::string solidTempName_;
    // The temporary inner archive of a new solid archive has lost its name already (it was
    // removed once open) and lives on only through file_: it cannot outlive the process.
    bool solidTempUnlinked_ = false;
    double solidInnerDate_ = 0;

    std::string rememberedFileName_;
    TOptions rememberedOptions_;
    std::int32_t rememberedMaxSegmentSize_ = 0;

    std::string key_;
    bool yesToAllErrors_ = false, yesToAllOverwrite_ = false;

    // State bits.
    bool opening_ = false, closing_ = false, unpackingSolid_ = false, repackingSolid_ = false,
         enumeratingAfterOpen_ = false, destroying_ = false;

private:
    UnattendedPrompt defaultPrompt_;
    ArchiverPrompt* prompt_ = nullptr;
};

}  // namespace vertek::archive
