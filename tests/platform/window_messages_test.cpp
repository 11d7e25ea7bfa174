/*
 * Checks the window helpers: finding a top-level window by its UTF-8 class name, posting a message
 * to it, and checking, restoring and raising a minimised window. On Windows, each test makes a
 * TestWindow that registers a hidden window of its own class and removes it afterwards. Elsewhere
 * every call is expected to find nothing, return false or do nothing.
 */
#include <gtest/gtest.h>

#include "platform/WindowMessages.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#endif

namespace vertek::platform {
namespace {

#ifdef _WIN32

// A hidden top-level window of a class of its own (a name outside ASCII, as UTF-8 finds it).
class TestWindow {
public:
    TestWindow() {
        // The class name has a non-ASCII letter, so the lookup must convert UTF-8 to the wide
        // name; the process id keeps parallel runs from sharing a class.
        className_ = L"VertekPrueba\u00D1" + std::to_wstring(::GetCurrentProcessId());
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        // DefWindowProcW handles every message; the window only has to exist and hold posted
        // messages in its queue.
        windowClass.lpfnWndProc = ::DefWindowProcW;
        windowClass.hInstance = ::GetModuleHandleW(nullptr);
        windowClass.lpszClassName = className_.c_str();
        ::RegisterClassExW(&windowClass);
        // WS_OVERLAPPEDWINDOW does not include WS_VISIBLE, so the window is never shown.
        window_ = ::CreateWindowExW(0, className_.c_str(), L"prueba", WS_OVERLAPPEDWINDOW, 0, 0,
                                    200, 100, nullptr, nullptr, windowClass.hInstance, nullptr);
    }
    // The window is destroyed first because a class cannot be unregistered while a window of it
    // exists.
    ~TestWindow() {
        ::DestroyWindow(window_);
        ::UnregisterClassW(className_.c_str(), ::GetModuleHandleW(nullptr));
    }
    HWND hwnd() const { return window_; }
    // The HWND converted to the helpers' WindowHandle type.
    WindowHandle handle() const { return reinterpret_cast<WindowHandle>(window_); }
    // Must spell the same name the constructor registers, here as UTF-8.
    std::string classUtf8() const {
        return "VertekPrueba\u00D1" + std::to_string(::GetCurrentProcessId());
    }

private:
    std::wstring className_;
    HWND window_ = nullptr;
};

TEST(WindowMessages, FindsATopLevelWindowByClassAndPostsToIt) {
    TestWindow window;
    ASSERT_NE(window.hwnd(), nullptr);
    EXPECT_EQ(FindTopLevelWindow(window.classUtf8()), window.handle());
    // A name one letter longer finds nothing, which is given as 0.
    EXPECT_EQ(FindTopLevelWindow(window.classUtf8() + "x"), 0u);

    ASSERT_TRUE(PostWindowMessage(window.handle(), UM_AVISO, AvisoFin, -7));
    MSG message{};
    // The filter admits only UM_AVISO for this window, and PM_REMOVE takes the message off the
    // queue so its parameters can be checked.
    ASSERT_TRUE(::PeekMessageW(&message, window.hwnd(), UM_AVISO, UM_AVISO, PM_REMOVE));
    EXPECT_EQ(message.wParam, static_cast<WPARAM>(AvisoFin));
    EXPECT_EQ(message.lParam, -7);

    // Handle 0 is refused, so the call returns false.
    EXPECT_FALSE(PostWindowMessage(0, UM_AVISO, AvisoFin, 0));
}

TEST(WindowMessages, RestoresAMinimisedWindow) {
    TestWindow window;
    ASSERT_NE(window.hwnd(), nullptr);
    EXPECT_FALSE(IsWindowMinimised(window.handle()));
    ::ShowWindow(window.hwnd(), SW_MINIMIZE);
    EXPECT_TRUE(IsWindowMinimised(window.handle()));
    RestoreWindow(window.handle());
    EXPECT_FALSE(IsWindowMinimised(window.handle()));
    // Raising a restored window must not minimise it again.
    BringWindowToFront(window.handle());
    EXPECT_FALSE(IsWindowMinimised(window.handle()));
}

#else

TEST(WindowMessages, WithoutWindowsThereIsNothingToFindOrPostTo) {
    EXPECT_EQ(FindTopLevelWindow("TfrmPrincipal"), 0u);
    EXPECT_FALSE(PostWindowMessage(1, UM_AVISO, AvisoFin, 0));
    EXPECT_FALSE(IsWindowMinimised(1));
    RestoreWindow(1);
    BringWindowToFront(1);
}

#endif

}  // namespace
}  // namespace vertek::platform
