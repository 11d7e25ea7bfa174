/*
 * Builds the main window and its controls, lays them out in 96-DPI units scaled to the monitor,
 * and turns user actions into calls on app::TfrmMainModel. It also serves as the view through
 * which the model reads and sets the boxes, the page, the progress bar and the messages. Every
 * control is recorded in placed_ with its page (-1 when outside the pages) and its unscaled
 * rectangle; applyDpi and layout rebuild fonts, glyphs and positions from that list, and showPage,
 * setBusy and applyDpi walk it too. Messages reach handleMessage through windowProc, which finds
 * the object in the window's user data. The required order is create, then show, then run;
 * preTranslate gives Tab and Alt keys the form's own behaviour, and pumpMessages keeps the window
 * live during long model calls.
 */
#include "gui/MainWindow.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shellapi.h>

#include <cwctype>
#include <exception>

#include "gui/ControlIds.h"
#include "gui/Dpi.h"
#include "gui/Glyphs.h"
#include "platform/FileLayer.h"
#include "platform/Utf16.h"
#include "platform/WindowMessages.h"
#include "widgets/ContinueDialog.h"

namespace vertek::gui {
namespace {

namespace fs = std::filesystem;
using platform::Utf8ToWide;
using platform::WideToUtf8;

// ControlIds.h is also read by the resource compiler, so it repeats the message number as a
// literal; this check keeps the two equal.
static_assert(platform::UM_AVISO == VERTEK_UM_AVISO);

// Client size in 96-DPI units; create and WM_DPICHANGED scale it and add the frame around it.
constexpr int kClientWidth = 534;
constexpr int kClientHeight = 351;
constexpr DWORD kStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN;
constexpr DWORD kExStyle = WS_EX_DLGMODALFRAME | WS_EX_ACCEPTFILES;

// The file dialogs' options of the boxes that read files.
constexpr DWORD kOpenOptions = OFN_HIDEREADONLY | OFN_NOVALIDATE | OFN_ALLOWMULTISELECT |
                               OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST | OFN_NOTESTFILECREATE;
// Caption and pattern pairs separated by '|'. The update and target boxes share them, so one
// filter index names the same file type in both.
constexpr const char* kContainerFilter =
    "Archivos Tolvan (*.tld)|*.tld|Archivos Bovira (*.tlk)|*.tlk|Todos los Archivos (*.*)|*.*";

widgets::FileNameBoxSettings rakSettings() {
    return {widgets::FileDialogKind::Open, "Archivo Rak (*.rak)|*.rak|Todos los Archivos (*.*)|*.*",
            "Indicar archivo rak", ".rak", kOpenOptions};
}
widgets::FileNameBoxSettings updateSettings() {
    return {widgets::FileDialogKind::Open, kContainerFilter, "Indicar ubicación del archivo tld",
            ".tld", kOpenOptions};
}
// A save dialog with no options, so none of the open boxes' existence checks apply to the target
// name.
widgets::FileNameBoxSettings targetSettings() {
    return {widgets::FileDialogKind::Save, kContainerFilter, "Indicar ubicación del archivo",
            ".tld", 0};
}

// The red "n.-" step numbers, which take the 10-point font.
bool isStepLabel(int id) { return id == IDC_LABEL4 || id == IDC_LABEL6 || id == IDC_LABEL8; }
// Labels that colorStatic paints in the menu highlight colour.
bool isInstruction(int id) {
    switch (id) {
        case IDC_LABEL3:
        case IDC_LABEL5:
        case IDC_LABEL1:
        case IDC_LABEL2:
        case IDC_LABEL10:
        case IDC_LABEL7:
        case IDC_LABEL9:
            return true;
        default:
            return false;
    }
}

HFONT makeFont(int points, UINT dpi) {
    LOGFONTW font{};
    // Converts points to a pixel height at `dpi`: 8 points at 96 DPI is -MulDiv(8, 96, 72) = -11.
    // The minus sign asks for character height rather than cell height.
    font.lfHeight = -MulDiv(points, static_cast<int>(dpi), 72);
    font.lfWeight = FW_BOLD;
    font.lfCharSet = DEFAULT_CHARSET;
    lstrcpynW(font.lfFaceName, L"MS Sans Serif", LF_FACESIZE);
    return ::CreateFontIndirectW(&font);
}

fs::path boxPath(const std::string& text) { return platform::PathFromUtf8(text); }
std::string pathText(const fs::path& path) { return platform::PathToUtf8(path); }

}  // namespace

TfrmMain::TfrmMain(app::HostLink& host, db::TdmRak& dmRak, fs::path argument)
    : fnrak_(rakSettings()),
      deQuarmel_("Señale la ubicación del directorio QUARMEL"),
      fnZ_(updateSettings()),
      fnTLD_(targetSettings()),
      model_(std::make_unique<app::TfrmMainModel>(*this, host, dmRak, std::move(argument))) {
    // fnrak_ and fnZ_ share this handler. After a file dialog the chosen name passes through the
    // model's fnrakAfterDialog, which may rewrite it, and the result goes back into the box.
    // fnTLD_ also passes its dialog's filter index.
    auto afterFileDialog = [this](std::string& name) {
        fs::path path = boxPath(name);
        model_->fnrakAfterDialog(path);
        name = pathText(path);
    };
    fnrak_.onAfterDialog = afterFileDialog;
    fnZ_.onAfterDialog = afterFileDialog;
    fnTLD_.onAfterDialog = [this](std::string& name) {
        fs::path path = boxPath(name);
        model_->fnTLDAfterDialog(path, fnTLD_.filterIndex());
        name = pathText(path);
    };
}

// DestroyWindow runs WM_DESTROY and WM_NCDESTROY while the object is still whole; the latter
// clears window_ and the window's user data.
TfrmMain::~TfrmMain() {
    if (window_) ::DestroyWindow(window_);
    for (HGDIOBJ object : {static_cast<HGDIOBJ>(font_), static_cast<HGDIOBJ>(stepFont_)}) {
        if (object) ::DeleteObject(object);
    }
    for (HICON icon : {checkGlyph_, crossGlyph_}) {
        if (icon) ::DestroyIcon(icon);
    }
}

// Registers the class, creates the window with `this` as creation parameter, builds the controls
// at the window's DPI, then sizes and centres the frame. Returns false when registration or
// creation fails.
bool TfrmMain::create(HINSTANCE instance) {
    instance_ = instance;
    icon_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_VERTEK), IMAGE_ICON,
                                            ::GetSystemMetrics(SM_CXICON),
                                            ::GetSystemMetrics(SM_CYICON), LR_DEFAULTCOLOR));
    smallIcon_ = static_cast<HICON>(::LoadImageW(instance, MAKEINTRESOURCEW(IDI_VERTEK), IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), LR_DEFAULTCOLOR));
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof windowClass;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hIcon = icon_;
    windowClass.hIconSm = smallIcon_;
    windowClass.hCursor = ::LoadCursorW(nullptr, MAKEINTRESOURCEW(32512));  // IDC_ARROW
    windowClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    windowClass.lpszClassName = VERTEK_WINDOW_CLASS;
    // A second TfrmMain in the same process finds the class already registered and reuses it.
    if (!::RegisterClassExW(&windowClass) && ::GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
        return false;
    }
    window_ =
        ::CreateWindowExW(kExStyle, VERTEK_WINDOW_CLASS, L"", kStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                          kClientWidth, kClientHeight, nullptr, nullptr, instance, this);
    if (!window_) return false;
    // The window exists now, so its monitor's DPI can be read before any control is placed.
    dpi_ = WindowDpi(window_);
    createControls();
    applyDpi();

    // Centred on the desktop.
    const RECT frame = WindowRectForClient(Scale(kClientWidth, dpi_), Scale(kClientHeight, dpi_),
                                           kStyle, kExStyle, dpi_);
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    ::GetMonitorInfoW(::MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& desk = monitor.rcWork;
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(window_, nullptr, desk.left + (desk.right - desk.left - width) / 2,
                   desk.top + (desk.bottom - desk.top - height) / 2, width, height,
                   SWP_NOZORDER | SWP_NOACTIVATE);
    ::DragAcceptFiles(window_, TRUE);
    return true;
}

