#pragma once
// TfrmMain: the importer's main window. It only draws: it makes the controls, implements the
// window model's view over them (app::MainWindowView) and forwards every event to
// app::TfrmMainModel. Layout figures are 96-DPI client pixels, scaled to the DPI of the monitor
// the window is on. Control IDs are in gui/ControlIds.h.

#include <windows.h>
// After <windows.h>, whose types it uses.
#include <shellapi.h>

#include <filesystem>
#include <memory>
#include <vector>

#include "app/MainWindow.h"
#include "widgets/BrowseBox.h"

namespace vertek::gui {

class TfrmMain final : public app::MainWindowView {
public:
    TfrmMain(app::HostLink& host, db::TdmRak& dmRak, std::filesystem::path argument);
    ~TfrmMain() override;
    TfrmMain(const TfrmMain&) = delete;
    TfrmMain& operator=(const TfrmMain&) = delete;

    // Registers the window class and makes the hidden window with its controls, centred on
    // the desktop. False when the system refused a window.
    bool create(HINSTANCE instance);
    // Shows the window, runs the model's FormShow and puts the focus in the active page's box.
    void show(int showCommand);
    // The message loop, until the window is destroyed; gives the process's exit code.
    int run();

    HWND handle() const { return window_; }

    // app::ImportView
    void setCaption(const std::string& caption) override;
    void showProgress(bool visible) override;
    void fileProgress(int percent) override;
    void showMessage(app::TMessageBox kind, const std::string& text) override;
    app::TContinueChoice askContinue(const app::TContinueQuestion& question) override;

    // app::MainWindowView
    app::TPagina activePage() const override;
    void setActivePage(app::TPagina page) override;
    void setPageCaption(app::TPagina page, const std::string& caption) override;
    std::filesystem::path rakFileName() const override;
    void setRakFileName(const std::filesystem::path& name) override;
    std::vector<std::filesystem::path> rakSelection() const override;
    void setRakSelection(const std::vector<std::filesystem::path>& files) override;
    std::filesystem::path quarmelDir() const override;
    void setQuarmelDir(const std::filesystem::path& dir) override;
    std::filesystem::path updateFileName() const override;
    void setUpdateFileName(const std::filesystem::path& name) override;
    std::filesystem::path targetFileName() const override;
    void setTargetFileName(const std::filesystem::path& name) override;
    int targetFilterIndex() const override;
    void setFilterIndexes(int index) override;
    void setL2Caption(const std::string& caption) override;
    void setBusy(bool busy) override;
    void close() override;
    bool minimised() const override;
    void restore() override;
    void bringToFront() override;

private:
    // A control and its place: 96-DPI pixels in the client area, or in the page's display
    // area of the page control for a control on a page.
    struct Placed {
        HWND window = nullptr;
        widgets::BrowseBox* box = nullptr;
        int page = -1;  // -1: on the form
        int x = 0, y = 0, width = 0, height = 0;
    };

    static LRESULT CALLBACK windowProc(HWND, UINT, WPARAM, LPARAM);
    LRESULT handleMessage(UINT message, WPARAM wParam, LPARAM lParam);
    void reportException();

    HWND label(int id, const char* text, DWORD style, int page, int x, int y, int width,
               int height);
    void createControls();
    void applyDpi();
    void layout();
    void showPage(int page);
    widgets::BrowseBox& pageBox(int page);

    // Keyboard: Tab in the window's own order and the labels' accelerators; then the dialog
    // keys. True when the message was handled.
    bool preTranslate(MSG& message);
    void moveFocus(bool backwards);
    bool accelerator(wchar_t key);
    void focusBox(widgets::BrowseBox& box);
    void pumpMessages();

    LRESULT colorStatic(HDC dc, HWND control);
    void dropFiles(HDROP drop);

    HINSTANCE instance_ = nullptr;
    HWND window_ = nullptr;
    UINT dpi_ = 96;
    HFONT font_ = nullptr;
    HFONT stepFont_ = nullptr;
    HICON checkGlyph_ = nullptr;
    HICON crossGlyph_ = nullptr;
    HICON icon_ = nullptr;
    HICON smallIcon_ = nullptr;

    HWND pc_ = nullptr;
    HWND l2_ = nullptr;
    HWND bitBtn1_ = nullptr;
    HWND bitBtn2_ = nullptr;
    HWND pb_ = nullptr;
    widgets::FileNameBox fnrak_;
    widgets::DirectoryBox deQuarmel_;
    widgets::FileNameBox fnZ_;
    widgets::FileNameBox fnTLD_;
    std::vector<Placed> placed_;
    HWND focusBeforeBusy_ = nullptr;

    std::unique_ptr<app::TfrmMainModel> model_;
};

}  // namespace vertek::gui
