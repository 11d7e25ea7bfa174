#include "app/ImportDriver.h"

#include <exception>
#include <memory>
#include <optional>

#include "archive/ArchiverErrors.h"
#include "archive/ArchiverPrompt.h"
#include "archive/ArchiverRoot.h"
#include "container/Container.h"
#include "db/ImportWriter.h"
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

bool IsFile(const fs::path& p) { return !p.empty() && platform::IsRegularFile(p); }

bool IsDirectory(const fs::path& p) { return !p.empty() && platform::IsDirectory(p); }

// The sources of a RAK import: the selection list, or the typed file when the list is empty.
std::vector<fs::path> RakSources(const TImportRequest& request) {
    std::vector<fs::path> sources = request.rakSelection;
    if (sources.empty()) sources.push_back(request.rakFileName);
    return sources;
}

// The files an import reads from `source`: the RAK file itself, or the files the Quarmel
// reader reads in its directory.
std::vector<fs::path> SourceFiles(const fs::path& source) {
    if (IsDirectory(source)) return readers::TQuarmel::ArchivosFuente(source);
    return {source};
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
        platform::SameFile(target.parent_path().empty() ? "." : target.parent_path(), source) &&
        readers::TQuarmel::EsNombreFuente(platform::PathToUtf8(target.filename())))
        refuse();
    const fs::path backup = container::BackupName(container::RealFile(target));
    for (const fs::path& file : SourceFiles(source)) {
        if (platform::SameFile(file, target)) refuse();
        if (platform::SameFile(file, backup))
            throw Error("La copia de seguridad de " + platform::PathToUtf8(target) +
                        " reemplazaría el archivo de origen " + platform::PathToUtf8(file) + ".");
    }
}

// Hides the progress bar when the step that showed it ends, also on failure.
struct ProgressShown {
    ImportView& view;
    ~ProgressShown() { view.showProgress(false); }
};

TMessageBox BoxKind(archive::TMessageKind kind) {
    switch (kind) {
        case archive::TMessageKind::Warning:
            return TMessageBox::Warning;
        case archive::TMessageKind::Information:
            return TMessageBox::Information;
        case archive::TMessageKind::Confirmation:
            return TMessageBox::Confirmation;
        case archive::TMessageKind::Error:
            break;
    }
    return TMessageBox::Error;
}

// The container module's and its archive's dialogs, shown through the view. The container
// module only ever shows boxes with one OK button and the continue question; the overwrite
// question and key entry are never asked of a person here.
class ViewPrompt : public archive::ArchiverPrompt {
public:
    explicit ViewPrompt(ImportView& view) : view_(view) {}

    archive::TContinueAnswer askContinue(const archive::TContinueRequest& r) override {
        const TContinueQuestion question{
            r.title,       r.errorCaption, r.message, r.fileCaption, r.fileName,
            r.sizeAndDate, r.question,     r.yes,     r.yesToAll,    r.no};
        switch (view_.askContinue(question)) {
            case TContinueChoice::Yes:
                return archive::TContinueAnswer::Yes;
            case TContinueChoice::YesToAll:
                return archive::TContinueAnswer::YesToAll;
            case TContinueChoice::No:
                break;
        }
        return archive::TContinueAnswer::No;
    }
    archive::TOverwriteAnswer askOverwrite(const archive::TOverwriteRequest&) override {
        return archive::TOverwriteAnswer::Cancel;
    }
    archive::TMessageResult messageBox(archive::TMessageKind kind, const std::string&,
                                       const std::string& text,
                                       archive::TMessageButtons buttons) override {
        view_.showMessage(BoxKind(kind), text);
        switch (buttons) {
            case archive::TMessageButtons::Ok:
            case archive::TMessageButtons::OkCancel:
                return archive::TMessageResult::Ok;
            case archive::TMessageButtons::YesNo:
            case archive::TMessageButtons::YesNoCancel:
                return archive::TMessageResult::No;
            case archive::TMessageButtons::RetryCancel:
                return archive::TMessageResult::Cancel;
            case archive::TMessageButtons::AbortRetryIgnore:
                break;
        }
        return archive::TMessageResult::Abort;
    }
    std::optional<std::string> askKey(const std::string&, const std::string&) override {
        return std::nullopt;
    }

private:
    ImportView& view_;
};

}  // namespace

TImportDriver::TImportDriver(ImportView& view, db::TdmRak& dmRak) : view_(view), dmRak_(dmRak) {}

void TImportDriver::setCaption(const std::string& caption) { view_.setCaption(caption); }

void TImportDriver::setTarget(const fs::path& name) {
    request_.targetFileName = name;
    view_.showTargetFileName(name);
}

bool TImportDriver::ValidarOrigen() {
    switch (request_.pagina) {
        case TPagina::Rak:
            // Every file of the selection is checked before the first is imported, so a missing
            // one cannot stop a multiple import half-way.
            for (const fs::path& source : RakSources(request_)) {
                if (!IsFile(source)) {
                    view_.showMessage(TMessageBox::Error, "Se necesita un archivo .RAK");
                    return false;
                }
            }
            return true;
        case TPagina::Quarmel:
            if (IsDirectory(request_.quarmelDir)) return true;
            view_.showMessage(TMessageBox::Error, "Se necesita un directorio Quarmel.");
            return false;
        case TPagina::Actualizar:
            if (IsFile(request_.updateFileName)) return true;
            view_.showMessage(TMessageBox::Error, "Se necesita un archivo " + std::string(ext()));
            return false;
    }
    return false;
}

