#pragma once
// The import driver: what pressing "&Importar" does. It validates the source of the active
// page, creates a container module for the operation and runs one of three operations:
//  - ImportarRak: one or several RAK files, each into its own new container (the last of the
//    selection first); an error stops the rest;
//  - ImportarQuarmel: one Quarmel data directory into a new container;
//  - ActualizarArchivo: an existing container brought to the current database version and
//    saved under the target's name (over itself, keeping a ".bkp", when the target is empty).
// It shows the phase in the window caption, the progress bar while a container is open, and
// the result or the error in a message box; nothing here knows of widgets (see ImportView).
// Closing a hosted window afterwards is the window's business (MainWindow.h).
//
// Failures never escape Run: the error's message is shown in an error box and the
// operation ends there, with nothing saved for the source in progress. The container module
// keeps a target that existed byte-identical unless the save completes, and makes nothing at
// a target that did not exist before the save. A target that is one of the source's files,
// or whose .bkp would be, is refused, and so is an update of an archive that holds no
// description file (it is no database). An interrupt (Ctrl-C) ends the operation at its next
// safe point as an error does, with "Operación cancelada.".

#include <cstdint>
#include <filesystem>
#include <string_view>

#include "app/ImportRequest.h"
#include "app/ImportView.h"
#include "app/TargetNames.h"

namespace vertek::db {
class TdmRak;
}
namespace vertek::container {
class Tdmtlk;
}

namespace vertek::app {

class TImportDriver {
public:
    // `dmRak` is the import module that lives for the whole run; both outlive the driver.
    TImportDriver(ImportView& view, db::TdmRak& dmRak);
    TImportDriver(const TImportDriver&) = delete;
    TImportDriver& operator=(const TImportDriver&) = delete;

    // Runs one press of "&Importar". A second call while one runs (from a progress callback
    // that lets the window handle input) starts nothing and returns Busy.
    TImportResult Run(const TImportRequest& request);
    bool running() const { return running_; }

private:
    bool ValidarOrigen();
    void ImportarRak(container::Tdmtlk& tlk);
    void ImportarQuarmel(container::Tdmtlk& tlk);
    void ActualizarArchivo(container::Tdmtlk& tlk);
    void ImportarUno(container::Tdmtlk& tlk, const std::filesystem::path& source,
                     const std::filesystem::path& target);
    void CopiarCabecera();
    void setCaption(const std::string& caption);
    void setTarget(const std::filesystem::path& name);
    std::string_view ext() const { return ExtDestino(request_.tipoDestino); }

    ImportView& view_;
    db::TdmRak& dmRak_;
    bool running_ = false;
    // The press in progress; its target is the box as the driver leaves it.
    TImportRequest request_;
    std::int32_t Resultado = kResultadoImportado;
};

}  // namespace vertek::app
