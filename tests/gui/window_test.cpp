// The desktop window driven from another process under wine, as a person uses it: vertek-gui.exe
// is started (alone, a second time, or by vertek-host.exe), its buttons pressed and its boxes
// filled by control ID, its message boxes read and answered, files dropped on it. The files it
// writes are checked with vertek.exe. Scratch files live in a folder whose name has letters
// outside ASCII; the working root is a scratch folder too, and must be empty after each
// operation.

#include <gtest/gtest.h>
#include <windows.h>
// The control messages need the types of <windows.h>.
#include <commctrl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Automation.h"
#include "gui/ControlIds.h"
#include "platform/Utf16.h"
#include "support/TempDir.h"

namespace vertek::guitest {
namespace {

namespace fs = std::filesystem;

const std::wstring kVersionCaption = L"Vertek para Bovira v1.0573";
const std::wstring kCreating = L"Creando nuevo archivo .TLK...";
const std::wstring kImporting = L"Importando datos...";
const std::wstring kChecking = L"Verificando versión...";
const std::wstring kUpdating = L"Actualizando datos...";
const std::wstring kSaving = L"Guardando datos importados...";
const std::wstring kImported = L"Archivo importado correctamente.";

std::wstring ExeFromBuild(const char* path) { return WindowsPath(platform::Utf8ToWide(path)); }

std::string Utf8(const std::wstring& text) { return platform::WideToUtf8(text); }

std::string Joined(const std::vector<std::wstring>& texts) {
    std::string out;
    for (const std::wstring& text : texts)
        out += (out.empty() ? "\"" : " -> \"") + Utf8(text) + "\"";
    return out.empty() ? "(nothing)" : out;
}

// True when `seen` holds some of `expected`, in its order and nothing else.
bool InOrderWithin(const std::vector<std::wstring>& seen,
                   const std::vector<std::wstring>& expected) {
    auto next = expected.begin();
    for (const std::wstring& text : seen) {
        next = std::find(next, expected.end(), text);
        if (next == expected.end()) return false;
        ++next;
    }
    return true;
}

std::string Bytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<fs::path> Listing(const fs::path& dir) {
    std::vector<fs::path> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// What a press of "&Importar" led to: the captions seen while the operation ran (consecutive
// repeats dropped), the message box it ended with, and the caption while that box was up.
struct Operation {
    std::vector<std::wstring> captions;
    std::optional<MessageBoxSeen> box;
    std::wstring captionAtBox;
};

class GuiWindow : public ::testing::Test {
protected:
    const std::wstring guiExe = ExeFromBuild(VERTEK_GUI_EXE);
    const std::wstring hostExe = ExeFromBuild(VERTEK_HOST_EXE);
    const std::wstring cliExe = ExeFromBuild(VERTEK_CLI_EXE);

    void SetUp() override {
        ASSERT_EQ(TopLevelWindowsOfClass(VERTEK_WINDOW_CLASS), 0)
            << "a window of the importer is already open";
        fs::create_directories(folder_);
        fs::create_directories(workRoot_);
        // Inherited by every program the test starts.
        ::SetEnvironmentVariableW(L"VERTEK_WORKROOT", workRoot_.wstring().c_str());
        fs::copy_file(fs::path(VERTEK_SOURCE_DIR) / "examples" / "lecheria.rak", rak_);
    }

    void TearDown() override {
        // A window a failed test left open (its own or the host's) is asked to close, and ended
        // by force when it does not, so that the next test starts alone.
        if (window_ && ::IsWindow(window_)) {
            ::PostMessageW(window_, WM_CLOSE, 0, 0);
            if (!WaitFor([&] { return !::IsWindow(window_); }, 10000)) {
                if (HANDLE process = ::OpenProcess(PROCESS_TERMINATE, FALSE, windowProcess())) {
                    ::TerminateProcess(process, 1);
                    ::CloseHandle(process);
                }
            }
        }
        gui_.reset();
        ::SetEnvironmentVariableW(L"VERTEK_WORKROOT", nullptr);
    }

    // Starts vertek-gui.exe and waits for its window.
    void startGui(const std::vector<std::wstring>& arguments) {
        gui_ = std::make_unique<Process>(guiExe, arguments);
        ASSERT_TRUE(*gui_) << "cannot start " << Utf8(guiExe) << " (error " << ::GetLastError()
                           << ")";
        window_ = WaitForWindow(gui_->id(), VERTEK_WINDOW_CLASS);
        ASSERT_NE(window_, nullptr) << "the window did not come";
        ASSERT_EQ(Caption(window_), kVersionCaption);
    }

    HWND control(int id) const { return ::GetDlgItem(window_, id); }
    std::wstring text(int id) const { return TextOf(window_, id); }
    void setText(int id, const std::wstring& value) {
        SendTo(control(id), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(value.c_str()));
    }
    LRESULT page() const { return SendTo(control(IDC_PC), TCM_GETCURSEL); }

    // Presses "&Importar", follows the caption until a message box comes, answers it, and
    // waits for the caption to return to the version (or the window to close).
    Operation pressImport() {
        Operation op;
        const auto record = [&] {
            const std::wstring caption = Caption(window_);
            if (::IsWindow(window_) && (op.captions.empty() || op.captions.back() != caption)) {
                op.captions.push_back(caption);
            }
        };
        record();
        Click(window_, IDC_BITBTN1);
        op.box = WaitForMessageBox(gui_ ? gui_->id() : windowProcess(), record);
        if (!op.box) {
            ADD_FAILURE() << "no message box came; captions seen: " << Joined(op.captions);
            return op;
        }
        op.captionAtBox = Caption(window_);
        EXPECT_TRUE(AnswerOk(op.box->box)) << "the message box did not close";
        WaitFor([&] {
            record();
            return !::IsWindow(window_) || Caption(window_) == kVersionCaption;
        });
        record();
        return op;
    }

    DWORD windowProcess() const {
        DWORD id = 0;
        ::GetWindowThreadProcessId(window_, &id);
        return id;
    }

    // True when the window is still open once it has handled everything it may have posted to
    // itself at the end of the last operation (a request to close, say): a marker posted to
    // its progress bar after a round trip comes through, and the window is still there.
    bool staysOpen() {
        SendTo(window_, WM_NULL);
        ::PostMessageW(control(IDC_PB), PBM_SETPOS, 37, 0);
        WaitFor([&] { return !::IsWindow(window_) || SendTo(control(IDC_PB), PBM_GETPOS) == 37; });
        return ::IsWindow(window_) && gui_->running();
    }

    // Presses "&Cerrar" and expects the program to end with status 0.
    void closeWithCerrar() {
        Click(window_, IDC_BITBTN2);
        EXPECT_EQ(gui_->wait(), 0u) << "\"&Cerrar\" did not end the program with status 0";
    }

    // Runs vertek.exe; its exit code and output.
    std::pair<DWORD, std::string> cli(const std::vector<std::wstring>& arguments) {
        Process process(cliExe, arguments, true);
        const DWORD code = process.wait(60000);
        return {code, process.output()};
    }
    // A container of the current version made from the sample by vertek.exe.
    void makeContainer(const fs::path& target) {
        const auto [code, output] =
            cli({L"import", L"rak", rak_.wstring(), L"-o", target.wstring(), L"--quiet"});
        ASSERT_EQ(code, 0u) << output;
    }
    // The Ver line of vertek.exe info.
    std::string versionOf(const fs::path& container) {
        const auto [code, output] = cli({L"info", container.wstring()});
        const std::size_t at = output.find("\nVer=");
        if (code != 0 || at == std::string::npos) return "<info failed: " + output + ">";
        return output.substr(at + 5, output.find('\n', at + 1) - at - 5);
    }

    test::TempDir scratch_{"vertek-gui"};
    const fs::path folder_ = (scratch_.path() / L"Año ración").make_preferred();
    const fs::path workRoot_ = (scratch_.path() / "work").make_preferred();
    const fs::path rak_ = folder_ / "lecheria.rak";
    std::unique_ptr<Process> gui_;
    HWND window_ = nullptr;
};

TEST_F(GuiWindow, ImportsARakFileGivenAsArgument) {
    const fs::path tlk = folder_ / "lecheria.TLK";
    ASSERT_NO_FATAL_FAILURE(startGui({rak_.wstring()}));
    EXPECT_EQ(page(), 0) << "the RAK page is active";
    EXPECT_EQ(text(IDC_FNRAK), rak_.wstring());
    EXPECT_EQ(text(IDC_FNTLD), tlk.wstring());

    const Operation op = pressImport();
    ASSERT_TRUE(op.box);
    EXPECT_EQ(op.box->title, L"Information");
    EXPECT_EQ(op.box->text, kImported);
    EXPECT_EQ(op.captionAtBox, kSaving);
    EXPECT_TRUE(InOrderWithin(op.captions,
                              {kVersionCaption, kCreating, kImporting, kSaving, kVersionCaption}))
        << Joined(op.captions);
    EXPECT_EQ(Caption(window_), kVersionCaption);

    EXPECT_EQ(versionOf(tlk), "1110.03");
    EXPECT_FALSE(fs::exists(folder_ / "lecheria.bkp")) << "a new target gets no .bkp";
    EXPECT_TRUE(fs::is_empty(workRoot_)) << "the working folder was left behind";
    EXPECT_TRUE(staysOpen()) << "a window started alone stays open after the import";
    closeWithCerrar();
}

TEST_F(GuiWindow, UpdatesAnOlderFile) {
    // A file of an older version: the sample's container with the version of its DB.def put
    // back, repacked.
    const fs::path current = scratch_.path() / "actual.TLK";
    const fs::path tables = scratch_.path() / "tablas";
    const fs::path old = folder_ / "viejo.TLK";
    ASSERT_NO_FATAL_FAILURE(makeContainer(current));
    ASSERT_EQ(cli({L"archive", L"extract", current.wstring(), tables.wstring()}).first, 0u);
    std::string def = Bytes(tables / "DB.def");
    std::size_t at = def.find("Ver=1110.03");
    if (at == std::string::npos) at = def.find("Ver=1110,03");
    ASSERT_NE(at, std::string::npos) << def;
    def.replace(at, 11, "Ver=1110.01");
    std::ofstream(tables / "DB.def", std::ios::binary | std::ios::trunc) << def;
    ASSERT_EQ(cli({L"archive", L"pack", tables.wstring(), old.wstring()}).first, 0u);
    ASSERT_EQ(versionOf(old), "1110.01");
    const std::string oldBytes = Bytes(old);

    ASSERT_NO_FATAL_FAILURE(startGui({}));
    EXPECT_EQ(page(), 2) << "the update page is active";
    setText(IDC_FNZ, old.wstring());
    const Operation op = pressImport();
    ASSERT_TRUE(op.box);
    EXPECT_EQ(op.box->title, L"Information");
    EXPECT_EQ(op.box->text, kImported);
    EXPECT_EQ(op.captionAtBox, kSaving);
    EXPECT_TRUE(InOrderWithin(
        op.captions, {kVersionCaption, kCreating, kChecking, kUpdating, kSaving, kVersionCaption}))
        << Joined(op.captions);
    EXPECT_EQ(Caption(window_), kVersionCaption);

    // With an empty target box the file is updated in place, the previous one kept.
    EXPECT_EQ(versionOf(old), "1110.03");
    EXPECT_EQ(Bytes(folder_ / "viejo.bkp"), oldBytes);
    EXPECT_TRUE(fs::is_empty(workRoot_)) << "the working folder was left behind";
    EXPECT_TRUE(staysOpen());
    closeWithCerrar();
}

TEST_F(GuiWindow, UpdateOfACurrentFileSaysSoAndWritesNothing) {
    const fs::path file = folder_ / "actual.TLK";
    ASSERT_NO_FATAL_FAILURE(makeContainer(file));
    const std::string before = Bytes(file);
    const auto listing = Listing(folder_);

    ASSERT_NO_FATAL_FAILURE(startGui({}));
    setText(IDC_FNZ, file.wstring());
    const Operation op = pressImport();
    ASSERT_TRUE(op.box);
    EXPECT_EQ(op.box->title, L"Error");
    EXPECT_EQ(op.box->text, L"El archivo ya esta actualizado.");
    EXPECT_EQ(op.captionAtBox, kChecking);
    EXPECT_TRUE(
        InOrderWithin(op.captions, {kVersionCaption, kCreating, kChecking, kVersionCaption}))
        << Joined(op.captions);
    EXPECT_EQ(Caption(window_), kVersionCaption);

    EXPECT_EQ(Bytes(file), before);
    EXPECT_EQ(Listing(folder_), listing) << "no .bkp, nothing new";
    EXPECT_TRUE(fs::is_empty(workRoot_));
    EXPECT_TRUE(staysOpen());
    closeWithCerrar();
}

TEST_F(GuiWindow, AMissingFileToUpdateIsRefusedBeforeAnythingStarts) {
    const auto listing = Listing(folder_);
    ASSERT_NO_FATAL_FAILURE(startGui({}));
    setText(IDC_FNZ, (folder_ / "falta.TLK").wstring());
    const Operation op = pressImport();
    ASSERT_TRUE(op.box);
    EXPECT_EQ(op.box->title, L"Error");
    EXPECT_EQ(op.box->text, L"Se necesita un archivo .TLK");
    for (const std::wstring& caption : op.captions) EXPECT_EQ(caption, kVersionCaption);
    EXPECT_EQ(Listing(folder_), listing);
    EXPECT_TRUE(fs::is_empty(workRoot_));
    EXPECT_TRUE(staysOpen());
    closeWithCerrar();
}

TEST_F(GuiWindow, ASecondStartRestoresTheFirstWindowAndEnds) {
    ASSERT_NO_FATAL_FAILURE(startGui({}));
    ::PostMessageW(window_, WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(WaitFor([&] { return ::IsIconic(window_) != FALSE; }))
        << "the window could not be minimised";

    Process second(guiExe, {rak_.wstring()});
    ASSERT_TRUE(second);
    EXPECT_EQ(second.wait(), 0u);
    EXPECT_EQ(TopLevelWindowsOfClass(VERTEK_WINDOW_CLASS), 1);
    EXPECT_TRUE(WaitFor([&] { return !::IsIconic(window_); }))
        << "the first window was not restored";
    // The first window's boxes did not take the argument.
    EXPECT_EQ(page(), 2);
    EXPECT_EQ(text(IDC_FNRAK), L"");
    EXPECT_EQ(text(IDC_FNTLD), L"");
    EXPECT_TRUE(staysOpen());
    closeWithCerrar();
}

TEST_F(GuiWindow, AHostedImportClosesTheWindowAndAnswersTheHost) {
    const fs::path tlk = folder_ / "lecheria.TLK";
    Process host(hostExe, {L"--timeout", L"60", L"--gui", guiExe, rak_.wstring()}, true);
    ASSERT_TRUE(host);
    ASSERT_TRUE(WaitFor([&] {
        window_ = ::FindWindowW(VERTEK_WINDOW_CLASS, nullptr);
        return window_ && Caption(window_) == kVersionCaption;
    })) << "the host's window did not come";

    const Operation op = pressImport();
    ASSERT_TRUE(op.box);
    EXPECT_EQ(op.box->text, kImported);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(window_); })) << "the hosted window stayed open";
    EXPECT_EQ(host.wait(), 0u) << host.output();