// Position, size and font come later from applyDpi and layout, hence the zero rectangle here.
HWND TfrmMain::label(int id, const char* text, DWORD style, int page, int x, int y, int width,
                     int height) {
    const HWND control = ::CreateWindowExW(
        0, WC_STATICW, Utf8ToWide(text).c_str(), WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, window_,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
    placed_.push_back({control, nullptr, page, x, y, width, height});
    return control;
}

void TfrmMain::createControls() {
    // Creation order is the order of the controls above one another: the page's controls lie
    // above the page control, which leaves them out of its painting (WS_CLIPSIBLINGS). A
    // label comes just before the box its accelerator leads to.
    const DWORD single = SS_LEFTNOWORDWRAP;
    label(IDC_LABEL3,
          "Para importar bases de datos de Tolvan 2.0 o Quarmel 2+ siga las instrucciones:", single,
          -1, 32, 8, 494, 16);
    label(IDC_LABEL4, "1.-", single | SS_NOPREFIX, -1, 8, 32, 24, 18);
    label(IDC_LABEL5,
          "Seleccione la ficha según el tipo de base de datos que desea importar:", single, -1, 32,
          32, 494, 16);

    // Only the edit goes into placed_; BrowseBox::place positions its button. The button ID is the
    // edit's plus one.
    auto box = [this](widgets::BrowseBox& b, int id, int page, int x, int y) {
        b.create(window_, id, id + 1);
        placed_.push_back({b.edit(), &b, page, x, y, 457, 21});
    };
    label(IDC_LABEL1,
          "Introduzca el nombre del archivo .&RAK que desea importar o presione la tecla F2 para "
          "ver una lista",
          SS_LEFT, 0, 8, 8, 457, 33);
    box(fnrak_, IDC_FNRAK, 0, 8, 40);
    label(IDC_LABEL2,
          "Introduzca el nombre de la carpeta en donde se encuentran los archivos de &QUARMEL a "
          "importar o presione la tecla F2 para ver una lista",
          SS_LEFT, 1, 8, 8, 457, 33);
    box(deQuarmel_, IDC_DEQUARMEL, 1, 8, 40);
    label(IDC_LABEL10,
          "Introduzca el nombre del archivo que desea actualizar o presione la tecla F2 para ver "
          "una lista",
          SS_LEFT, 2, 8, 8, 457, 33);
    box(fnZ_, IDC_FNZ, 2, 8, 40);

    pc_ = ::CreateWindowExW(
        0, WC_TABCONTROLW, L"",
        WS_CHILD | WS_VISIBLE | WS_TABSTOP | WS_CLIPSIBLINGS | TCS_BUTTONS | TCS_FLATBUTTONS, 0, 0,
        0, 0, window_, reinterpret_cast<HMENU>(IDC_PC), instance_, nullptr);
    // layout reads the page display area from this control, and page controls are placed relative
    // to that area.
    placed_.push_back({pc_, nullptr, -1, 32, 56, 473, 97});
    const wchar_t* captions[] = {L"Importar de Tolvan v2.0", L"Importar de Quarmel 2.0+",
                                 L"Actualizar "};
    for (int i = 0; i < 3; ++i) {
        TCITEMW item{};
        item.mask = TCIF_TEXT;
        item.pszText = const_cast<wchar_t*>(captions[i]);
        ::SendMessageW(pc_, TCM_INSERTITEMW, static_cast<WPARAM>(i),
                       reinterpret_cast<LPARAM>(&item));
    }

    label(IDC_LABEL6, "2.-", single | SS_NOPREFIX, -1, 8, 168, 24, 18);
    label(IDC_LABEL7,
          "Ponga el nombre que desea para la nueva base de datos que se creará o presione el "
          "icono de la derecha para ver lista",
          SS_LEFT, -1, 32, 168, 465, 33);
    l2_ = label(IDC_L2, "&Ubicación de la base de datos a crear:", single, -1, 44, 204, 457, 16);
    box(fnTLD_, IDC_FNTLD, -1, 44, 220);
    label(IDC_LABEL8, "3.-", single | SS_NOPREFIX, -1, 8, 256, 24, 18);
    label(IDC_LABEL9, "Presione el botón &Importar para proceder ", single, -1, 32, 256, 300, 16);

    auto button = [this](int id, const wchar_t* text, int x) {
        const HWND control = ::CreateWindowExW(
            0, WC_BUTTONW, text, WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_PUSHBUTTON, 0, 0, 0, 0,
            window_, reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
        placed_.push_back({control, nullptr, -1, x, 284, 93, 25});
        return control;
    };
    bitBtn1_ = button(IDC_BITBTN1, L"&Importar", 148);
    bitBtn2_ = button(IDC_BITBTN2, L"&Cerrar", 316);

    // Created hidden; showProgress shows and hides it. It spans the bottom 16 units of the client
    // area, with a range of 0 to 100.
    pb_ = ::CreateWindowExW(0, PROGRESS_CLASSW, L"", WS_CHILD, 0, 0, 0, 0, window_,
                            reinterpret_cast<HMENU>(IDC_PB), instance_, nullptr);
    ::SendMessageW(pb_, PBM_SETRANGE32, 0, 100);
    placed_.push_back({pb_, nullptr, -1, 0, kClientHeight - 16, kClientWidth, 16});

    // Starts on the update page. This also hides the other pages' controls, which were all created
    // visible.
    setActivePage(app::TPagina::Actualizar);
}

// Creates the new fonts before deleting the old ones, so no control is left holding a deleted
// font. It then remakes the button glyphs at 16 scaled units (24 pixels at 144 DPI) and lays
// everything out again.
void TfrmMain::applyDpi() {
    const HFONT oldFont = font_;
    const HFONT oldStepFont = stepFont_;
    font_ = makeFont(8, dpi_);
    stepFont_ = makeFont(10, dpi_);
    for (const Placed& p : placed_) {
        const int id = ::GetDlgCtrlID(p.window);
        if (p.box) {
            p.box->setFont(font_);
        } else {
            ::SendMessageW(p.window, WM_SETFONT,
                           reinterpret_cast<WPARAM>(isStepLabel(id) ? stepFont_ : font_), FALSE);
        }
    }
    if (oldFont) ::DeleteObject(oldFont);
    if (oldStepFont) ::DeleteObject(oldStepFont);

    for (HICON icon : {checkGlyph_, crossGlyph_}) {
        if (icon) ::DestroyIcon(icon);
    }
    checkGlyph_ = MakeGlyph(Glyph::Check, Scale(16, dpi_));
    crossGlyph_ = MakeGlyph(Glyph::Cross, Scale(16, dpi_));
    ::SendMessageW(bitBtn1_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(checkGlyph_));
    ::SendMessageW(bitBtn2_, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(crossGlyph_));
    layout();
    ::InvalidateRect(window_, nullptr, TRUE);
}

void TfrmMain::layout() {
    // The page control first: the pages' display area depends on its size and font.
    RECT display{};
    // TCM_ADJUSTRECT with FALSE turns the control's client rectangle into its display area. Adding
    // the control's scaled position moves that area into window client coordinates.
    for (const Placed& p : placed_) {
        if (p.window != pc_) continue;
        ::MoveWindow(pc_, Scale(p.x, dpi_), Scale(p.y, dpi_), Scale(p.width, dpi_),
                     Scale(p.height, dpi_), FALSE);
        ::GetClientRect(pc_, &display);
        ::SendMessageW(pc_, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&display));
        display.left += Scale(p.x, dpi_);
        display.top += Scale(p.y, dpi_);
    }
    for (const Placed& p : placed_) {
        if (p.window == pc_) continue;
        int x = Scale(p.x, dpi_);
        int y = Scale(p.y, dpi_);
        // Page controls are stored relative to the page display area; all others are relative to
        // the window client area.
        if (p.page >= 0) {
            x += display.left;
            y += display.top;
        }
        const int width = Scale(p.width, dpi_);
        const int height = Scale(p.height, dpi_);
        if (p.box) {
            p.box->place(x, y, width, height);
        } else {
            ::MoveWindow(p.window, x, y, width, height, FALSE);
        }
    }
}

// Any page other than 0 and 1 gives the update box, the same mapping activePage uses.
widgets::BrowseBox& TfrmMain::pageBox(int page) {
    switch (page) {
        case 0:
            return fnrak_;
        case 1:
            return deQuarmel_;
        default:
            return fnZ_;
    }
}

// Only page controls change; controls with page -1 keep their visibility.
void TfrmMain::showPage(int page) {
    for (const Placed& p : placed_) {
        if (p.page >= 0) ::ShowWindow(p.window, p.page == page ? SW_SHOW : SW_HIDE);
    }
}

// `this` is stored at WM_NCCREATE, where the creation parameter first arrives. Messages sent
// before it find zero user data and go to DefWindowProcW.
LRESULT CALLBACK TfrmMain::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_NCCREATE) {
        auto* self =
            static_cast<TfrmMain*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->window_ = window;
        ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    auto* self = reinterpret_cast<TfrmMain*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(window, message, wParam, lParam);
    // No exception may cross into the system's code that called us.
    try {
        return self->handleMessage(message, wParam, lParam);
    } catch (...) {
        self->reportException();
        return 0;
    }
}

