// The window's layout at the display's DPI: vertek-gui.exe is started with the system DPI set
// to 96 and to 144 (the user's LogPixels setting, read by each program at its start), and its
// client area and controls must be their 96-DPI sizes scaled by DPI / 96. Runs in a wine
// prefix of its own (see CMakeLists.txt), so the setting never reaches the other GUI tests.

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>
#include <optional>
#include <string>

#include "Automation.h"
#include "gui/ControlIds.h"

namespace vertek::guitest {
namespace {

constexpr const wchar_t* kDesktopKey = L"Control Panel\\Desktop";
constexpr const wchar_t* kLogPixels = L"LogPixels";

std::optional<DWORD> ReadLogPixels() {
    DWORD value = 0;
    DWORD size = sizeof value;
    if (::RegGetValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, RRF_RT_REG_DWORD, nullptr,
                       &value, &size) != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return value;
}

// Sets the system DPI of the programs started from now on; the setting found is put back when
// the object ends.
class SystemDpi {
public:
    SystemDpi() : saved_(ReadLogPixels()) {}
    ~SystemDpi() {
        if (saved_) {
            set(*saved_);
        } else {
            ::RegDeleteKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels);
        }
    }
    SystemDpi(const SystemDpi&) = delete;
    SystemDpi& operator=(const SystemDpi&) = delete;

    static bool set(DWORD dpi) {
        return ::RegSetKeyValueW(HKEY_CURRENT_USER, kDesktopKey, kLogPixels, REG_DWORD, &dpi,
                                 sizeof dpi) == ERROR_SUCCESS;
    }

private:
    std::optional<DWORD> saved_;
};

// This process reads the window's sizes in physical pixels: a process that is not DPI aware
// would be given them scaled back to 96 DPI.
void BecomePerMonitorAware() {
    using SetContext = BOOL(WINAPI*)(HANDLE);
    const HMODULE user32 = ::GetModuleHandleW(L"user32.dll");
    auto set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(::GetProcAddress(user32, "SetProcessDpiAwarenessContext")));
    // Per-monitor awareness, version 2 where there is one.
    if (set && !set(reinterpret_cast<HANDLE>(-4))) set(reinterpret_cast<HANDLE>(-3));
}

// A control's rectangle in the window's client coordinates.
RECT ClientRectOf(HWND window, HWND control) {
    RECT rect{};
    ::GetWindowRect(control, &rect);
    ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

RECT Union(const RECT& a, const RECT& b) {
    RECT both{};
    ::UnionRect(&both, &a, &b);
    return both;
}

std::string Describe(const RECT& r) {
    return std::to_string(r.right - r.left) + " x " + std::to_string(r.bottom - r.top) + " at " +
           std::to_string(r.left) + "," + std::to_string(r.top);
}

// `actual` is `expected96` (left, top, width, height at 96 DPI) scaled to `dpi`, give or take a
// pixel for rounding.
void ExpectScaled(const RECT& actual, RECT expected96, UINT dpi, const char* what) {
    const auto scaled = [dpi](LONG v) { return MulDiv(v, static_cast<int>(dpi), 96); };
    const RECT expected{scaled(expected96.left), scaled(expected96.top),
                        scaled(expected96.left) + scaled(expected96.right),
                        scaled(expected96.top) + scaled(expected96.bottom)};
    const auto withinOne = [](LONG a, LONG b) { return a - b <= 1 && b - a <= 1; };
    const bool ok = withinOne(actual.left, expected.left) && withinOne(actual.top, expected.top) &&
                    withinOne(actual.right - actual.left, expected.right - expected.left) &&
                    withinOne(actual.bottom - actual.top, expected.bottom - expected.top);
    EXPECT_TRUE(ok) << what << " is " << Describe(actual) << ", expected " << Describe(expected);
}

TEST(GuiDpi, LayoutScalesWithTheSystemDpi) {
    BecomePerMonitorAware();
    const std::wstring guiExe = WindowsPath(L"" VERTEK_GUI_EXE);
    SystemDpi restore;
    for (const UINT dpi : {96u, 144u}) {
        SCOPED_TRACE("at " + std::to_string(dpi) + " dpi");
        ASSERT_EQ(TopLevelWindowsOfClass(VERTEK_WINDOW_CLASS), 0)
            << "a window of the importer is already open";
        ASSERT_TRUE(SystemDpi::set(dpi));
        Process gui(guiExe, {});
        ASSERT_TRUE(gui) << "cannot start the window (error " << ::GetLastError() << ")";
        const HWND window = WaitForWindow(gui.id(), VERTEK_WINDOW_CLASS);
        ASSERT_NE(window, nullptr) << "the window did not come";
        const auto control = [&](int id) { return ::GetDlgItem(window, id); };

        RECT client{};
        ::GetClientRect(window, &client);
        ExpectScaled(client, {0, 0, 534, 351}, dpi, "the client area");
        // The target box: its edit and the browse button beside it.
        ExpectScaled(Union(ClientRectOf(window, control(IDC_FNTLD)),
                           ClientRectOf(window, control(IDC_FNTLD_BUTTON))),
                     {44, 220, 457, 21}, dpi, "the target box");
        ExpectScaled(ClientRectOf(window, control(IDC_BITBTN2)), {316, 284, 93, 25}, dpi,
                     "\"&Cerrar\"");
        // The progress bar lies along the bottom edge.
        ExpectScaled(ClientRectOf(window, control(IDC_PB)), {0, 335, 534, 16}, dpi,
                     "the progress bar");
        // The page's box lies within the page control, whose size follows its font.
        const RECT pages = ClientRectOf(window, control(IDC_PC));
        const RECT pageBox = Union(ClientRectOf(window, control(IDC_FNZ)),
                                   ClientRectOf(window, control(IDC_FNZ_BUTTON)));
        ExpectScaled(pages, {32, 56, 473, 97}, dpi, "the page control");
        RECT inside{};
        ::IntersectRect(&inside, &pages, &pageBox);
        EXPECT_TRUE(::EqualRect(&inside, &pageBox))
            << "the page's box, " << Describe(pageBox) << ", leaves the page control, "
            << Describe(pages);

        Click(window, IDC_BITBTN2);
        EXPECT_EQ(gui.wait(), 0u) << "\"&Cerrar\" did not end the program";
    }
}

}  // namespace
}  // namespace vertek::guitest
