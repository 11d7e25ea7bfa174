/*
 * Builds a browse box from an edit control and a push button made side by side under one parent.
 * Both ways of opening a dialog, F2 in the edit and a click on the button, go through
 * browseReporting, which calls the virtual browse and shows any exception in a message box. The
 * edit is subclassed to catch F2 and to make the button follow it when enabled, shown or hidden.
 * The parent is subclassed under the box's address, so each box handles only its own button's
 * click. On WM_NCDESTROY each subclass procedure clears the handles of its dying windows, so the
 * destructor removes only subclasses still installed.
 */
#include "widgets/BrowseBox.h"

#include <commctrl.h>
#include <commdlg.h>
#include <shlobj.h>

#include <exception>

#include "platform/Utf16.h"

namespace vertek::widgets {
namespace {

using platform::Utf8ToWide;
using platform::WideToUtf8;

// The same ID serves every box because each edit belongs to one box; the parent, shared by many
// boxes, is subclassed under each box's address instead.
constexpr UINT_PTR kSubclassId = 0x7645;  // any value unique among the edit's subclasses

// Sizes the buffer by the reported length plus one for the terminator, then shrinks it to the
// count GetWindowTextW actually copied; an empty edit gives an empty string.
std::wstring windowText(HWND window) {
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(window)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return text;
}

// False both for a path that doesn't exist (INVALID_FILE_ATTRIBUTES) and for an existing plain
// file.
bool isDirectory(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void reportError(HWND owner, const char* what) {
    ::MessageBoxW(owner, Utf8ToWide(what).c_str(), L"Error", MB_OK | MB_ICONERROR);
}

}  // namespace

// The subclass procedures null edit_, button_ and parent_ once their windows reach WM_NCDESTROY,
// so only subclasses on windows that still exist are removed; the parent's is removed under this
// box's address, the ID it was installed with.
BrowseBox::~BrowseBox() {
    if (parent_) ::RemoveWindowSubclass(parent_, parentProc, reinterpret_cast<UINT_PTR>(this));
    if (edit_) ::RemoveWindowSubclass(edit_, editProc, kSubclassId);
}

// The edit is made first and parent_ is set only once it exists. If the button then fails, false
// is returned with the edit made but no subclass installed. Subclasses go in only after both
// windows exist, because parentProc compares against button_. A missing tooltip window is not
// treated as a failure.
bool BrowseBox::create(HWND parent, int editId, int buttonId) {
    const HINSTANCE instance =
        reinterpret_cast<HINSTANCE>(::GetWindowLongPtrW(parent, GWLP_HINSTANCE));
    edit_ = ::CreateWindowExW(
        WS_EX_CLIENTEDGE, WC_EDITW, L"", WS_CHILD | WS_VISIBLE | WS_TABSTOP | ES_AUTOHSCROLL, 0, 0,
        0, 0, parent, reinterpret_cast<HMENU>(static_cast<INT_PTR>(editId)), instance, nullptr);
    if (!edit_) return false;
    parent_ = parent;
    button_ = ::CreateWindowExW(
        0, WC_BUTTONW, L"...", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 0, 0, 0, parent,
        reinterpret_cast<HMENU>(static_cast<INT_PTR>(buttonId)), instance, nullptr);
    if (!button_) return false;
    ::SetWindowSubclass(edit_, editProc, kSubclassId, reinterpret_cast<DWORD_PTR>(this));
    // The button tells its parent when it is pressed; the box listens there, each box under
    // its own subclass ID.
    ::SetWindowSubclass(parent_, parentProc, reinterpret_cast<UINT_PTR>(this),
                        reinterpret_cast<DWORD_PTR>(this));

    // The tooltip belongs to the parent. TTF_IDISHWND makes uId the button's handle, and
    // TTF_SUBCLASS lets the tooltip watch the button's mouse messages itself.
    tooltip_ = ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                                 CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, parent,
                                 nullptr, instance, nullptr);
    if (tooltip_) {
        TOOLINFOW tool{};
        tool.cbSize = sizeof tool;
        tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
        tool.hwnd = parent;
        tool.uId = reinterpret_cast<UINT_PTR>(button_);
        std::wstring tip = L"Ver lista";
        tool.lpszText = tip.data();
        ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    }
    return true;
}

// Example: place(10, 20, 200, 24) gives a 176-pixel-wide edit at x=10 and a 24×24 button at x=186.
void BrowseBox::place(int x, int y, int width, int height) {
    // The edit and, beside it, a square button as high as the box.
    ::MoveWindow(edit_, x, y, width - height, height, TRUE);
    ::MoveWindow(button_, x + width - height, y, height, height, TRUE);
}

void BrowseBox::setFont(HFONT font) {
    ::SendMessageW(edit_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    ::SendMessageW(button_, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
}

// Reads the edit's UTF-16 text and converts it to UTF-8 on every call; nothing is cached.
std::string BrowseBox::text() const { return WideToUtf8(windowText(edit_)); }

void BrowseBox::setText(std::string_view utf8) {
    ::SetWindowTextW(edit_, Utf8ToWide(utf8).c_str());
}

// GA_ROOT walks up from the edit to its top-level window, so dialogs are owned by the main window
// even when the box sits inside nested children.
HWND BrowseBox::owner() const { return ::GetAncestor(edit_, GA_ROOT); }

// The name is a local copy passed by reference to the callback, so whatever the callback changes
// is what setText shows, and the caller's string is untouched.
void BrowseBox::accept(std::string name) {
    if (onAfterDialog) onAfterDialog(name);
    setText(name);
}

// browse runs from inside the window procedures; catching here keeps a C++ exception from
// unwinding through system code. Only std::exception and its subclasses are caught.
void BrowseBox::browseReporting() {
    try {
        browse();
    } catch (const std::exception& e) {
        reportError(owner(), e.what());
    }
}

// The box comes from the subclass reference data set in create. F2 is consumed by returning 0, so
// the edit never sees that key; every other message, including those mirrored to the button, still
// reaches the edit's own procedure.
LRESULT CALLBACK BrowseBox::editProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                     UINT_PTR, DWORD_PTR data) {
    auto* box = reinterpret_cast<BrowseBox*>(data);
    switch (message) {
        case WM_KEYDOWN:
            if (wParam == VK_F2) {
                box->browseReporting();
                return 0;
            }
            break;
        case WM_ENABLE:
            // The button goes with its edit: enabled, disabled, shown and hidden together.
            ::EnableWindow(box->button_, static_cast<BOOL>(wParam));
            break;
        case WM_SHOWWINDOW:
            // ShowWindow on a hidden parent's child changes its style with no move message.
            if (lParam == 0) ::ShowWindow(box->button_, wParam ? SW_SHOWNA : SW_HIDE);
            break;
        // Covers showing and hiding done through SetWindowPos, whose flags carry SWP_SHOWWINDOW or
        // SWP_HIDEWINDOW.
        case WM_WINDOWPOSCHANGED: {
            const auto* position = reinterpret_cast<const WINDOWPOS*>(lParam);
            if (position->flags & SWP_SHOWWINDOW) ::ShowWindow(box->button_, SW_SHOWNA);
            if (position->flags & SWP_HIDEWINDOW) ::ShowWindow(box->button_, SW_HIDE);
            break;
        }
        // Removing the subclass and clearing edit_ keeps the destructor away from a destroyed
        // window; the message still passes on to the edit.
        case WM_NCDESTROY:
            ::RemoveWindowSubclass(window, editProc, kSubclassId);
            box->edit_ = nullptr;
            break;
        default:
            break;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

// Every box on a window installs its own copy of this procedure, and each one consumes only clicks
// whose lParam is its own button. Menu commands also arrive with notification code 0 and lParam 0,
// so the non-null test on button_ keeps them from starting a browse once button_ has been cleared.
LRESULT CALLBACK BrowseBox::parentProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam,
                                       UINT_PTR id, DWORD_PTR data) {
    auto* box = reinterpret_cast<BrowseBox*>(data);
    if (message == WM_COMMAND && HIWORD(wParam) == BN_CLICKED &&
        reinterpret_cast<HWND>(lParam) == box->button_ && box->button_) {
        box->browseReporting();
        return 0;
    }
    // The children die with the parent, so button_ and parent_ are cleared with the subclass and
    // the destructor then leaves the parent alone.
    if (message == WM_NCDESTROY) {
        ::RemoveWindowSubclass(window, parentProc, id);
        box->button_ = nullptr;
        box->parent_ = nullptr;
    }
    return ::DefSubclassProc(window, message, wParam, lParam);
}

bool FileNameBox::browse() {
    // Large enough for a multiple selection of many files.
    std::vector<wchar_t> buffer(65536, L'\0');
    std::wstring initialDir;
    const std::wstring current = windowText(edit());
    if (!current.empty()) {
        if (isDirectory(current)) {
            initialDir = current;
        } else {
            // Both separators are accepted; with neither, the whole text is the file name and no
            // starting folder is set.
            const std::size_t slash = current.find_last_of(L"\\/");
            const std::wstring file =
                slash == std::wstring::npos ? current : current.substr(slash + 1);
            if (slash != std::wstring::npos) initialDir = current.substr(0, slash + 1);
            // A wildcard in the dialog's name field would act as a filter.
            if (file.find_first_of(L"*?") == std::wstring::npos && file.size() < buffer.size()) {
                // No terminator is copied: the buffer's zero fill ends the name, and the size
                // check leaves at least one zero after it.
                std::copy(file.begin(), file.end(), buffer.begin());
            }
        }
    }
    const std::wstring filter = DialogFilter(settings_.filter);
    const std::wstring title = Utf8ToWide(settings_.title);
    std::wstring defaultExt = Utf8ToWide(settings_.defaultExt);
    // The dialog wants the extension without its dot: ".rak" becomes "rak".
    if (!defaultExt.empty() && defaultExt.front() == L'.') defaultExt.erase(0, 1);

    OPENFILENAMEW dialog{};
    dialog.lStructSize = sizeof dialog;
    dialog.hwndOwner = owner();
    // DialogFilter always appends two NULs, so a size of 2 or less means the filter text was empty
    // and the dialog gets none.
    dialog.lpstrFilter = filter.size() > 2 ? filter.c_str() : nullptr;
    dialog.nFilterIndex = static_cast<DWORD>(filterIndex_);
    dialog.lpstrFile = buffer.data();
    dialog.nMaxFile = static_cast<DWORD>(buffer.size());
    dialog.lpstrInitialDir = initialDir.empty() ? nullptr : initialDir.c_str();
    dialog.lpstrTitle = title.empty() ? nullptr : title.c_str();
    dialog.lpstrDefExt = defaultExt.empty() ? nullptr : defaultExt.c_str();
    dialog.Flags = settings_.options | OFN_EXPLORER;

    const bool chosen = settings_.kind == FileDialogKind::Open ? ::GetOpenFileNameW(&dialog)
                                                               : ::GetSaveFileNameW(&dialog);
    if (!chosen) return false;
    // Stored back so the next dialog opens on the filter last picked.
    filterIndex_ = static_cast<int>(dialog.nFilterIndex);

    std::vector<std::wstring> names;
    // With multiple selection the buffer may hold a folder followed by names, which
    // DialogSelection joins into full paths; otherwise it holds one NUL-ended path.
    if (settings_.options & OFN_ALLOWMULTISELECT) {
        names = DialogSelection(buffer.data());
    } else {
        names.emplace_back(buffer.data());
    }
    if (names.empty()) return false;
    // Only an open dialog replaces selection_; a save keeps the previous list. The box text
    // becomes the first name either way.
    if (settings_.kind == FileDialogKind::Open) {
        selection_.clear();
        for (const std::wstring& name : names) selection_.push_back(WideToUtf8(name));
    }
    accept(WideToUtf8(names.front()));
    return true;
}

namespace {

// Once the folder dialog is ready, selects the path passed as lParam; TRUE marks it as a path
// string rather than an ID list. With data 0 the dialog keeps its default.
int CALLBACK folderCallback(HWND dialog, UINT message, LPARAM, LPARAM data) {
    if (message == BFFM_INITIALIZED && data) {
        ::SendMessageW(dialog, BFFM_SETSELECTIONW, TRUE, data);
    }
    return 0;
}

}  // namespace

// Starts at the edit's text in long form, used only when it names an existing folder. current must
// outlive SHBrowseForFolderW because the callback reads it through lParam. The ID list is freed
// before the conversion result is checked, so it is released on both paths.
bool DirectoryBox::browse() {
    const std::wstring prompt = Utf8ToWide(prompt_);
    const std::wstring current = Utf8ToWide(longText());
    BROWSEINFOW info{};
    info.hwndOwner = owner();
    info.lpszTitle = prompt.c_str();
    info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_NEWDIALOGSTYLE;
    info.lpfn = folderCallback;
    info.lParam = isDirectory(current) ? reinterpret_cast<LPARAM>(current.c_str()) : 0;
    PIDLIST_ABSOLUTE chosen = ::SHBrowseForFolderW(&info);
    if (!chosen) return false;
    std::wstring path(MAX_PATH * 2, L'\0');
    const bool named = ::SHGetPathFromIDListW(chosen, path.data());
    ::CoTaskMemFree(chosen);
    if (!named) return false;
    // Trims the fixed-size buffer to the path's actual length at its terminator.
    path.resize(std::wcslen(path.c_str()));
    accept(WideToUtf8(path));
    return true;
}

// First asks GetLongPathNameW for the size needed, then converts. Falls back to the typed text
// when the text does not resolve or isn't a folder, or when the second call fails or reports a
// size not below the buffer's.
std::string DirectoryBox::longText() const {
    const std::wstring text = windowText(edit());
    if (text.empty()) return {};
    const DWORD needed = ::GetLongPathNameW(text.c_str(), nullptr, 0);
    if (needed == 0 || !isDirectory(text)) return WideToUtf8(text);
    std::wstring longForm(needed, L'\0');
    const DWORD written = ::GetLongPathNameW(text.c_str(), longForm.data(), needed);
    if (written == 0 || written >= needed) return WideToUtf8(text);
    longForm.resize(written);
    return WideToUtf8(longForm);
}

// Example: "Rak|*.rak" becomes Rak, NUL, *.rak, NUL, NUL; each | turns into a NUL and two more end
// the list. An empty filter gives just the two NULs.
std::wstring DialogFilter(std::string_view filter) {
    std::wstring out = Utf8ToWide(filter);
    for (wchar_t& c : out) {
        if (c == L'|') c = L'\0';
    }
    out.push_back(L'\0');
    out.push_back(L'\0');
    return out;
}

// Splits at each NUL until an empty name. A single part is returned as it is. Example: C:\d,
// a.rak, b.rak gives C:\d\a.rak and C:\d\b.rak. A folder already ending in a separator, such as
// C:\, gets none added. An empty buffer gives an empty list.
std::vector<std::wstring> DialogSelection(const wchar_t* buffer) {
    std::vector<std::wstring> parts;
    for (const wchar_t* p = buffer; *p; p += std::wcslen(p) + 1) parts.emplace_back(p);
    if (parts.size() <= 1) return parts;
    std::wstring folder = parts.front();
    if (folder.back() != L'\\' && folder.back() != L'/') folder.push_back(L'\\');
    std::vector<std::wstring> files;
    for (std::size_t i = 1; i < parts.size(); ++i) files.push_back(folder + parts[i]);
    return files;
}

}  // namespace vertek::widgets
