#include "app/ImportDriver.h"

#include <cctype>
#include <exception>
#include <memory>
#include <system_error>

#include "archive/ArchiverErrors.h"
#include "archive/ArchiverRoot.h"
#include "container/Container.h"
#include "db/ImportWriter.h"
#include "platform/Cp1252.h"
#include "platform/DbVersion.h"
#include "platform/Error.h"
#include "platform/FileLayer.h"
#include "platform/Interrupt.h"
#include "readers/Quarmel.h"

namespace vertek::app {

namespace fs = std::filesystem;

namespace {

// Raised when a step has already shown its own error (OpenDatabase does) and the operation
// must end without a second message.
struct OperacionTerminada {};

bool IsFile(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_regular_file(p, ec);
}

bool IsDirectory(const fs::path& p) {
    std::error_code ec;
    return !p.empty() && fs::is_directory(p, ec);
}

// The sources of a RAK import: the selection list, or the typed file when the list is empty.
std::vector<fs::path> RakSources(const ImportFront& front) {
    std::vector<fs::path> sources = front.rakSelection();
    if (sources.empty()) sources.push_back(front.rakFileName());
    return sources;
}

// The files an import reads from `source`: the RAK file itself, or the files the Quarmel
// reader reads in its directory.
std::vector<fs::path> SourceFiles(const fs::path& source) {
    std::error_code ec;
    if (fs::is_directory(source, ec)) return readers::TQuarmel::ArchivosFuente(source);
    return {source};
}

bool SameFile(const fs::path& a, const fs::path& b) {
    std::error_code ec;
    return fs::equivalent(a, b, ec);
}

// Whether `name` is a name the Quarmel reader reads in its directory, in any letter case:
// NUTRIENT.DAT, FEED.DAT, or a list file (NLIST*, ILIST* without extension).
bool IsQuarmelFileName(const fs::path& name) {
    std::string n = platform::utf8ToCp1252(platform::PathToUtf8(name.filename()));
    for (char& c : n) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (n == "NUTRIENT.DAT" || n == "FEED.DAT") return true;
    return (n.starts_with("NLIST") || n.starts_with("ILIST")) && n.find('.') == std::string::npos;
}

// Sources are never written: a target that is one of the source's files, or whose backup
// would be one, is refused; so is a target that would become a file the Quarmel reader reads
// in its own directory.
void RefuseSourceAsTarget(const fs::path& source, const fs::path& target) {
    const auto refuse = [&] {
        throw Error("El archivo de destino es el mismo archivo de origen: " +
                    platform::PathToUtf8(target));
    };
    if (IsDirectory(source) &&
        SameFile(target.parent_path().empty() ? "." : target.parent_path(), source) &&
        IsQuarmelFileName(target))
        refuse();
    const fs::path backup = container::BackupName(container::RealFile(target));
    for (const fs::path& file : SourceFiles(source)) {
        if (SameFile(file, target)) refuse();
        if (SameFile(file, backup))
            throw Error("La copia de seguridad de " + platform::PathToUtf8(target) +
                        " reemplazaría el archivo de origen " + platform::PathToUtf8(file) + ".");
    }
}

// Hides the progress bar when the step that showed it ends, also on failure.
struct ProgressShown {
    ImportFront& front;
    ~ProgressShown() { front.showProgress(false); }
};

}  // namespace

TImportDriver::TImportDriver(ImportFront& front, db::TdmRak& dmRak)
    : front_(front), dmRak_(dmRak) {}

void TImportDriver::setCaption(const std::string& caption) { front_.setCaption(caption); }

bool TImportDriver::ValidarOrigen() {
    switch (front_.activePage()) {
        case TPagina::Rak:
            // Every file of the selection is checked before the first is imported, so a missing
            // one cannot stop a multiple import half-way.
            for (const fs::path& source : RakSources(front_)) {
                if (!IsFile(source)) {
                    front_.showMessage(TMessageBox::Error, "Se necesita un archivo .RAK");
                    return false;
                }
            }
            return true;
        case TPagina::Quarmel:
            if (IsDirectory(front_.quarmelDir())) return true;
            front_.showMessage(TMessageBox::Error, "Se necesita un directorio Quarmel.");
            return false;
        case TPagina::Actualizar:
            if (IsFile(front_.updateFileName())) return true;
            front_.showMessage(TMessageBox::Error, "Se necesita un archivo " + std::string(ext()));
            return false;
    }
    return false;
}

TOutcome TImportDriver::BitBtn1Click() {
    if (running_) return TOutcome::Busy;
    running_ = true;
    struct NotRunning {
        bool& running;
        ~NotRunning() { running = false; }
    } notRunning{running_};

    Resultado = kResultadoImportado;
    if (IsTipoDestino(front_.targetFilterIndex())) TipoDestino = front_.targetFilterIndex();
    if (!ValidarOrigen()) return TOutcome::Refused;

    std::unique_ptr<container::Tdmtlk> tlk;
    bool failed = false;
    try {
        tlk = std::make_unique<container::Tdmtlk>(front_.prompt());
        tlk->ArcTLD.OnFileProgress = [this](archive::TArchiverRoot&, int percent) {
            front_.fileProgress(percent);
            platform::ThrowIfInterrupted();
        };
        switch (front_.activePage()) {
            case TPagina::Rak:
                dmRak_.TipoOrigen = 0;
                ImportarRak(*tlk);
                break;
            case TPagina::Quarmel:
                dmRak_.TipoOrigen = 1;
                ImportarQuarmel(*tlk);
                break;
            case TPagina::Actualizar:
                ActualizarArchivo(*tlk);
                break;
        }
    } catch (const OperacionTerminada&) {
        failed = true;
    } catch (const platform::ECancelled&) {
        failed = true;
    } catch (const archive::EAbort&) {
        // The archive stops with a silent abort once its error has been shown through the
        // container's error dialog; showing "Operation aborted" after it would say nothing.
        failed = true;
    } catch (const std::exception& e) {
        // The caption stays at the phase that failed; releasing the module below closes the
        // database without saving it.
        front_.showMessage(TMessageBox::Error, e.what());
        failed = true;
    }
    if (failed) {
        // However the interrupt surfaced (through the archive's error policy, say), the
        // operation ends as cancelled once the module has cleaned up.
        if (tlk) {
            try {
                tlk->CloseDatabase();
            } catch (...) {
                // Releasing the module below tries again; the failure is already reported.
            }
            WorkDirRemoved = tlk->WorkDirRemoved;
            tlk.reset();
        }
        if (platform::InterruptSignal() != 0) {
            front_.showMessage(TMessageBox::Error, platform::kCancelledMessage);
            return TOutcome::Cancelled;
        }
        return TOutcome::Failed;
    }

    if (Resultado == kResultadoImportado)
        front_.showMessage(TMessageBox::Information, "Archivo importado correctamente.");
    else if (Resultado == kResultadoActualizado)
        front_.showMessage(TMessageBox::Error, "El archivo ya esta actualizado.");
    setCaption(VersionCaption());
    WorkDirRemoved = tlk->WorkDirRemoved;
    tlk.reset();
    if (front_.cerrarAlTerminar()) front_.closeWindow();
    return Resultado == kResultadoActualizado ? TOutcome::AlreadyCurrent : TOutcome::Done;
}

void TImportDriver::ImportarRak(container::Tdmtlk& tlk) {
    const std::vector<fs::path> sources = RakSources(front_);
    const bool several = sources.size() > 1;
    if (front_.targetFileName().empty() && !several)
        front_.setTargetFileName(ReplaceExtension(
            front_.rakFileName().empty() ? sources.front() : front_.rakFileName(), ext()));
    const fs::path box = front_.targetFileName();
    for (auto source = sources.rbegin(); source != sources.rend(); ++source) {
        ImportarUno(tlk, *source, several ? TargetOfSeveral(box, *source, ext()) : box);
    }
}

void TImportDriver::ImportarQuarmel(container::Tdmtlk& tlk) {
    const fs::path dir = front_.quarmelDir();
    if (front_.targetFileName().empty()) front_.setTargetFileName(ReplaceExtension(dir, ext()));
    ImportarUno(tlk, dir, front_.targetFileName());
}

void TImportDriver::ImportarUno(container::Tdmtlk& tlk, const fs::path& source,
                                const fs::path& target) {
    platform::ThrowIfInterrupted();
    tlk.setDb(dmRak_.DBTolvan);
    setCaption("Creando nuevo archivo " + std::string(ext()) + "...");
    RefuseSourceAsTarget(source, target);
    ProgressShown progress{front_};
    tlk.CreateDatabase(target);
    if (!tlk.OpenDatabase(target)) throw OperacionTerminada{};
    front_.showProgress(true);
    setCaption("Importando datos...");
    try {
        dmRak_.Importar(source);
    } catch (const platform::ECancelled&) {
        throw;
    } catch (const std::exception& e) {
        // With several sources the message must tell which one failed.
        const std::string name = platform::PathToUtf8(source);
        if (std::string(e.what()).find(name) != std::string::npos) throw;
        throw Error(std::string(e.what()) + " (" + name + ")");
    }
    platform::ThrowIfInterrupted();
    setCaption("Guardando datos importados...");
    CopiarCabecera();
    tlk.SaveDatabase();
    tlk.CloseDatabase();
}

void TImportDriver::CopiarCabecera() {
    const db::TDBDef& cabecera = dmRak_.Cabecera;
    container::TDBDef& def = container::CurrentDatabase().DBDef;
    def.Categoria = cabecera.Categoria;
    def.Precio = cabecera.Precio;
    def.MS = cabecera.MS;
    def.Autor = db::CutDefText(def.Autor) + cabecera.Autor;
    def.Comentario = db::CutDefText(cabecera.Comentario);
}

void TImportDriver::ActualizarArchivo(container::Tdmtlk& tlk) {
    setCaption("Creando nuevo archivo " + std::string(ext()) + "...");
    const fs::path source = front_.updateFileName();
    // With an empty target box the file is saved over itself (the previous one kept as its
    // .bkp) rather than under an empty name.
    const fs::path target = front_.targetFileName().empty() ? source : front_.targetFileName();
    if (!SameFile(source, target))
        RefuseSourceAsTarget({source}, target);
    else if (SameFile(source, container::BackupName(container::RealFile(target))))
        throw Error("No se puede actualizar " + platform::PathToUtf8(source) +
                    " sobre sí mismo: su copia de seguridad tendría su mismo nombre.");
    // The open then neither refuses an older version nor changes the version it reads.
    tlk.CheckVersion = false;
    struct CheckVersionBack {
        container::Tdmtlk& tlk;
        ~CheckVersionBack() { tlk.CheckVersion = true; }
    } checkVersionBack{tlk};
    ProgressShown progress{front_};

    if (!tlk.OpenDatabase(source)) throw OperacionTerminada{};
    front_.showProgress(true);
    setCaption("Verificando versión...");
    if (tlk.IsCurrentVersion()) {
        Resultado = kResultadoActualizado;
    } else {
        setCaption("Actualizando datos...");
        tlk.UpgradeDatabase();
        platform::ThrowIfInterrupted();
        setCaption("Guardando datos importados...");
        tlk.SaveDatabase(target);
    }
    tlk.CloseDatabase();
}

}  // namespace vertek::app
