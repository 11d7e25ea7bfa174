#pragma once
// The pictures on the window's two buttons, drawn at the size the DPI asks for: a green check
// mark ("&Importar") and a red cross ("&Cerrar").

#include <windows.h>

namespace vertek::gui {

enum class Glyph { Check, Cross };

// A square icon of `size` pixels with a transparent background; the caller destroys it.
HICON MakeGlyph(Glyph glyph, int size);

}  // namespace vertek::gui