// Must be called inside a catch handler: the bare rethrow recovers the active exception so its
// text can be chosen.
void TfrmMain::reportException() {
    try {
        throw;
    } catch (const std::exception& e) {
        showMessage(app::TMessageBox::Error, e.what());
    } catch (...) {
        showMessage(app::TMessageBox::Error, "Error inesperado.");
    }
}

LRESULT TfrmMain::handleMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            // Only clicks of the two buttons reach the model.
            if (HIWORD(wParam) == BN_CLICKED) {
                if (LOWORD(wParam) == IDC_BITBTN1) {
                    model_->BitBtn1Click();
                    return 0;
                }
                if (LOWORD(wParam) == IDC_BITBTN2) {
                    model_->BitBtn2Click();
                    return 0;
                }
            }
            return 0;  // IDOK and IDCANCEL of the dialog keys do nothing
        case WM_NOTIFY: {
            const auto* header = reinterpret_cast<const NMHDR*>(lParam);
            // TCN_SELCHANGE comes after the selection changes, so TCM_GETCURSEL already names the
            // new page.
            if (header->hwndFrom == pc_ && header->code == TCN_SELCHANGE) {
                showPage(static_cast<int>(::SendMessageW(pc_, TCM_GETCURSEL, 0, 0)));
            }
            return 0;
        }
        case WM_CTLCOLORSTATIC:
            // The returned button-face brush paints the background of static controls. The text
            // colour marks step numbers and instructions.
            return colorStatic(reinterpret_cast<HDC>(wParam), reinterpret_cast<HWND>(lParam));
        case WM_DROPFILES:
            dropFiles(reinterpret_cast<HDROP>(wParam));
            return 0;
        case platform::UM_AVISO:
            model_->UM_AVISO(static_cast<int>(wParam));
            return 0;
        case WM_DPICHANGED: {
            // The new DPI is in the high word. Only the position of the suggested rectangle is
            // used; the size is recomputed from the client size.
            dpi_ = HIWORD(wParam);
            applyDpi();
            const auto* suggested = reinterpret_cast<const RECT*>(lParam);
            const RECT frame = WindowRectForClient(
                Scale(kClientWidth, dpi_), Scale(kClientHeight, dpi_), kStyle, kExStyle, dpi_);
            ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                           frame.right - frame.left, frame.bottom - frame.top,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            return 0;
        }
        // If the model's close query throws, the error is reported and the window still closes,
        // because mayClose stays true.
        case WM_CLOSE: {
            bool mayClose = true;
            try {
                mayClose = model_->FormCloseQuery();
            } catch (...) {
                reportException();
            }
            if (mayClose) ::DestroyWindow(window_);
            return 0;
        }
        // Ends run's message loop with exit code 0.
        case WM_DESTROY:
            ::DragAcceptFiles(window_, FALSE);
            ::PostQuitMessage(0);
            return 0;
        // The window's last message: the object is detached from it so the destructor does not
        // destroy it again.
        case WM_NCDESTROY:
            ::SetWindowLongPtrW(window_, GWLP_USERDATA, 0);
            window_ = nullptr;
            break;
        default:
            break;
    }
    return ::DefWindowProcW(window_, message, wParam, lParam);
}

