#include "gui/Glyphs.h"

#include <cstdint>
#include <vector>

namespace vertek::gui {

HICON MakeGlyph(Glyph glyph, int size) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = size;
    info.bmiHeader.biHeight = -size;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC screen = ::GetDC(nullptr);
    const HBITMAP color = ::CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ::ReleaseDC(nullptr, screen);
    if (!color) return nullptr;

    // GDI leaves the alpha byte alone: draw on a key colour, then make every pixel of the key
    // transparent and every other one opaque.
    constexpr std::uint32_t kKey = 0x00FF00FF;
    auto* pixels = static_cast<std::uint32_t*>(bits);
    const int count = size * size;
    for (int i = 0; i < count; ++i) pixels[i] = kKey;

    const HDC dc = ::CreateCompatibleDC(nullptr);
    const HGDIOBJ oldBitmap = ::SelectObject(dc, color);
    const int width = size / 6 > 1 ? size / 6 : 2;
    const COLORREF ink = glyph == Glyph::Check ? RGB(0, 150, 0) : RGB(200, 0, 0);
    LOGBRUSH brush{BS_SOLID, ink, 0};
    const HPEN pen = ::ExtCreatePen(PS_GEOMETRIC | PS_SOLID | PS_ENDCAP_ROUND | PS_JOIN_ROUND,
                                    static_cast<DWORD>(width), &brush, 0, nullptr);
    const HGDIOBJ oldPen = ::SelectObject(dc, pen);
    auto at = [size](int percent) { return size * percent / 100; };
    if (glyph == Glyph::Check) {
        const POINT check[] = {{at(15), at(55)}, {at(40), at(80)}, {at(85), at(22)}};
        ::Polyline(dc, check, 3);
    } else {
        ::MoveToEx(dc, at(22), at(22), nullptr);
        ::LineTo(dc, at(78), at(78));
        ::MoveToEx(dc, at(78), at(22), nullptr);
        ::LineTo(dc, at(22), at(78));
    }
    ::GdiFlush();
    ::SelectObject(dc, oldPen);
    ::SelectObject(dc, oldBitmap);
    ::DeleteObject(pen);
    ::DeleteDC(dc);

    for (int i = 0; i < count; ++i) {
        pixels[i] = (pixels[i] & 0x00FFFFFF) == kKey ? 0 : (pixels[i] | 0xFF000000u);
    }
    // The mask agrees with the alpha channel (a set bit is a transparent pixel): whoever draws
    // the icon through its mask alone, as the grey image of a disabled button is drawn, sees
    // the glyph's shape rather than a filled square. Rows of a monochrome bitmap are padded to
    // 16 bits.
    const int stride = (size + 15) / 16 * 2;
    std::vector<BYTE> maskBits(static_cast<std::size_t>(stride * size), 0);
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            if (pixels[y * size + x] == 0) {
                maskBits[static_cast<std::size_t>(y * stride + x / 8)] |=
                    static_cast<BYTE>(0x80 >> (x % 8));
            }
        }
    }
    const HBITMAP mask = ::CreateBitmap(size, size, 1, 1, maskBits.data());
    ICONINFO icon{TRUE, 0, 0, mask, color};
    const HICON result = ::CreateIconIndirect(&icon);
    ::DeleteObject(mask);
    ::DeleteObject(color);
    return result;
}

}  // namespace vertek::gui
