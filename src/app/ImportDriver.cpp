#include "app/ImportDriver.h"

#include <exception>
#include <memory>
#include <system_error>

#include "archive/Archiver.h"
#include "archive/ArchiverErrors.h"
#include "archive/ArchiverRoot.h"
#include "container/Container.h"
#include "db/ImportWriter.h"
#include "db/Upgrade.h"
#include "platform/Cp1252.h"
#include "platform/DbVersion.h"
#include "platform/DurableSave.h"
#include "platform/Error.h"
#include "platform/FileLayer.h"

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

// Removes, unless the import completes, the files it made where none existed: the container
// CreateDatabase wrote under a new target name and a backup of it. A failed import then leaves
// nothing that looks like its result; an existing target is the container module's to keep.
class NewFilesGuard {
public:
    explicit NewFilesGuard(const fs::path& target) {
        for (const fs::path& p : {target, container::BackupName(target)}) {
            std::error_code ec;
            if (!fs::exists(fs::symlink_status(p, ec))) made_.push_back(p);
        }
    }
    ~NewFilesGuard() {
        if (committed_) return;
        for (const fs::path& p : made_) platform::RemoveFileQuietly(p);
    }
    void commit() { committed_ = true; }

private:
    std::vector<fs::path> made_;
    bool committed_ = false;
};

// False when `file` is a readable archive without a description file at its top: no
// database, which an update would only give a DB.def of its own. True when it holds one, and
// also when the archive cannot be read here: the open reports that with its own messages.
bool MayHoldDatabase(const fs::path& file) {
    try {
        archive::TArchiver a;  // its own unattended prompt: nothing is shown from here
        archive::setContainerSettings(a);
        bool found = false;
        a.OnEnumeration = [&found](archive::TArchiverRoot&, const archive::TFileEntry& entry) {
            if (platform::sameNameCp1252(entry.Name, "DB.def")) found = true;
        };
        a.SetFileName(platform::PathToUtf8(file));
        a.Open();
        if (a.IsEmpty()) return true;
        a.Enumerate();
        a.Close();
        return found;
    } catch (...) {
        return true;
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
        if (tlk) WorkDirRemoved = tlk->WorkDirRemoved;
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
    tlk.setDb(dmRak_.DBTolvan);
    setCaption("Creando nuevo archivo " + std::string(ext()) + "...");
    // A source that already has the target's name (a RAK file named "x.TLK") would be moved
    // to the backup by the save; the source is never changed.
    std::error_code ec;
    if (fs::equivalent(source, target, ec))
        throw Error("El archivo de destino es el mismo archivo de origen: " +
                    platform::PathToUtf8(target));
    ProgressShown progress{front_};
    NewFilesGuard newFiles(target);
    tlk.CreateDatabase(target);
    if (!tlk.OpenDatabase(target)) throw OperacionTerminada{};
    front_.showProgress(true);
    setCaption("Importando datos...");
    dmRak_.Importar(source);
    setCaption("Guardando datos importados...");
    CopiarCabecera();
    tlk.SaveDatabase();
    newFiles.commit();
    tlk.CloseDatabase();
}

void TImportDriver::CopiarCabecera() {
    const db::TDBDef& cabecera = dmRak_.Cabecera;
    container::TDBDef& def = container::DBDef;
    def.Categoria = cabecera.Categoria;
    def.Precio = cabecera.Precio;
    def.MS = cabecera.MS;
    def.Autor = db::CutDefText(def.Autor) + cabecera.Autor;
    def.Comentario = db::CutDefText(cabecera.Comentario);
}

void TImportDriver::ActualizarArchivo(container::Tdmtlk& tlk) {
    setCaption("Creando nuevo archivo " + std::string(ext()) + "...");
    // The open then neither refuses an older version nor changes the version it reads.
    tlk.CheckVersion = false;
    struct CheckVersionBack {
        container::Tdmtlk& tlk;
        ~CheckVersionBack() { tlk.CheckVersion = true; }
    } checkVersionBack{tlk};
    ProgressShown progress{front_};

    if (!MayHoldDatabase(front_.updateFileName()))
        throw Error("El archivo no contiene una base de datos: " +
                    platform::PathToUtf8(front_.updateFileName()));
    if (!tlk.OpenDatabase(front_.updateFileName())) throw OperacionTerminada{};
    front_.showProgress(true);
    setCaption("Verificando versión...");
    if (container::DBDef.Ver == platform::CurrentDBVersion) {
        Resultado = kResultadoActualizado;
    } else {
        setCaption("Actualizando datos...");
        db::UpgradeSchema(container::DBWorkDir, container::DBDef.Ver);
        setCaption("Guardando datos importados...");
        container::DBDef.Ver = platform::CurrentDBVersion;
        // With an empty target box the file is saved over itself (the previous one kept as
        // its .bkp) rather than under an empty name.
        if (!front_.targetFileName().empty()) container::DBFileName = front_.targetFileName();
        tlk.SaveDatabase();
    }
    tlk.CloseDatabase();
}

}  // namespace vertek::app
