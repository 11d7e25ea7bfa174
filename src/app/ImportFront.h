#pragma once
// What the import driver needs of the window that starts it. The driver reads the boxes and
// the page, writes the target box back when it derives a name, and shows phase captions,
// progress, message boxes and the archive component's questions. The desktop window, the
// command line and the tests each implement this interface and drive the same driver.
//
// Paths are the boxes' texts as native paths (long form for the Quarmel directory). Texts are
// UTF-8.

#include <filesystem>
#include <string>
#include <vector>

namespace vertek::archive {
class ArchiverPrompt;
}

namespace vertek::app {

// Pages of the page control; the active one chooses the operation.
enum class TPagina { Rak = 0, Quarmel = 1, Actualizar = 2 };

// The two standard message boxes the driver shows (one OK button each).
enum class TMessageBox {
    Error,        // title "Error", error icon
    Information,  // title "Information", information icon
};

class ImportFront {
public:
    virtual ~ImportFront() = default;

    virtual TPagina activePage() const = 0;
    // fnrak: the typed or chosen RAK file, and the list of files chosen in its dialog (or
    // given on the command line), in selection order. The list may be empty.
    virtual std::filesystem::path rakFileName() const = 0;
    virtual std::vector<std::filesystem::path> rakSelection() const = 0;
    // deQuarmel, in its long form.
    virtual std::filesystem::path quarmelDir() const = 0;
    // fnZ: the container to update.
    virtual std::filesystem::path updateFileName() const = 0;
    // fnTLD: the target; setTargetFileName shows a derived name in the box.
    virtual std::filesystem::path targetFileName() const = 0;
    virtual void setTargetFileName(const std::filesystem::path& name) = 0;
    // The filter index selected in the target box's dialog: 1 TLD, 2 TLK, 3 all files.
    virtual int targetFilterIndex() const = 0;
    // True when a host started the window for one operation; it then closes afterwards.
    virtual bool cerrarAlTerminar() const = 0;

    // The window caption, which names the phase in progress.
    virtual void setCaption(const std::string& caption) = 0;
    // The progress bar: shown while a container is open, moved by the archive's progress.
    virtual void showProgress(bool visible) = 0;
    virtual void fileProgress(int percent) = 0;
    virtual void showMessage(TMessageBox kind, const std::string& text) = 0;
    // Closes the window (hosted mode, after an operation that did not fail).
    virtual void closeWindow() = 0;

    // Dialogs of the container module and its archive component: error boxes and the
    // continue question.
    virtual archive::ArchiverPrompt& prompt() = 0;
};

}  // namespace vertek::app
