#pragma once
// Text boxes with a browse button: an edit control and, at its right, a small button (tooltip
// "Ver lista") that opens a system dialog; F2 in the edit opens it as the button does.
// FileNameBox opens the open- or save-file dialog, DirectoryBox the folder browser.
//
// Edit and button are children of the same window and carry the control IDs given at
// creation; the button follows the edit when it is enabled, disabled, shown or hidden. The box
// hears its button's click through a subclass of that window, so the window needs no code for
// it. Texts are UTF-8; a box converts them at each call into the system.

#include <windows.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vertek::widgets {

class BrowseBox {
public:
    BrowseBox() = default;
    // Leaves the windows to their parent, which destroys them, but stops listening to them.
    virtual ~BrowseBox();
    BrowseBox(const BrowseBox&) = delete;
    BrowseBox& operator=(const BrowseBox&) = delete;

    // Makes the edit (ID `editId`, a tab stop) and its button (ID `buttonId`) as children of
    // `parent`. False when the system refused a window.
    bool create(HWND parent, int editId, int buttonId);

    HWND edit() const { return edit_; }
    HWND button() const { return button_; }

    // Puts the box at a rectangle of the parent's client area, in pixels: the button is a
    // square as high as the box at its right end, the edit fills the rest.
    void place(int x, int y, int width, int height);
    void setFont(HFONT font);

    std::string text() const;
    void setText(std::string_view utf8);

    // Opens the dialog (as the button and F2 do). True when a name was chosen and taken.
    virtual bool browse() = 0;

    // Called after the dialog with the chosen name, before the box takes it; may change it.
    std::function<void(std::string& name)> onAfterDialog;

protected:
    // The top-level window that owns the dialogs.
    HWND owner() const;
    // Hands the chosen name through onAfterDialog, then shows it.
    void accept(std::string name);

private:
    static LRESULT CALLBACK editProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    static LRESULT CALLBACK parentProc(HWND, UINT, WPARAM, LPARAM, UINT_PTR, DWORD_PTR);
    // browse() with any error shown in a box: nothing may be thrown back into the system.
    void browseReporting();

    HWND parent_ = nullptr;
    HWND edit_ = nullptr;
    HWND button_ = nullptr;
    HWND tooltip_ = nullptr;
};

enum class FileDialogKind { Open, Save };

struct FileNameBoxSettings {
    FileDialogKind kind = FileDialogKind::Open;
    // "Description|*.ext|Description|*.ext" pairs.
    std::string filter;
    std::string title;
    // ".rak": appended by the dialog to a typed name without an extension.
    std::string defaultExt;
    // OFN_* options; the explorer-style dialog is always asked for.
    DWORD options = 0;
};

class FileNameBox : public BrowseBox {
public:
    explicit FileNameBox(FileNameBoxSettings settings) : settings_(std::move(settings)) {}

    bool browse() override;

    // The files chosen in the last open dialog, full paths in the order the dialog returned
    // them (one name when one file was chosen). The box's text is the first of them.
    const std::vector<std::string>& selection() const { return selection_; }
    void setSelection(std::vector<std::string> files) { selection_ = std::move(files); }

    // The filter the dialog opens with, and after a dialog the one selected there (1-based).
    int filterIndex() const { return filterIndex_; }
    void setFilterIndex(int index) { filterIndex_ = index; }

    const FileNameBoxSettings& settings() const { return settings_; }

private:
    FileNameBoxSettings settings_;
    std::vector<std::string> selection_;
    int filterIndex_ = 1;
};

class DirectoryBox : public BrowseBox {
public:
    // `prompt`: the text above the folder tree.
    explicit DirectoryBox(std::string prompt) : prompt_(std::move(prompt)) {}

    bool browse() override;

    // The text in its long form when it names an existing folder ("C:\PROGRA~1" gives
    // "C:\Program Files"); the text as typed otherwise.
    std::string longText() const;

private:
    std::string prompt_;
};

// The dialogs' filter from its "Description|*.ext|..." form: the parts NUL-separated, ended by
// two NULs.
std::wstring DialogFilter(std::string_view filter);

// The names in the buffer of an open dialog with multiple selection: a single full path, or a
// folder followed by file names (each NUL-ended, the list ended by an empty name), given as
// full paths in the buffer's order.
std::vector<std::wstring> DialogSelection(const wchar_t* buffer);

}  // namespace vertek::widgets
