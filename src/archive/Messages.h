#pragma once
// The component's message sets (texts shown to the user, UTF-8) and the captions of its dialogs.
//
// TMessages holds the texts of the component root, TExtrMessages adds the reader's, and
// TArchMessages the writer's. Built-in tables exist for Spanish and English; the other
// languages of TLanguage use the English texts. The texts may contain the placeholders %s, %d
// and %.0n (a number with thousands separators and no decimals), filled by formatMessage.

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

namespace vertek::archive {

enum class TLanguage {
    lgAutomatic,
    lgEnglish,
    lgFrench,
    lgChinese,
    lgChineseGB,
    lgPortuguese,
    lgGerman,
    lgItalian,
    lgRussian,
    lgSpanish,
    lgDanish,
    lgDutch,
    lgCzech
};

struct TMessages {
    std::string BadSignature, FileNameNeeded, SystemMessage, AcceptArchiveFailed, EnterCryptKey,
        EnterDecryptKey, KeyTooShort, ConfirmCryptKey, KeyNotConfirmed, ArchiveIsReadOnly,
        CanNotCreateArchive, CannotCreateDir, SelectADirectory, Ok, Cancel, Information, Warning,
        Confirmation, Error, CanNotBuildTempFileName, Yes, YesToAll, No, AFile, CanContinue,
        UnknownVersion, CannotCreateFile, CannotOpenFile, ArchiverBusy,
        CantUseSolidArchiveWithExternalStream;
    // Added by Vertek: damage found outside a block, a spanned archive (never written by this
    // system and not read), and I/O failures of the archive file itself.
    std::string DamagedArchive, SegmentedNotSupported, ReadError, WriteError;
    bool operator==(const TMessages&) const = default;
};

struct TExtrMessages : TMessages {
    std::string CouldNotUncompressBlock, AskOverwrite, NeedExtractPath, InsertDisk, LocateSegment,
        WrongSegment, InsertLastSegment, LocateLastSegment, WrongLastSegment, WrongNextSegment,
        BadCRC, BadKey, ReplaceFile, WithFile, ConfirmFileOverwrite, ExtractingFile,
        LoadingArchiveContnent, UncompressingSolidArchive, CheckingFile;
    // Added by Vertek: an entry whose name would leave the extraction directory.
    std::string UnsafeEntryName;
    bool operator==(const TExtrMessages&) const = default;
};

struct TArchMessages : TExtrMessages {
    std::string CouldNotCompressBlock, DeleteFileEventNeeded, CouldNotRenameArchive, InsertNewDisk,
        SelectNewPlace, NotEnoughFreeSpaceOn, UnableToDeleteFiles, ConfirmFileDeletion,
        MaxSegmentSizeTooSmall, CantPerformThisOp, AddingFile, DeletingFiles, DeleteFile,
        MakingSFXArchive, CompressingSolidArchive, CopyingArchive, CouldNotCopyArchive,
        UpdatingFile, ReplacingFile, CantDeleteInExtStr;
    // Added by Vertek: a file whose name would not come back the same from the archive.
    std::string UnsupportedName;
    bool operator==(const TArchMessages&) const = default;
};

// Captions of the library's own dialog boxes, process-wide; filled from the built-in table
// whenever a component's Language is set (not when a message set is assigned).
struct TDialogCaptions {
    std::string Ok, Cancel, Information, Warning, Confirmation, Error, Yes, YesToAll, No, AFile,
        CanContinue, ReplaceFile, WithFile, ConfirmFileOverwrite;
};

TDialogCaptions& dialogCaptions();

// The language lgAutomatic stands for on this machine (from LC_ALL / LC_MESSAGES / LANG).
TLanguage automaticLanguage();

// The built-in texts for a language (lgAutomatic resolved first).
TArchMessages builtInMessages(TLanguage language);

// Fills the process-wide captions from the built-in table of a language.
void fillDialogCaptions(TLanguage language);

// The Spanish texts the container files' component carries.
TArchMessages containerMessages();

// Fills a text: %s takes a string, %d an integer, %.0n a number printed with thousands
// separators (the given one) and no decimals, %% a percent sign. Missing arguments leave the
// placeholder empty; extra ones are ignored.
using FormatArg = std::variant<std::string, std::int64_t, double>;
std::string formatMessage(std::string_view pattern, std::initializer_list<FormatArg> args,
                          char thousandsSeparator = '.');

}  // namespace vertek::archive
