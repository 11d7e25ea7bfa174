#pragma once
// What the archive component needs of a person: the continue dialog of the error policy, the
// overwrite question, message boxes and key entry. The core calls this interface; each front
// end implements it (the GUI with modal dialogs). UnattendedPrompt answers at once without a
// person, for the command line and tests.

#include <optional>
#include <string>
#include <vector>

namespace vertek::archive {

enum class TContinueAnswer { Yes, YesToAll, No };
enum class TOverwriteAnswer { Yes, YesToAll, No, Cancel };
enum class TMessageKind { Warning, Error, Information, Confirmation };
enum class TMessageButtons { Ok, OkCancel, YesNo, YesNoCancel, RetryCancel, AbortRetryIgnore };
enum class TMessageResult { Ok, Cancel, Yes, No, Retry, Abort, Ignore };

// The continue dialog: "<errorCaption> :" beside `message`, "<fileCaption> :" beside
// `fileName` (shortened to 50 characters), the size-and-date line, the question, and the
// three buttons. Closing the dialog counts as No.
struct TContinueRequest {
    std::string title;         // "Confirmación"
    std::string errorCaption;  // "Error"
    std::string message;       // the exception's message
    std::string fileCaption;   // "Archivo"
    std::string fileName;
    std::string sizeAndDate;  // "%.0n bytes  %s"
    std::string question;     // "¿ Desea continuar ?"
    std::string yes, yesToAll, no;
};

// The overwrite question: the existing file, the entry that would replace it, four buttons.
struct TOverwriteRequest {
    std::string title;           // ConfirmFileOverwrite
    std::string replaceCaption;  // "Reemplazar :"
    std::string existingName, existingSizeAndDate;
    std::string withCaption;  // "Con :"
    std::string entryName, entrySizeAndDate;
    std::string yes, yesToAll, no, cancel;
};

class ArchiverPrompt {
public:
    virtual ~ArchiverPrompt() = default;
    virtual TContinueAnswer askContinue(const TContinueRequest& request) = 0;
    virtual TOverwriteAnswer askOverwrite(const TOverwriteRequest& request) = 0;
    virtual TMessageResult messageBox(TMessageKind kind, const std::string& title,
                                      const std::string& text, TMessageButtons buttons) = 0;
    // One line of up to 512 characters; nothing when the person cancels.
    virtual std::optional<std::string> askKey(const std::string& title,
                                              const std::string& prompt) = 0;
};

// Answers without a person: the configured answers (by default stop, skip, the first
// negative button, no key), and keeps what was shown so callers can report or test it.
class UnattendedPrompt : public ArchiverPrompt {
public:
    TContinueAnswer continueAnswer = TContinueAnswer::No;
    TOverwriteAnswer overwriteAnswer = TOverwriteAnswer::No;
    std::optional<std::string> key;

    std::vector<TContinueRequest> continueRequests;
    std::vector<std::string> messages;  // texts of the message boxes shown

    TContinueAnswer askContinue(const TContinueRequest& request) override;
    TOverwriteAnswer askOverwrite(const TOverwriteRequest& request) override;
    TMessageResult messageBox(TMessageKind kind, const std::string& title, const std::string& text,
                              TMessageButtons buttons) override;
    std::optional<std::string> askKey(const std::string& title, const std::string& prompt) override;
};

}  // namespace vertek::archive