LRESULT TfrmMain::colorStatic(HDC dc, HWND control) {
    const int id = ::GetDlgCtrlID(control);
    ::SetBkColor(dc, ::GetSysColor(COLOR_BTNFACE));
    if (isStepLabel(id)) {
        ::SetTextColor(dc, RGB(255, 0, 0));
    } else if (isInstruction(id)) {
        ::SetTextColor(dc, ::GetSysColor(COLOR_MENUHILIGHT));
    } else {
        ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    }
    return reinterpret_cast<LRESULT>(::GetSysColorBrush(COLOR_BTNFACE));
}

// The 0xFFFFFFFF query gives the file count. For each file, a length query sizes a buffer with
// room for the terminator, and the copied count trims it. Names reach the model as paths converted
// through UTF-8.
void TfrmMain::dropFiles(HDROP drop) {
    std::vector<fs::path> files;
    const UINT count = ::DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
        std::wstring name(::DragQueryFileW(drop, i, nullptr, 0) + 1, L'\0');
        name.resize(::DragQueryFileW(drop, i, name.data(), static_cast<UINT>(name.size())));
        files.push_back(boxPath(WideToUtf8(name)));
    }
    ::DragFinish(drop);
    model_->FilesDropped(files);
}

// The window is shown and painted before FormShow, so the model's startup work happens over a
// visible window; the active page's box then gets focus.
void TfrmMain::show(int showCommand) {
    ::ShowWindow(window_, showCommand);
    ::UpdateWindow(window_);
    model_->FormShow();
    focusBox(pageBox(static_cast<int>(activePage())));
}

