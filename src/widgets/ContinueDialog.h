#pragma once
// The archive's question after an entry failed: whether to go on. A modal dialog from the
// program's resources (ContinueDialog.rc, linked into every program that uses this library):
// a question icon, "<errorCaption> :" beside the message, "<fileCaption> :" beside the file
// name, the size-and-date line, the question, and the buttons Yes (the default), Yes to all
// and No. Closing the dialog counts as No. Texts are UTF-8.

#include <windows.h>

#include <string>

namespace vertek::widgets {

struct ContinueTexts {
    std::string title;
    std::string errorCaption;
    std::string message;
    std::string fileCaption;
    std::string fileName;
    std::string sizeAndDate;
    std::string question;
    std::string yes = "&Si";
    std::string yesToAll = "Si a &Todo";
    std::string no = "&No";
};

enum class ContinueAnswer { Yes, YesToAll, No };

ContinueAnswer AskContinue(HWND owner, const ContinueTexts& texts);

}  // namespace vertek::widgets
