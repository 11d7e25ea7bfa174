/*
 * Builds the component's texts in two built-in languages, Spanish and English, picks one for a
 * TLanguage, and fills placeholders into them. builtInMessages resolves lgAutomatic through the
 * locale environment variables, then returns the Spanish table only for lgSpanish and the English
 * table for every other value. The process-wide dialog captions start out Spanish on first use and
 * are overwritten whole by fillDialogCaptions, which copies the caption fields out of the same
 * tables. formatMessage walks a text once and puts the arguments into the placeholders in order,
 * so each translation must keep its placeholders in the same order as the other language.
 */
#include "archive/Messages.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vertek::archive {

namespace {

// Builds a fresh Spanish set on each call; callers get their own copy, so changing one (as
// containerMessages does) never touches another.
TArchMessages spanish() {
    TArchMessages m;
    m.BadSignature = "Firma Erronea: el archivo \"%s\" no es valido";
    m.FileNameNeeded = "\"Archiver\" necesita la propiedad \"FileName\"";
    m.SystemMessage = "Mensaje de Sistema";
    m.AcceptArchiveFailed = "El archivo no puede usarse";
    m.EnterCryptKey = "Clave de encriptamiento:";
    m.EnterDecryptKey = "Clave de desencripción:";
    // The %d is filled by formatMessage from an integer argument; the English text keeps the same
    // single placeholder.
    m.KeyTooShort = "La clave es muy corta. Debe contener almenos %d caracteres.";
    m.ConfirmCryptKey = "Confirma clave de encripción:";
    m.KeyNotConfirmed = "La clave no se confirmo. Introducela de nuevo.";
    m.ArchiveIsReadOnly = "Archivo con atributo de solo lectura";
    m.CanNotCreateArchive = "Este componente no puede crear un archivo";
    m.CannotCreateDir = "No puedo crear el directorio";
    m.SelectADirectory = "Seleccione un directorio:";
    m.Ok = "Aceptar";
    m.Cancel = "Cancelar";
    m.Information = "Información";
    m.Warning = "Advertencia";
    m.Confirmation = "Confirmación";
    m.Error = "Error";
    m.CanNotBuildTempFileName = "No puedo construir archivo temporal";
    m.Yes = "&Si";
    m.YesToAll = "Si a &Todo";
    m.No = "&No";
    m.AFile = "Archivo";
    m.CanContinue = "¿ Desea continuar ?";
    m.UnknownVersion = "Versión desconocida";
    m.CannotCreateFile = "Can not create %s";
    m.CannotOpenFile = "Can not open %s";
    m.ArchiverBusy = "Component %s is busy. Abort current operation and try again";
    m.CantUseSolidArchiveWithExternalStream = "Can't use a solid Archive with an external stream";
    m.DamagedArchive = "El archivo \"%s\" esta dañado";
    m.SegmentedNotSupported =
        "El archivo \"%s\" es un segmento de un archivo dividido y no puede abrirse";
    m.ReadError = "Error de lectura: el archivo \"%s\" termina antes de tiempo";
    m.WriteError = "Error de escritura en %s";

    m.CouldNotUncompressBlock = "No es posible descomprimir el bloque";
    m.AskOverwrite = "¿ Desea reemplazar el archivo %s ?";
    m.NeedExtractPath = "Es necesario la trayectoria de extracción (property ExtractPath)";
    // The segment number comes before the drive in both languages, so callers pass the number
    // first and the drive second.
    m.InsertDisk = "Inserta el disco del segmento #%d en la unidad %s";
    m.LocateSegment = "Localiza el segmento #%d del archivo %s";
    m.WrongSegment = "No es el segmento #%d del archivo %s !";
    m.InsertLastSegment = "Inserta el disco que contiene el ultimo segmento en la unidad %s";
    m.LocateLastSegment = "Localiza el ultimo segmento del archivo %s";
    m.WrongLastSegment = "¡ Este no es el último segmento !";
    m.WrongNextSegment = "El segmento no es el siguente en la sequencia";
    m.BadCRC = "CRC incorrecto: los datos dentro del archivo estan corrompidos";
    m.BadKey = "El archivo no podra desencriptarse. Introdujo una clave invalida";
    m.ReplaceFile = "Reemplazar :";
    m.WithFile = "Con :";
    m.ConfirmFileOverwrite = "Confirma sobreescribir archivo";
    m.ExtractingFile = "Extrayendo %s (%d)";
    m.LoadingArchiveContnent = "Cargando contenido del archivo...";
    m.UncompressingSolidArchive = "Descomprimiendo archivo solido...";
    m.CheckingFile = "Verificando %s (%d)";
    m.UnsafeEntryName = "El nombre \"%s\" saldria del directorio de extracción; no se extrae";

    m.CouldNotCompressBlock = "No se puede comprimir el bloque";
    m.DeleteFileEventNeeded =
        "Define el manejador de evento OnDeleteFile para filtrar los archivos que deben borrarse.";
    m.CouldNotRenameArchive = "No puedo renombrar el archivo \"%s\" a \"%s\"";
    m.InsertNewDisk = "Inserta un disco nuevo para el segmento #%d en el drive %s";
    m.SelectNewPlace = "Selecciona otro lugar para el segmento #%d del archivo %s";
    m.NotEnoughFreeSpaceOn = "No hay suficiente espacio en la unidad %s";
    m.UnableToDeleteFiles = "Imposible borrar archivos de un archivo segmentado";
    m.ConfirmFileDeletion = "La unidad %s contiene archivos.¿ Desea borrarlos ?";
    m.MaxSegmentSizeTooSmall =
        "El tamaño máximo del segmento es muy pequeño (propiedad MaxSegmentSize)";
    m.CantPerformThisOp = "No se puede efectuar la operación sobre un archivo segmentado";
    // %.0n prints a number rounded to an integer and grouped by thousands, using the separator
    // given to formatMessage ('.' by default), e.g. 1234567 becomes "1.234.567".
    m.AddingFile = "Agregando %s (%.0n)";
    m.DeletingFiles = "Borrando archivos...";
    m.DeleteFile = "Borre el archivo %s";
    m.MakingSFXArchive = "Creando un archivo SFX...";
    m.CompressingSolidArchive = "Comprimiendo un archivo solido";
    m.CopyingArchive = "Copiando archivo...";
    m.CouldNotCopyArchive = "No es posible copiar el archivo";
    m.UpdatingFile = "Actualizando %s (%.0n)";
    m.ReplacingFile = "Reemplazando %s (%.0n)";
    m.CantDeleteInExtStr = "Can't delete files in an external stream";
    // The C++ literal "\\" is a single backslash in the text shown to the user.
    m.UnsupportedName =
        "El nombre de %s no puede guardarse en el archivo (caracteres fuera de Windows-1252, "
        "\\ o :)";
    return m;
}

// The English set, used for every language except lgSpanish; its placeholders match the Spanish
// texts one for one.
TArchMessages english() {
    TArchMessages m;
    m.BadSignature = "Bad signature: file \"%s\" is not a valid archive";
    m.FileNameNeeded = "\"Archiver\" needs property \"FileName\"";
    m.SystemMessage = "System message";
    m.AcceptArchiveFailed = "This archive can not be used";
    m.EnterCryptKey = "Encryption key:";
    m.EnterDecryptKey = "Decryption key:";
    m.KeyTooShort = "The key is too short. It must contain at least %d characters.";
    m.ConfirmCryptKey = "Confirm the encryption key:";
    m.KeyNotConfirmed = "The key was not confirmed. Enter it again.";
    m.ArchiveIsReadOnly = "Archive is ReadOnly";
    m.CanNotCreateArchive = "This component can not create an archive";
    m.CannotCreateDir = "Can not create directory";
    m.SelectADirectory = "Select a directory:";
    m.Ok = "OK";
    m.Cancel = "Cancel";
    m.Information = "Information";
    m.Warning = "Warning";
    m.Confirmation = "Confirmation";
    m.Error = "Error";
    m.CanNotBuildTempFileName = "Can not build a temporary FileName";
    m.Yes = "&Yes";
    m.YesToAll = "Yes to &All";
    m.No = "&No";
    m.AFile = "File";
    m.CanContinue = "Do you want to continue ?";
    m.UnknownVersion = "Unknown version";
    m.CannotCreateFile = "Can not create %s";
    m.CannotOpenFile = "Can not open %s";
    m.ArchiverBusy = "Component %s is busy. Abort current operation and try again";
    m.CantUseSolidArchiveWithExternalStream = "Can't use a solid Archive with an external stream";
    m.DamagedArchive = "The archive \"%s\" is damaged";
    m.SegmentedNotSupported =
        "The archive \"%s\" is one segment of a spanned archive and can not be opened";
    m.ReadError = "Read error: the archive \"%s\" ends too early";
    m.WriteError = "Error writing %s";

    m.CouldNotUncompressBlock = "Could not uncompress Block";
    m.AskOverwrite = "Do you want to replace the file %s ?";
    m.NeedExtractPath = "I need a path for the extraction (property ExtractPath)";
    m.InsertDisk = "Insert the disk of segment #%d in drive %s";
    m.LocateSegment = "Locate segment #%d of archive %s";
    m.WrongSegment = "This is not segment #%d of archive %s !";
    m.InsertLastSegment = "Insert the disk holding the last segment in drive %s";
    m.LocateLastSegment = "Locate the last segment of archive %s";
    m.WrongLastSegment = "This is not the last segment !";
    m.WrongNextSegment = "This segment is not the next in the sequence";
    m.BadCRC = "Bad CRC: data stored in the archive is corrupted";
    m.BadKey = "The file could not be decrypted. You entered a bad key";
    m.ReplaceFile = "Replace :";
    m.WithFile = "With :";
    m.ConfirmFileOverwrite = "Confirm file overwrite";
    m.ExtractingFile = "Extracting %s (%d)";
    m.LoadingArchiveContnent = "Loading archive content...";
    m.UncompressingSolidArchive = "Uncompressing solid archive...";
    m.CheckingFile = "Checking %s (%d)";
    m.UnsafeEntryName = "The name \"%s\" would leave the extraction directory; not extracted";

    m.CouldNotCompressBlock = "Could not compress Block";
    m.DeleteFileEventNeeded = "Define the OnDeleteFile event to choose the files to delete.";
    m.CouldNotRenameArchive = "Could not rename archive \"%s\" to \"%s\"";
    m.InsertNewDisk = "Insert a new disk for segment #%d in drive %s";
    m.SelectNewPlace = "Select another place for segment #%d of archive %s";
    m.NotEnoughFreeSpaceOn = "Not enough free space on drive %s";
    m.UnableToDeleteFiles = "Unable to delete files from a segmented archive";
    m.ConfirmFileDeletion = "Drive %s holds files. Do you want to delete them ?";
    m.MaxSegmentSizeTooSmall = "Maximum size of a Segment is too small (property MaxSegmentSize)";
    m.CantPerformThisOp = "Can not perform this operation on a segmented archive";
    m.AddingFile = "Adding %s (%.0n)";
    m.DeletingFiles = "Deleting files...";
    m.DeleteFile = "Delete the file %s";
    m.MakingSFXArchive = "Making an SFX archive...";
    m.CompressingSolidArchive = "Compressing a solid archive";
    m.CopyingArchive = "Copying archive...";
    m.CouldNotCopyArchive = "Could not copy the archive";
    m.UpdatingFile = "Updating %s (%.0n)";
    m.ReplacingFile = "Replacing %s (%.0n)";
    m.CantDeleteInExtStr = "Can't delete files in an external stream";
    m.UnsupportedName =
        "The name of %s can not be stored in the archive (characters outside Windows-1252, "
        "\\ or :)";
    return m;
}

// Rounds with std::nearbyint (default rounding mode, so halfway cases go to the even neighbour),
// groups the digits of the absolute value and puts the sign back. Trace for 1234567.6: rounded
// 1234568, digits "1234568", n = 7, a separator goes before index 1 and index 4 because (7 - i) %
// 3 == 0 there, giving "1.234.568". For -0.4 the rounded value is -0.0, which is not < 0, so the
// result is "0" without a sign.
std::string groupThousands(double value, char separator) {
    const double rounded = std::nearbyint(value);
    std::string digits = std::to_string(static_cast<long long>(std::fabs(rounded)));
    std::string out;
    const std::size_t n = digits.size();
    for (std::size_t i = 0; i < n; ++i) {
        if (i > 0 && (n - i) % 3 == 0) out.push_back(separator);
        out.push_back(digits[i]);
    }
    return rounded < 0 ? "-" + out : out;
}

// Takes the caption fields from the full message set for the language. The braces fill
// TDialogCaptions by position, so this list must follow the order of that struct's fields.
TDialogCaptions captionsFor(TLanguage language) {
    const TArchMessages m = builtInMessages(language);
    return TDialogCaptions{m.Ok,           m.Cancel,
                           m.Information,  m.Warning,
                           m.Confirmation, m.Error,
                           m.Yes,          m.YesToAll,
                           m.No,           m.AFile,
                           m.CanContinue,  m.ReplaceFile,
                           m.WithFile,     m.ConfirmFileOverwrite};
}

}  // namespace