// Keyboard ------------------------------------------------------------------------------------

bool TfrmMain::preTranslate(MSG& message) {
    // Takes only messages for the window or its children and returns true when it consumed one.
    // Tab without Ctrl follows moveFocus's order, Alt+letter goes to accelerator, and everything
    // else goes to IsDialogMessageW.
    if (!window_ || (message.hwnd != window_ && !::IsChild(window_, message.hwnd))) return false;
    if (message.message == WM_KEYDOWN && message.wParam == VK_TAB &&
        !(::GetKeyState(VK_CONTROL) & 0x8000)) {
        moveFocus((::GetKeyState(VK_SHIFT) & 0x8000) != 0);
        return true;
    }
    if (message.message == WM_SYSCHAR && accelerator(static_cast<wchar_t>(message.wParam))) {
        return true;
    }
    return ::IsDialogMessageW(window_, &message);
}

// Cycles through the five stops with wrap-around, skipping hidden or disabled ones. From bitBtn2_
// (index 2) going forward, next = (2 + 1 + 10) % 5 = 3, the page control. Going backwards with no
// stop focused, current counts as 5, so step 1 gives 4, the page box. Only edits get their text
// selected.
void TfrmMain::moveFocus(bool backwards) {
    // The form's order, then into the page control and its active page.
    const HWND order[] = {fnTLD_.edit(), bitBtn1_, bitBtn2_, pc_,
                          pageBox(static_cast<int>(activePage())).edit()};
    constexpr int n = static_cast<int>(sizeof order / sizeof order[0]);
    const HWND focus = ::GetFocus();
    int current = -1;
    for (int i = 0; i < n; ++i) {
        // Focus inside a child of a stop counts as that stop.
        if (order[i] == focus || ::IsChild(order[i], focus)) current = i;
    }
    for (int step = 1; step <= n; ++step) {
        const int next =
            ((current < 0 ? (backwards ? n : -1) : current) + (backwards ? -step : step) + 2 * n) %
            n;
        const HWND candidate = order[next];
        if (::IsWindowVisible(candidate) && ::IsWindowEnabled(candidate)) {
            ::SetFocus(candidate);
            if (candidate != pc_ && candidate != bitBtn1_ && candidate != bitBtn2_) {
                ::SendMessageW(candidate, EM_SETSEL, 0, -1);
            }
            return;
        }
    }
}

