#pragma once
// The main window's behaviour, apart from any drawing. The desktop window (gui/) creates its
// controls, implements MainWindowView over them, and forwards every event to TfrmMainModel;
// the tests drive the same model through a fake view. Nothing here knows of Win32.
//
// Events (the window's handlers): FormShow, BitBtn1Click ("&Importar"), BitBtn2Click
// ("&Cerrar"), FormCloseQuery, fnrakAfterDialog (after the dialog of fnrak and of fnZ),
// fnTLDAfterDialog, UM_AVISO (the private message), FilesDropped.
//
// While an operation runs the window lets its message loop run (fileProgress), so input can
// arrive in the middle of it: the controls are disabled (setBusy), a second press starts
// nothing, and a close request waits until the operation has ended.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/ImportDriver.h"
#include "app/ImportRequest.h"
#include "app/ImportView.h"

namespace vertek::db {
class TdmRak;
}

namespace vertek::app {

// The window's controls as the model reads and sets them. Paths are the boxes' texts.
class MainWindowView : public ImportView {
public:
    // The page control.
    virtual TPagina activePage() const = 0;
    virtual void setActivePage(TPagina page) = 0;
    // The caption of a page's tab (the update page reads "Actualizar .TLK").
    virtual void setPageCaption(TPagina page, const std::string& caption) = 0;

    // fnrak: its text and the list of files chosen in its dialog (a multiple selection), in
    // selection order.
    virtual std::filesystem::path rakFileName() const = 0;
    virtual void setRakFileName(const std::filesystem::path& name) = 0;
    virtual std::vector<std::filesystem::path> rakSelection() const = 0;
    virtual void setRakSelection(const std::vector<std::filesystem::path>& files) = 0;
    // deQuarmel, read in its long form.
    virtual std::filesystem::path quarmelDir() const = 0;
    virtual void setQuarmelDir(const std::filesystem::path& dir) = 0;
    // fnZ.
    virtual std::filesystem::path updateFileName() const = 0;
    virtual void setUpdateFileName(const std::filesystem::path& name) = 0;
    // fnTLD and the filter index selected in its dialog (1 TLD, 2 TLK, 3 all files).
    virtual std::filesystem::path targetFileName() const = 0;
    virtual void setTargetFileName(const std::filesystem::path& name) = 0;
    virtual int targetFilterIndex() const = 0;
    // The filter index both dialogs (fnZ's and fnTLD's) open with.
    virtual void setFilterIndexes(int index) = 0;
    // The label above the target box.
    virtual void setL2Caption(const std::string& caption) = 0;

    // Every control but the progress bar disabled (true) or enabled again (false), from the
    // moment the source has passed validation to the end of the operation.
    void setBusy(bool busy) override = 0;
    // Asks the window to close; it calls FormCloseQuery before it does.
    virtual void close() = 0;
    virtual bool minimised() const = 0;
    virtual void restore() = 0;
    virtual void bringToFront() = 0;

    void showTargetFileName(const std::filesystem::path& name) final { setTargetFileName(name); }
};

// The link with a host program that started the importer and waits for its answer.
class HostLink {
public:
    virtual ~HostLink() = default;
    // Looks for the host's shared block; true when it was found and stays open.
    virtual bool BuscarAnfitrion() = 0;
    // Writes the block (source box, target box, DirPendiente), notifies the host's window and
    // closes the block.
    virtual void DevolverResultado(const std::filesystem::path& origen,
                                   const std::filesystem::path& destino, bool dirPendiente) = 0;
};

// The main window's model. `dmRak` lives for the whole run; `argument` is the first
// command-line argument (empty when none).
class TfrmMainModel {
public:
    TfrmMainModel(MainWindowView& view, HostLink& host, db::TdmRak& dmRak,
                  std::filesystem::path argument);
    TfrmMainModel(const TfrmMainModel&) = delete;
    TfrmMainModel& operator=(const TfrmMainModel&) = delete;

    void FormShow();
    void BitBtn1Click();
    void BitBtn2Click();
    // True when the window may close now. A close request while an operation runs is kept
    // and carried out when the operation ends.
    bool FormCloseQuery();
    // After the dialog of fnrak (the view's selection list already filled) or of fnZ.
    void fnrakAfterDialog(std::filesystem::path& name);
    // After fnTLD's dialog, with the filter index selected there; may change `name`.
    void fnTLDAfterDialog(std::filesystem::path& name, int filterIndex);
    // The private message UM_AVISO with its code.
    void UM_AVISO(int code);
    // Files or folders dropped on the window.
    void FilesDropped(const std::vector<std::filesystem::path>& files);

    bool busy() const { return busy_; }

    std::int32_t Resultado = kResultadoImportado;
    app::TipoDestino TipoDestino = app::TipoDestino::TLK;
    bool CerrarAlTerminar = false;
    // WorkDirRemoved of the last operation's container module.
    bool WorkDirRemoved = true;
    // How the last press ended.
    std::optional<TOutcome> lastOutcome;

private:
    std::string_view ext() const { return ExtDestino(TipoDestino); }

    MainWindowView& view_;
    HostLink& host_;
    TImportDriver driver_;
    std::filesystem::path argument_;
    bool busy_ = false;
    bool closePending_ = false;
    bool reported_ = false;
};

}  // namespace vertek::app
