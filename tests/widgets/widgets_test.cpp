// The widgets driven in-process: the system dialogs they open are found as top-level windows
// of this process by another thread, which answers them as a person would.

#include <gtest/gtest.h>
#include <windows.h>
// After <windows.h>, whose types it uses.
#include <commdlg.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "platform/FileLayer.h"
#include "support/TempDir.h"
#include "widgets/BrowseBox.h"
#include "widgets/ContinueDialog.h"
#include "widgets/ContinueDialogIds.h"

namespace vertek::widgets {
namespace {

// The first top-level dialog of this process with the given title, or null.
HWND findDialog(const std::wstring& title) {
    // EnumWindows passes this struct through LPARAM; the callback fills found and stops
    // enumeration at the first match.
    struct Search {
        std::wstring title;
        HWND found = nullptr;
    } search{title};
    ::EnumWindows(
        [](HWND window, LPARAM data) -> BOOL {
            auto& s = *reinterpret_cast<Search*>(data);
            DWORD process = 0;
            ::GetWindowThreadProcessId(window, &process);
            wchar_t name[16] = {}, text[256] = {};
            ::GetClassNameW(window, name, 16);
            ::GetWindowTextW(window, text, 256);
            // A window must belong to this process, have the "#32770" class, carry the exact title
            // and be visible; hidden or other-process windows with the same title are ignored.
            if (process == ::GetCurrentProcessId() && std::wstring(name) == L"#32770" &&
                s.title == text && ::IsWindowVisible(window)) {
                s.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Waits (a bounded number of polls) on another thread for the dialog titled `title`, then
// answers it with `answer`. join() before checking what it saw.
class DialogAnswerer {
public:
    DialogAnswerer(std::wstring title, std::function<void(HWND)> answer)
        : thread_([this, title = std::move(title), answer = std::move(answer)] {
              // Polls at most 600 times with 50 ms between misses, about 30 seconds, and answers
              // only the first dialog it finds.
              for (int i = 0; i < 600 && !found_; ++i) {
                  if (const HWND dialog = findDialog(title)) {
                      found_ = true;
                      answer(dialog);
                  } else {
                      ::Sleep(50);
                  }
              }
          }) {}
    // The destructor joins, so the thread, and the references its callback captured, never outlive
    // the answerer.
    ~DialogAnswerer() {
        if (thread_.joinable()) thread_.join();
    }
    // Joining first makes the callback's writes to captured variables visible to the caller before
    // found_ is read.
    bool found() {
        if (thread_.joinable()) thread_.join();
        return found_;
    }

private:
    // found_ is declared before thread_, so it is initialized before the thread's lambda can read
    // it; reordering these members would let the thread start on an unconstructed flag.
    std::atomic<bool> found_{false};
    std::thread thread_;
};

// A wide literal with its embedded NULs, less the final one.
template <std::size_t N>
std::wstring withNuls(const wchar_t (&text)[N]) {
    // N counts the implicit final NUL, so N - 1 keeps every embedded NUL; L"a\0" gives the two
    // characters 'a' and NUL.
    return std::wstring(text, N - 1);
}

std::wstring itemText(HWND dialog, int id) {
    wchar_t text[256] = {};
    ::GetDlgItemTextW(dialog, id, text, 256);
    return text;
}

TEST(DialogText, FilterAndSelectionForms) {
    // Each '|' becomes a NUL and the filter ends with two NULs.
    EXPECT_EQ(DialogFilter("Archivo Rak (*.rak)|*.rak|Todos (*.*)|*.*"),
              withNuls(L"Archivo Rak (*.rak)\0*.rak\0Todos (*.*)\0*.*\0\0"));

    struct Case {
        std::wstring buffer;  // NUL-separated, as the dialog leaves it
        std::vector<std::wstring> files;
    };
    const Case cases[] = {
        {withNuls(L"C:\\datos\\uno.rak\0"), {L"C:\\datos\\uno.rak"}},
        {withNuls(L"C:\\datos\0dos.rak\0uno.rak\0"),
         {L"C:\\datos\\dos.rak", L"C:\\datos\\uno.rak"}},
        {withNuls(L"C:\\\0a.rak\0b.rak\0"), {L"C:\\a.rak", L"C:\\b.rak"}},
    };
    for (const Case& c : cases) {
        // The extra NUL gives the double NUL that ends the dialog's list; a single entry is a full
        // path, while several entries are a folder followed by names joined with a backslash, and
        // a folder already ending in one (C:\) gets none added.
        const std::wstring buffer = c.buffer + L'\0';
        EXPECT_EQ(DialogSelection(buffer.c_str()), c.files);
    }
}

TEST(ContinueDialog, EveryWayOutGivesItsAnswer) {
    app::TContinueQuestion texts;
    texts.title = "Confirmación";
    texts.errorCaption = "Error";
    texts.message = "Error de CRC";
    texts.fileCaption = "Archivo";
    texts.fileName = "Nut.DB";
    texts.sizeAndDate = "2048 bytes, 01/02/2003";
    texts.question = "¿ Desea continuar ?";
    texts.yes = "&Si";
    texts.yesToAll = "Si a &Todo";
    texts.no = "&No";

    struct Case {
        UINT message;
        WPARAM wParam;
        app::TContinueChoice expected;
    };
    const Case cases[] = {
        {WM_COMMAND, IDYES, app::TContinueChoice::Yes},
        {WM_COMMAND, IDC_CONTINUE_YES_TO_ALL, app::TContinueChoice::YesToAll},
        {WM_COMMAND, IDNO, app::TContinueChoice::No},
        {WM_COMMAND, IDCANCEL, app::TContinueChoice::No},  // Esc
        {WM_CLOSE, 0, app::TContinueChoice::No},           // the close box
    };
    // Each case opens a fresh dialog; the callback reads the labels and posts the closing message,
    // while AskContinue blocks this thread in the modal loop until that message arrives.
    for (const Case& c : cases) {
        std::wstring errorLabel, fileLabel, question, yesToAll;
        DialogAnswerer answerer(L"Confirmación", [&](HWND dialog) {
            errorLabel = itemText(dialog, IDC_CONTINUE_ERROR_CAPTION);
            fileLabel = itemText(dialog, IDC_CONTINUE_FILE_CAPTION);
            question = itemText(dialog, IDC_CONTINUE_QUESTION);
            yesToAll = itemText(dialog, IDC_CONTINUE_YES_TO_ALL);
            ::PostMessageW(dialog, c.message, c.wParam, 0);
        });
        const app::TContinueChoice answer = AskContinue(nullptr, texts);
        ASSERT_TRUE(answerer.found());
        EXPECT_EQ(answer, c.expected) << c.message << " " << c.wParam;
        // The captions are expected with " :" appended to errorCaption and fileCaption, while the
        // question and the button text come through unchanged.
        EXPECT_EQ(errorLabel, L"Error :");
        EXPECT_EQ(fileLabel, L"Archivo :");
        EXPECT_EQ(question, L"¿ Desea continuar ?");
        EXPECT_EQ(yesToAll, L"Si a &Todo");
    }
}

// A hidden STATIC window serves as parent, and two one-byte files in a fresh temporary folder let
// the dialogs open on real, existing files.
class BoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        parent_ = ::CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 0, 0, 400, 100, nullptr,
                                    nullptr, ::GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(parent_, nullptr);
        // OFN_FILEMUSTEXIST in the first box test requires these files to exist before the dialog
        // can accept them.
        for (const char* name : {"uno.rak", "dos.rak"}) std::ofstream(dir_ / name) << "x";
    }
    void TearDown() override { ::DestroyWindow(parent_); }

    std::string inDir(const char* name) { return platform::PathToUtf8(dir_ / name); }

    test::TempDir dir_{"vertek-widgets"};
    HWND parent_ = nullptr;
};

// The name field of the explorer-style file dialog (a combo box, or an edit in older forms).
HWND fileNameField(HWND dialog) {
    if (const HWND combo = ::GetDlgItem(dialog, 0x47C)) return combo;
    return ::GetDlgItem(dialog, 0x480);
}

TEST_F(BoxTest, F2OpensTheDialogAndAMultipleSelectionIsKeptInOrder) {
    FileNameBox box(
        {FileDialogKind::Open, "Archivo Rak (*.rak)|*.rak|Todos (*.*)|*.*", "Indicar archivo rak",
         ".rak", OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST});
    ASSERT_TRUE(box.create(parent_, 100, 101));
    box.setText(inDir("uno.rak"));  // the dialog opens in its folder
    box.setFilterIndex(2);
    std::string seen;
    std::vector<std::string> selectionSeen;
    box.onAfterDialog = [&](std::string& name) {
        seen = name;
        selectionSeen = box.selection();
        name = "cambiado.rak";
    };

    // Typing two quoted names and pressing OK selects both; the expected selection keeps the order
    // typed, and the callback receives the first of them.
    DialogAnswerer answerer(L"Indicar archivo rak", [](HWND dialog) {
        ::SetWindowTextW(fileNameField(dialog), L"\"dos.rak\" \"uno.rak\"");
        ::PostMessageW(dialog, WM_COMMAND, IDOK, 0);
    });
    ::SendMessageW(box.edit(), WM_KEYDOWN, VK_F2, 0);
    ASSERT_TRUE(answerer.found());

    const std::vector<std::string> expected = {inDir("dos.rak"), inDir("uno.rak")};
    EXPECT_EQ(selectionSeen, expected) << "the selection is filled before the callback";
    EXPECT_EQ(box.selection(), expected);
    EXPECT_EQ(seen, inDir("dos.rak"));
    EXPECT_EQ(box.text(), "cambiado.rak") << "the callback's change is what the box shows";
    EXPECT_EQ(box.filterIndex(), 2);
}

TEST_F(BoxTest, TheButtonOpensTheDialogAndCancelChangesNothing) {
    FileNameBox box(
        {FileDialogKind::Save, "Archivos Tolvan (*.tld)|*.tld", "Indicar ubicación", ".tld", 0});
    ASSERT_TRUE(box.create(parent_, 100, 101));
    box.place(0, 0, 300, 21);  // a click lands only on a button with a size
    box.setText(inDir("destino.tld"));
    // A preset selection and text must survive a cancelled dialog, and onAfterDialog must not run.
    box.setSelection({"a"});
    bool called = false;
    box.onAfterDialog = [&](std::string&) { called = true; };

    DialogAnswerer answerer(L"Indicar ubicación",
                            [](HWND dialog) { ::PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0); });
    ::SendMessageW(box.button(), BM_CLICK, 0, 0);
    ASSERT_TRUE(answerer.found());
    EXPECT_FALSE(called);
    EXPECT_EQ(box.text(), inDir("destino.tld"));
    EXPECT_EQ(box.selection(), std::vector<std::string>{"a"});
}

TEST_F(BoxTest, ADirectoryBoxReadsItsFolderInTheLongForm) {
    DirectoryBox box("Señale la ubicación del directorio QUARMEL");
    ASSERT_TRUE(box.create(parent_, 100, 101));
    const std::wstring longForm = dir_.path().wstring();
    std::wstring shortForm(MAX_PATH, L'\0');
    // GetShortPathNameW returns the length written, so resizing to it trims the buffer; zero
    // signals failure, caught by the next assertion.
    shortForm.resize(::GetShortPathNameW(longForm.c_str(), shortForm.data(), MAX_PATH));
    ASSERT_FALSE(shortForm.empty());
    // The test needs a short form distinct from the long one, otherwise longText could pass by
    // returning its input.
    ASSERT_NE(shortForm, longForm) << "the folder's name has no other form to test with";

    box.setText(platform::PathToUtf8(shortForm));
    EXPECT_EQ(box.longText(), platform::PathToUtf8(longForm));
    // A path that does not exist cannot be resolved, so longText is expected to return it as
    // typed.
    const std::string missing = platform::PathToUtf8(shortForm) + "\\NOEXISTE~1";
    box.setText(missing);
    EXPECT_EQ(box.longText(), missing) << "a folder that does not exist reads as typed";
}

}  // namespace
}  // namespace vertek::widgets