// Matches the '&' letters of the labels and buttons; R and Q apply only on their own page.
// Returning false lets IsDialogMessageW handle the key.
bool TfrmMain::accelerator(wchar_t key) {
    const app::TPagina page = activePage();
    switch (std::towlower(key)) {
        case L'r':
            if (page != app::TPagina::Rak) return false;
            focusBox(fnrak_);
            return true;
        case L'q':
            if (page != app::TPagina::Quarmel) return false;
            focusBox(deQuarmel_);
            return true;
        case L'u':
            focusBox(fnTLD_);
            return true;
        case L'i':
            if (!::IsWindowEnabled(bitBtn1_)) return false;
            ::SendMessageW(bitBtn1_, BM_CLICK, 0, 0);
            return true;
        case L'c':
            if (!::IsWindowEnabled(bitBtn2_)) return false;
            ::SendMessageW(bitBtn2_, BM_CLICK, 0, 0);
            return true;
        default:
            return false;
    }
}

// Does nothing for a hidden or disabled box, such as one on another page or one disabled by
// setBusy.
void TfrmMain::focusBox(widgets::BrowseBox& box) {
    if (!::IsWindowVisible(box.edit()) || !::IsWindowEnabled(box.edit())) return;
    ::SetFocus(box.edit());
    ::SendMessageW(box.edit(), EM_SETSEL, 0, -1);
}