// A function-local static, built the first time it is called, with the Spanish captions. The
// returned reference lets fillDialogCaptions replace the whole set in place.
TDialogCaptions& dialogCaptions() {
    static TDialogCaptions captions = captionsFor(TLanguage::lgSpanish);
    return captions;
}

// The first of LC_ALL, LC_MESSAGES and LANG that is set and non-empty wins, and only its first two
// characters are compared. For example, LANG=de_DE.UTF-8 gives "de" and lgGerman. When none is
// set, lang stays empty, the code is "" and the result is lgSpanish.
TLanguage automaticLanguage() {
    const char* vars[] = {"LC_ALL", "LC_MESSAGES", "LANG"};
    std::string lang;
    for (const char* v : vars) {
        const char* s = std::getenv(v);
        if (s && *s) {
            lang = s;
            break;
        }
    }
    const std::string code = lang.substr(0, 2);
    if (code == "zh") return TLanguage::lgChinese;
    if (code == "cs") return TLanguage::lgCzech;
    if (code == "da") return TLanguage::lgDanish;
    if (code == "de") return TLanguage::lgGerman;
    if (code == "en") return TLanguage::lgEnglish;
    if (code == "fr") return TLanguage::lgFrench;
    if (code == "it") return TLanguage::lgItalian;
    if (code == "nl") return TLanguage::lgDutch;
    if (code == "pt") return TLanguage::lgPortuguese;
    if (code == "ru") return TLanguage::lgRussian;
    return TLanguage::lgSpanish;  // any other language gets the Spanish texts
}