    // The block holds the boxes' texts, at most 100 Windows-1252 bytes each (one a letter here).
    const std::string expected = "ArchivoOrigen=" + Utf8(rak_.wstring().substr(0, 100)) +
                                 "\nArchivoDestino=" + Utf8(tlk.wstring().substr(0, 100)) +
                                 "\nDirPendiente=0\n";
    EXPECT_NE(host.output().find(expected), std::string::npos) << host.output();
    EXPECT_TRUE(fs::exists(tlk));
    EXPECT_TRUE(fs::is_empty(workRoot_));
}

TEST_F(GuiWindow, DroppedFilesFillTheMatchingPage) {
    const fs::path other = folder_ / "vacas.rak";
    fs::copy_file(rak_, other);
    const fs::path quarmel = folder_ / "quarmel";
    fs::create_directories(quarmel);
    const std::wstring dir = folder_.wstring();

    struct Case {
        const char* what;
        std::vector<std::wstring> files;
        LRESULT page;
        int box;
        std::wstring boxText;
        std::wstring target;  // fnTLD after the drop
    };
    const Case cases[] = {
        {"one RAK file",
         {rak_.wstring()},
         0,
         IDC_FNRAK,
         rak_.wstring(),
         (folder_ / "lecheria.TLK").wstring()},
        {"a container to update",
         {(folder_ / L"año.tld").wstring()},
         2,
         IDC_FNZ,
         (folder_ / L"año.tld").wstring(),
         (folder_ / L"año.TLK").wstring()},
        {"a folder among files",
         {rak_.wstring(), quarmel.wstring()},
         1,
         IDC_DEQUARMEL,
         quarmel.wstring(),
         (folder_ / L"año.TLK").wstring()},
        {"several RAK files",
         {other.wstring(), rak_.wstring()},
         0,
         IDC_FNRAK,
         other.wstring(),
         dir + L"\\*.TLK"},
    };
    ASSERT_NO_FATAL_FAILURE(startGui({}));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(DropFiles(window_, gui_->id(), c.files)) << "cannot drop on the window";
        EXPECT_EQ(page(), c.page);
        EXPECT_EQ(text(c.box), c.boxText);
        EXPECT_TRUE(::IsWindowVisible(control(c.box))) << "the page's box shows";
        EXPECT_EQ(text(IDC_FNTLD), c.target);
    }
    EXPECT_EQ(text(IDC_L2), L"Ubicación de los archivos *.TLK a crear");

    // The multiple selection is imported, each file into its own container.
    const Operation op = pressImport();
    ASSERT_TRUE(op.box);
    EXPECT_EQ(op.box->text, kImported);
    EXPECT_TRUE(fs::exists(folder_ / "lecheria.TLK"));
    EXPECT_TRUE(fs::exists(folder_ / "vacas.TLK"));
    EXPECT_TRUE(staysOpen());
    closeWithCerrar();
}

}  // namespace
}  // namespace vertek::guitest
