/*
 * Shows the continue question as a modal dialog from the module's resources and maps the button
 * that closed it to a TContinueChoice. continueProc fills every text from the question passed
 * through DialogBoxParamW's lParam, converting each from UTF-8. Yes, No and Yes to all end the
 * dialog with their own IDs; Esc, the close box and WM_CLOSE end it as No.
 */
#include "widgets/ContinueDialog.h"

#include "platform/Utf16.h"
#include "widgets/ContinueDialogIds.h"

namespace vertek::widgets {
namespace {

void setItem(HWND dialog, int id, const std::string& text) {
    ::SetDlgItemTextW(dialog, id, platform::Utf8ToWide(text).c_str());
}

INT_PTR CALLBACK continueProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG: {
            // The question belongs to AskContinue's caller and outlives the modal loop; it is read
            // only here.
            const auto& texts = *reinterpret_cast<const app::TContinueQuestion*>(lParam);
            ::SetWindowTextW(dialog, platform::Utf8ToWide(texts.title).c_str());
            ::SendDlgItemMessageW(dialog, IDC_CONTINUE_ICON, STM_SETICON,
                                  reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_QUESTION)), 0);
            // The " :" after each caption is appended here, so the supplied caption texts don't
            // carry it.
            setItem(dialog, IDC_CONTINUE_ERROR_CAPTION, texts.errorCaption + " :");
            setItem(dialog, IDC_CONTINUE_MESSAGE, texts.message);
            setItem(dialog, IDC_CONTINUE_FILE_CAPTION, texts.fileCaption + " :");
            setItem(dialog, IDC_CONTINUE_FILE_NAME, texts.fileName);
            setItem(dialog, IDC_CONTINUE_SIZE_DATE, texts.sizeAndDate);
            setItem(dialog, IDC_CONTINUE_QUESTION, texts.question);
            setItem(dialog, IDYES, texts.yes);
            setItem(dialog, IDC_CONTINUE_YES_TO_ALL, texts.yesToAll);
            setItem(dialog, IDNO, texts.no);
            return TRUE;  // the default button takes the focus
        }
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDYES:
                case IDNO:
                case IDC_CONTINUE_YES_TO_ALL:
                    ::EndDialog(dialog, LOWORD(wParam));
                    return TRUE;
                case IDCANCEL:  // Esc and the close box
                    ::EndDialog(dialog, IDNO);
                    return TRUE;
                default:
                    break;
            }
            break;
        case WM_CLOSE:
            ::EndDialog(dialog, IDNO);
            return TRUE;
        default:
            break;
    }
    return FALSE;
}

}  // namespace

// Anything other than Yes or Yes to all becomes No, including the -1 that DialogBoxParamW returns
// when the dialog can't be created.
app::TContinueChoice AskContinue(HWND owner, const app::TContinueQuestion& question) {
    const INT_PTR result =
        ::DialogBoxParamW(::GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_VERTEK_CONTINUE), owner,
                          continueProc, reinterpret_cast<LPARAM>(&question));
    switch (result) {
        case IDYES:
            return app::TContinueChoice::Yes;
        case IDC_CONTINUE_YES_TO_ALL:
            return app::TContinueChoice::YesToAll;
        default:
            return app::TContinueChoice::No;
    }
}

}  // namespace vertek::widgets
