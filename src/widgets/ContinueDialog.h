#pragma once
// The archive's question after an entry failed: whether to go on. A modal dialog from the
// program's resources (ContinueDialog.rc, linked into every program that uses this library):
// a question icon, "<errorCaption> :" beside the message, "<fileCaption> :" beside the file
// name, the size-and-date line, the question, and the buttons Yes (the default), Yes to all
// and No. Closing the dialog counts as No. Texts are UTF-8.
//
// The question is the one the import driver asks of its view (app/ImportView.h).

#include <windows.h>

#include "app/ImportView.h"

namespace vertek::widgets {

app::TContinueChoice AskContinue(HWND owner, const app::TContinueQuestion& question);

}  // namespace vertek::widgets
