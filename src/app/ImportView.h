#pragma once
// What the import driver shows while it runs: phase captions, the derived target name, the
// progress bar, message boxes and the archive's continue question. Output only: the driver
// reads nothing back from the window except a person's answer to the question. The desktop
// window, the command line and the tests each implement it.
//
// Texts are UTF-8.

#include <filesystem>
#include <string>

namespace vertek::app {

// The standard message boxes (one OK button each). Error: title "Error", error icon;
// Information: title "Information", information icon; Warning and Confirmation carry the
// archive component's titles ("Advertencia", "Confirmación").
enum class TMessageBox { Error, Information, Warning, Confirmation };

// The archive component's continue dialog after a failing entry: "<errorCaption> :" beside
// `message`, "<fileCaption> :" beside `fileName`, the size-and-date line, the question, and
// the buttons "&Si", "Si a &Todo", "&No". Closing the dialog counts as No.
struct TContinueQuestion {
    std::string title;         // "Confirmación"
    std::string errorCaption;  // "Error"
    std::string message;
    std::string fileCaption;  // "Archivo"
    std::string fileName;     // already shortened to 50 characters
    std::string sizeAndDate;
    std::string question;  // "¿ Desea continuar ?"
    std::string yes, yesToAll, no;
};
enum class TContinueChoice { Yes, YesToAll, No };

class ImportView {
public:
    virtual ~ImportView() = default;
    // The window caption, which names the phase in progress.
    virtual void setCaption(const std::string& caption) = 0;
    // A target name derived from the source, shown in the target box before the import.
    virtual void showTargetFileName(const std::filesystem::path& name) = 0;
    // The progress bar: shown while a container is open, moved by the archive's progress.
    // fileProgress also lets the window handle its waiting messages.
    virtual void showProgress(bool visible) = 0;
    virtual void fileProgress(int percent) = 0;
    virtual void showMessage(TMessageBox kind, const std::string& text) = 0;
    virtual TContinueChoice askContinue(const TContinueQuestion& question) = 0;
    // An operation has begun (true: the source passed validation) or ended (false); a window
    // disables its controls meanwhile.
    virtual void setBusy(bool) {}
};

}  // namespace vertek::app