// Only lgSpanish gets the Spanish table. A language found by automaticLanguage, such as lgFrench,
// still receives the English texts here.
TArchMessages builtInMessages(TLanguage language) {
    if (language == TLanguage::lgAutomatic) language = automaticLanguage();
    return language == TLanguage::lgSpanish ? spanish() : english();
}

// Replaces every caption at once. The first call of dialogCaptions may build the Spanish default
// just before it is overwritten.
void fillDialogCaptions(TLanguage language) { dialogCaptions() = captionsFor(language); }

TArchMessages containerMessages() {
    TArchMessages m = spanish();
    m.YesToAll = "Si a &todo";  // the container's own spelling; the dialogs keep "Si a &Todo"
    return m;
}

// Goes through the pattern once, with take() handing out the arguments in order and returning null
// when none are left, so the placeholder becomes empty. A string argument is copied as it is,
// whatever the placeholder letter. A number is turned into a double and printed grouped for %.0n,
// as uppercase hex for %x, and otherwise as an integer cut toward zero. Example: "Adding %s
// (%.0n)" with {"a.txt", 1234567.0} gives "Adding a.txt (1.234.567)".
std::string formatMessage(std::string_view pattern, std::initializer_list<FormatArg> args,
                          char thousandsSeparator) {
    std::string out;
    auto next = args.begin();
    auto take = [&]() -> const FormatArg* { return next == args.end() ? nullptr : &*next++; };
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        // A '%' as the last character has nothing after it and is copied as it stands.
        if (c != '%' || i + 1 >= pattern.size()) {
            out.push_back(c);
            continue;
        }
        const std::string_view rest = pattern.substr(i + 1);
        if (rest[0] == '%') {
            out.push_back('%');
            ++i;
        } else if (rest[0] == 's' || rest[0] == 'd' || rest[0] == 'x' || rest.starts_with(".0n")) {
            const FormatArg* a = take();
            const bool grouped = rest[0] == '.';
            if (a) {
                if (const auto* s = std::get_if<std::string>(a)) {
                    out += *s;
                } else {
                    const double v = std::holds_alternative<double>(*a)
                                         ? std::get<double>(*a)
                                         : static_cast<double>(std::get<std::int64_t>(*a));
                    if (grouped) {
                        out += groupThousands(v, thousandsSeparator);
                    } else if (rest[0] == 'x') {
                        char buf[32];
                        std::snprintf(buf, sizeof buf, "%llX", static_cast<unsigned long long>(v));
                        out += buf;
                    } else {
                        out += std::to_string(static_cast<long long>(v));
                    }
                }
            }
            // Skips the rest of the placeholder, either "n" plus ".0" or the single letter; the
            // loop's own ++i then steps past it.
            i += grouped ? 3 : 1;
        } else {
            // An unknown letter after '%' (e.g. "%f") keeps the '%', and the letter is copied on
            // the next pass.
            out.push_back(c);
        }
    }
    return out;
}

}  // namespace vertek::archive
