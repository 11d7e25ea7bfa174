#pragma once
// What one press of "&Importar" asks for, and how it ended. The window (or the command line)
// fills a request from its boxes; the driver runs it and returns a result that names the target
// it derived, so the caller can show it in the target box.

#include <cstdint>
#include <filesystem>
#include <vector>

#include "app/TargetNames.h"

namespace vertek::app {

// Pages of the page control; the active one chooses the operation.
enum class TPagina { Rak = 0, Quarmel = 1, Actualizar = 2 };

// Result codes of an operation that ended normally.
inline constexpr std::int32_t kResultadoImportado = 0;
inline constexpr std::int32_t kResultadoActualizado = 8;  // the file was already current

// How a press ended; front ends without a person (the command line) map it to an exit status.
enum class TOutcome {
    Done,            // Resultado 0: imported, or upgraded and saved
    AlreadyCurrent,  // Resultado 8: nothing written
    Refused,         // the source failed validation; nothing started
    Failed,          // an error ended the operation; its message has been shown
    Busy,            // an operation was already running; nothing started
    Cancelled,       // an interrupt ended the operation; nothing saved for it
};

struct TImportRequest {
    TPagina pagina = TPagina::Actualizar;
    // fnrak: the typed or chosen RAK file, and the files chosen in its dialog (or given on the
    // command line) in selection order. The list may be empty.
    std::filesystem::path rakFileName;
    std::vector<std::filesystem::path> rakSelection;
    // deQuarmel, in its long form.
    std::filesystem::path quarmelDir;
    // fnZ: the container to update.
    std::filesystem::path updateFileName;
    // fnTLD: the target; may be empty (the driver then derives it from the source).
    std::filesystem::path targetFileName;
    TipoDestino tipoDestino = TipoDestino::TLK;
};

struct TImportResult {
    TOutcome outcome = TOutcome::Refused;
    std::int32_t Resultado = kResultadoImportado;
    // The target box after the operation: the request's, or the name derived from the source
    // when the request's was empty.
    std::filesystem::path targetFileName;
    // WorkDirRemoved of the operation's container module; true when no module was made.
    bool WorkDirRemoved = true;
    // Whether a container module was made (the source passed validation).
    bool containerHandled = false;
};

}  // namespace vertek::app