TImportResult TImportDriver::Run(const TImportRequest& request) {
    if (running_) return {TOutcome::Busy, kResultadoImportado, request.targetFileName};
    running_ = true;
    struct NotRunning {
        bool& running;
        ~NotRunning() { running = false; }
    } notRunning{running_};

    request_ = request;
    Resultado = kResultadoImportado;
    TImportResult result;
    const auto finish = [&](TOutcome outcome) {
        result.outcome = outcome;
        result.Resultado = Resultado;
        result.targetFileName = request_.targetFileName;
        return result;
    };
    if (!ValidarOrigen()) return finish(TOutcome::Refused);
    view_.setBusy(true);
    struct NotBusy {
        ImportView& view;
        ~NotBusy() { view.setBusy(false); }
    } notBusy{view_};

    ViewPrompt prompt(view_);
    std::unique_ptr<container::Tdmtlk> tlk;
    bool failed = false;
    try {
        tlk = std::make_unique<container::Tdmtlk>(prompt);
        result.containerHandled = true;
        tlk->ArcTLD.OnFileProgress = [this](archive::TArchiverRoot&, int percent) {
            view_.fileProgress(percent);
            platform::ThrowIfInterrupted();
        };
        switch (request_.pagina) {
            case TPagina::Rak:
                dmRak_.TipoOrigen = db::TipoOrigen::Rak;
                ImportarRak(*tlk);
                break;
            case TPagina::Quarmel:
                dmRak_.TipoOrigen = db::TipoOrigen::Quarmel;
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
        view_.showMessage(TMessageBox::Error, e.what());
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
            result.WorkDirRemoved = tlk->WorkDirRemoved;
            tlk.reset();
        }
        if (platform::InterruptSignal() != 0) {
            view_.showMessage(TMessageBox::Error, platform::kCancelledMessage);
            return finish(TOutcome::Cancelled);
        }
        return finish(TOutcome::Failed);
    }

    if (Resultado == kResultadoImportado)
        view_.showMessage(TMessageBox::Information, "Archivo importado correctamente.");
    else if (Resultado == kResultadoActualizado)
        view_.showMessage(TMessageBox::Error, "El archivo ya esta actualizado.");
    setCaption(VersionCaption());
    result.WorkDirRemoved = tlk->WorkDirRemoved;
    tlk.reset();
    return finish(Resultado == kResultadoActualizado ? TOutcome::AlreadyCurrent : TOutcome::Done);
}

void TImportDriver::ImportarRak(container::Tdmtlk& tlk) {
    const std::vector<fs::path> sources = RakSources(request_);
    const bool several = sources.size() > 1;
    if (request_.targetFileName.empty() && !several)
        setTarget(ReplaceExtension(
            request_.rakFileName.empty() ? sources.front() : request_.rakFileName, ext()));
    const fs::path box = request_.targetFileName;
    for (auto source = sources.rbegin(); source != sources.rend(); ++source) {
        ImportarUno(tlk, *source, several ? TargetOfSeveral(box, *source, ext()) : box);
    }
}

void TImportDriver::ImportarQuarmel(container::Tdmtlk& tlk) {
    const fs::path dir = request_.quarmelDir;
    if (request_.targetFileName.empty()) setTarget(ReplaceExtension(dir, ext()));
    ImportarUno(tlk, dir, request_.targetFileName);
}

void TImportDriver::ImportarUno(container::Tdmtlk& tlk, const fs::path& source,
                                const fs::path& target) {
    platform::ThrowIfInterrupted();
    tlk.setDb(dmRak_.DBTolvan);
    setCaption("Creando nuevo archivo " + std::string(ext()) + "...");
    RefuseSourceAsTarget(source, target);
    ProgressShown progress{view_};
    tlk.CreateDatabase(target);
    if (!tlk.OpenDatabase(target)) throw OperacionTerminada{};
    view_.showProgress(true);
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
    const fs::path source = request_.updateFileName;
    // With an empty target box the file is saved over itself (the previous one kept as its
    // .bkp) rather than under an empty name.
    const fs::path target = request_.targetFileName.empty() ? source : request_.targetFileName;
    if (!platform::SameFile(source, target))
        RefuseSourceAsTarget({source}, target);
    else if (platform::SameFile(source, container::BackupName(container::RealFile(target))))
        throw Error("No se puede actualizar " + platform::PathToUtf8(source) +
                    " sobre sí mismo: su copia de seguridad tendría su mismo nombre.");
    // The open then neither refuses an older version nor changes the version it reads.
    tlk.CheckVersion = false;
    struct CheckVersionBack {
        container::Tdmtlk& tlk;
        ~CheckVersionBack() { tlk.CheckVersion = true; }
    } checkVersionBack{tlk};
    ProgressShown progress{view_};

    if (!tlk.OpenDatabase(source)) throw OperacionTerminada{};
    view_.showProgress(true);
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