int TfrmMain::run() {
    MSG message;
    int status;
    while ((status = ::GetMessageW(&message, nullptr, 0, 0)) > 0) {
        if (!preTranslate(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
    // GetMessageW returns -1 on failure, which gives exit code 1; otherwise the code is WM_QUIT's.
    return status < 0 ? 1 : static_cast<int>(message.wParam);
}

// Runs pending messages during a long model call. A WM_QUIT taken here is posted again so that
// run's loop still ends.
void TfrmMain::pumpMessages() {
    MSG message;
    while (::PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (message.message == WM_QUIT) {
            // Left for the main loop.
            ::PostQuitMessage(static_cast<int>(message.wParam));
            return;
        }
        if (!preTranslate(message)) {
            ::TranslateMessage(&message);
            ::DispatchMessageW(&message);
        }
    }
}

// app::ImportView -----------------------------------------------------------------------------

void TfrmMain::setCaption(const std::string& caption) {
    ::SetWindowTextW(window_, Utf8ToWide(caption).c_str());
}

// Resets the bar to 0 when showing or hiding it. UpdateWindow repaints at once, since no message
// loop may run before the next progress call.
void TfrmMain::showProgress(bool visible) {
    ::SendMessageW(pb_, PBM_SETPOS, 0, 0);
    ::ShowWindow(pb_, visible ? SW_SHOW : SW_HIDE);
    ::UpdateWindow(window_);
}

// `percent` is meant to fall within the bar's 0 to 100 range. Pumping messages here keeps the
// window painted while the model works.
void TfrmMain::fileProgress(int percent) {
    ::SendMessageW(pb_, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    pumpMessages();
}

// Error is the default title and icon; each other kind sets both.
void TfrmMain::showMessage(app::TMessageBox kind, const std::string& text) {
    const wchar_t* title = L"Error";
    UINT icon = MB_ICONERROR;
    switch (kind) {
        case app::TMessageBox::Error:
            break;
        case app::TMessageBox::Information:
            title = L"Information";
            icon = MB_ICONINFORMATION;
            break;
        case app::TMessageBox::Warning:
            title = L"Advertencia";
            icon = MB_ICONWARNING;
            break;
        case app::TMessageBox::Confirmation:
            title = L"Confirmación";
            icon = MB_ICONQUESTION;
            break;
    }
    ::MessageBoxW(window_, Utf8ToWide(text).c_str(), title, MB_OK | icon);
}

app::TContinueChoice TfrmMain::askContinue(const app::TContinueQuestion& question) {
    return widgets::AskContinue(window_, question);
}

// app::MainWindowView -------------------------------------------------------------------------

app::TPagina TfrmMain::activePage() const {
    // TCM_GETCURSEL gives -1 when nothing is selected; like any index other than 0 and 1, that
    // maps to Actualizar.
    const auto index = ::SendMessageW(pc_, TCM_GETCURSEL, 0, 0);
    return index == 0   ? app::TPagina::Rak
           : index == 1 ? app::TPagina::Quarmel
                        : app::TPagina::Actualizar;
}

// The TPagina value doubles as the tab index, so its order must match the captions inserted in
// createControls.
void TfrmMain::setActivePage(app::TPagina page) {
    ::SendMessageW(pc_, TCM_SETCURSEL, static_cast<WPARAM>(page), 0);
    showPage(static_cast<int>(page));
}

void TfrmMain::setPageCaption(app::TPagina page, const std::string& caption) {
    std::wstring text = Utf8ToWide(caption);
    TCITEMW item{};
    item.mask = TCIF_TEXT;
    item.pszText = text.data();
    ::SendMessageW(pc_, TCM_SETITEMW, static_cast<WPARAM>(page), reinterpret_cast<LPARAM>(&item));
}

fs::path TfrmMain::rakFileName() const { return boxPath(fnrak_.text()); }
void TfrmMain::setRakFileName(const fs::path& name) { fnrak_.setText(pathText(name)); }

std::vector<fs::path> TfrmMain::rakSelection() const {
    std::vector<fs::path> files;
    for (const std::string& file : fnrak_.selection()) files.push_back(boxPath(file));
    return files;
}

void TfrmMain::setRakSelection(const std::vector<fs::path>& files) {
    std::vector<std::string> texts;
    for (const fs::path& file : files) texts.push_back(pathText(file));
    fnrak_.setSelection(std::move(texts));
}

fs::path TfrmMain::quarmelDir() const { return boxPath(deQuarmel_.longText()); }
void TfrmMain::setQuarmelDir(const fs::path& dir) { deQuarmel_.setText(pathText(dir)); }
fs::path TfrmMain::updateFileName() const { return boxPath(fnZ_.text()); }
void TfrmMain::setUpdateFileName(const fs::path& name) { fnZ_.setText(pathText(name)); }
fs::path TfrmMain::targetFileName() const { return boxPath(fnTLD_.text()); }
void TfrmMain::setTargetFileName(const fs::path& name) { fnTLD_.setText(pathText(name)); }
int TfrmMain::targetFilterIndex() const { return fnTLD_.filterIndex(); }

// Both boxes use the container filter list, so one index selects the same file type in each.
void TfrmMain::setFilterIndexes(int index) {
    fnZ_.setFilterIndex(index);
    fnTLD_.setFilterIndex(index);
}

void TfrmMain::setL2Caption(const std::string& caption) {
    ::SetWindowTextW(l2_, Utf8ToWide(caption).c_str());
}

// On entering busy, remembers the focus and disables every recorded control except the progress
// bar, including those on hidden pages. On leaving, focus returns to the remembered control if it
// still exists and is visible.
void TfrmMain::setBusy(bool busy) {
    if (busy) focusBeforeBusy_ = ::GetFocus();
    for (const Placed& p : placed_) {
        if (p.window != pb_) ::EnableWindow(p.window, !busy);
    }
    if (!busy && focusBeforeBusy_ && ::IsWindow(focusBeforeBusy_) &&
        ::IsWindowVisible(focusBeforeBusy_)) {
        ::SetFocus(focusBeforeBusy_);
    }
}

// Posts rather than sends, so the close query runs from the message loop after the caller returns.
void TfrmMain::close() { ::PostMessageW(window_, WM_CLOSE, 0, 0); }
bool TfrmMain::minimised() const { return ::IsIconic(window_); }
void TfrmMain::restore() { ::ShowWindow(window_, SW_RESTORE); }
void TfrmMain::bringToFront() { ::SetForegroundWindow(window_); }

}  // namespace vertek::gui
