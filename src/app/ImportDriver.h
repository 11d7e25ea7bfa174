#pragma once
// The import driver: what pressing "&Importar" does. It validates the source of the active
// page, creates a container module for the operation and runs one of three operations:
//  - ImportarRak: one or several RAK files, each into its own new container (the last of the
//    selection first); an error stops the rest;
//  - ImportarQuarmel: one Quarmel data directory into a new container;
//  - ActualizarArchivo: an existing container brought to the current database version and
//    saved under the target's name (over itself, keeping a ".bkp", when the target is empty).
// It shows the phase in the window caption, the progress bar while a container is open, and
// the result or the error in a message box; nothing here knows of widgets (see ImportFront).
//
// Failures never escape BitBtn1Click: the error's message is shown in an error box and the
// operation ends there, with nothing saved for the source in progress. The container module
// keeps a target that existed byte-identical unless the save completes, and makes nothing at
// a target that did not exist before the save. A target that is one of the source's files,
// or whose .bkp would be, is refused, and so is an update of an archive that holds no
// description file (it is no database). An interrupt (Ctrl-C) ends the operation at its next
// safe point as an error does, with "Operación cancelada.".

#include <cstdint>

#include "app/ImportFront.h"
#include "app/TargetNames.h"

namespace vertek::db {
class TdmRak;
}
namespace vertek::container {
class Tdmtlk;
}

namespace vertek::app {

// Result codes of an operation that ended normally.
inline constexpr std::int32_t kResultadoImportado = 0;
inline constexpr std::int32_t kResultadoActualizado = 8;  // the file was already current

// How the last press ended; front ends without a person (the command line) map it to an
// exit status.
enum class TOutcome {
    Done,            // Resultado 0: imported, or upgraded and saved
    AlreadyCurrent,  // Resultado 8: nothing written
    Refused,         // the source failed validation; nothing started
    Failed,          // an error ended the operation; its message has been shown
    Busy,            // an operation was already running; nothing started
    Cancelled,       // an interrupt ended the operation; nothing saved for it
};

class TImportDriver {
public:
    // `dmRak` is the import module that lives for the whole run; both outlive the driver.
    TImportDriver(ImportFront& front, db::TdmRak& dmRak);
    TImportDriver(const TImportDriver&) = delete;
    TImportDriver& operator=(const TImportDriver&) = delete;

    // The "&Importar" handler. A second call while one runs (from a progress callback that lets
    // the window handle input) starts nothing and returns Busy.
    TOutcome BitBtn1Click();
    bool running() const { return running_; }

    std::int32_t Resultado = kResultadoImportado;
    // Target kind; a press while the dialog's "all files" filter is selected keeps the last one.
    std::int32_t TipoDestino = kDestinoTLK;
    // WorkDirRemoved of the last operation's container module, for the host hand-off.
    bool WorkDirRemoved = false;

    // The extension of the current target kind.
    std::string_view ext() const { return ExtDestino(TipoDestino); }

private:
    bool ValidarOrigen();
    void ImportarRak(container::Tdmtlk& tlk);
    void ImportarQuarmel(container::Tdmtlk& tlk);
    void ActualizarArchivo(container::Tdmtlk& tlk);
    void ImportarUno(container::Tdmtlk& tlk, const std::filesystem::path& source,
                     const std::filesystem::path& target);
    void CopiarCabecera();
    void setCaption(const std::string& caption);

    ImportFront& front_;
    db::TdmRak& dmRak_;
    bool running_ = false;
};

}  // namespace vertek::app
