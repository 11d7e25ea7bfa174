#include <string>

#include "app/MainWindow.h"
#include "container/Container.h"
#include "platform/Cp1252.h"
#include "platform/FileLayer.h"
#include "platform/WindowMessages.h"

namespace vertek::app {

namespace fs = std::filesystem;

namespace {

bool IsContainerName(const fs::path& name) {
    const std::string ext = platform::PathToUtf8(name.extension());
    return platform::sameNameUtf8(ext, ".tld") || platform::sameNameUtf8(ext, ".tlk");
}

}  // namespace

TfrmMainModel::TfrmMainModel(MainWindowView& view, HostLink& host, db::TdmRak& dmRak,
                             fs::path argument)
    : view_(view), host_(host), driver_(view, dmRak), argument_(std::move(argument)) {}

void TfrmMainModel::FormShow() {
    TipoDestino = app::TipoDestino::TLK;
    view_.setFilterIndexes(static_cast<int>(TipoDestino));
    view_.setCaption(VersionCaption());
    view_.setPageCaption(TPagina::Actualizar, "Actualizar " + std::string(ext()));
    CerrarAlTerminar = host_.BuscarAnfitrion();
    if (!argument_.empty()) {
        view_.setRakSelection({argument_});
        view_.setRakFileName(argument_);
        view_.setTargetFileName(ReplaceExtension(argument_, ext()));
        view_.setActivePage(TPagina::Rak);
    } else {
        view_.setActivePage(TPagina::Actualizar);
    }
}

void TfrmMainModel::BitBtn1Click() {
    // The progress handler lets the window take input during an operation: a second press
    // must not start work on the modules the running one uses.
    if (busy_) return;
    Resultado = kResultadoImportado;
    // The dialog's third filter (all files) has no extension: the last valid kind stays.
    if (auto kind = TipoDestinoDeFiltro(view_.targetFilterIndex())) TipoDestino = *kind;

    TImportRequest request;
    request.pagina = view_.activePage();
    request.rakFileName = view_.rakFileName();
    request.rakSelection = view_.rakSelection();
    request.quarmelDir = view_.quarmelDir();
    request.updateFileName = view_.updateFileName();
    request.targetFileName = view_.targetFileName();
    request.tipoDestino = TipoDestino;

    TImportResult result;
    {
        busy_ = true;
        struct NotBusy {
            bool& busy;
            ~NotBusy() { busy = false; }
        } notBusy{busy_};
        result = driver_.Run(request);
    }

    lastOutcome = result.outcome;
    Resultado = result.Resultado;
    if (result.containerHandled) WorkDirRemoved = result.WorkDirRemoved;
    const bool succeeded =
        result.outcome == TOutcome::Done || result.outcome == TOutcome::AlreadyCurrent;
    // A close asked for during the operation is carried out now; a hosted window closes after
    // the first operation that did not fail.
    if (closePending_ || (CerrarAlTerminar && succeeded)) {
        closePending_ = false;
        view_.close();
    }
}

void TfrmMainModel::BitBtn2Click() { view_.close(); }

bool TfrmMainModel::FormCloseQuery() {
    if (busy_) {
        closePending_ = true;
        return false;
    }
    if (CerrarAlTerminar && !reported_) {
        reported_ = true;
        // No container handled in this run: nothing can have been left behind.
        const bool dirPendiente =
            !container::CurrentDatabase().DBFileName.empty() && !WorkDirRemoved;
        host_.DevolverResultado(view_.rakFileName(), view_.targetFileName(), dirPendiente);
    }
    return true;
}

void TfrmMainModel::fnrakAfterDialog(fs::path& name) {
    switch (view_.activePage()) {
        case TPagina::Rak: {
            const std::size_t n = view_.rakSelection().size();
            if (n >= 2) {
                view_.setL2Caption("Ubicación de los archivos *" + std::string(ext()) + " a crear");
                view_.setTargetFileName(name.parent_path() / fs::path("*" + std::string(ext())));
            } else if (n == 1) {
                view_.setTargetFileName(ReplaceExtension(name, ext()));
            }
            break;
        }
        case TPagina::Actualizar:
            view_.setTargetFileName(ReplaceExtension(name, ext()));
            break;
        case TPagina::Quarmel:
            break;
    }
}

void TfrmMainModel::fnTLDAfterDialog(fs::path& name, int filterIndex) {
    if (auto kind = TipoDestinoDeFiltro(filterIndex))
        name = ReplaceExtension(name, ExtDestino(*kind));
}

void TfrmMainModel::UM_AVISO(int code) {
    if (code != platform::AvisoActivar) return;
    if (view_.minimised())
        view_.restore();
    else
        view_.bringToFront();
}

void TfrmMainModel::FilesDropped(const std::vector<fs::path>& files) {
    if (busy_ || files.empty()) return;
    // A folder is a Quarmel data directory.
    for (const fs::path& file : files) {
        if (platform::IsDirectory(file)) {
            view_.setQuarmelDir(file);
            view_.setActivePage(TPagina::Quarmel);
            return;
        }
    }
    // A container is a file to update.
    for (fs::path file : files) {
        if (IsContainerName(file)) {
            view_.setUpdateFileName(file);
            view_.setActivePage(TPagina::Actualizar);
            fnrakAfterDialog(file);
            return;
        }
    }
    // Anything else is read as RAK files, several making a multiple selection.
    fs::path first = files.front();
    view_.setRakSelection(files);
    view_.setRakFileName(first);
    view_.setActivePage(TPagina::Rak);
    fnrakAfterDialog(first);
}

}  // namespace vertek::app
