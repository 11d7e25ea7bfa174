#pragma once
// The block a host program shares with the desktop window it starts: the host creates it under
// kNombreBloque and puts its window there; the window's import writes its result there and then
// tells the host (UM_AVISO with AvisoFin).
//
// Layout (kTamanoBloque bytes, the same in 32- and 64-bit programs):
//   0   101  ArchivoOrigen     a length byte, then up to 100 Windows-1252 characters
//   101 101  ArchivoDestino    the same form
//   202 2    (unused)
//   204 4    VentanaAnfitrion  the host's window, a 32-bit little-endian number
//   208 1    DirPendiente      1 or 0
//   209 3    (unused)

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "platform/WindowMessages.h"

namespace vertek::platform {

inline constexpr std::string_view kNombreBloque = "ShareImport";
inline constexpr std::uint32_t kTamanoBloque = 212;

namespace bloque {
inline constexpr std::size_t kArchivoOrigen = 0;
inline constexpr std::size_t kArchivoDestino = 101;
inline constexpr std::size_t kVentanaAnfitrion = 204;
inline constexpr std::size_t kDirPendiente = 208;
inline constexpr std::size_t kLargoTexto = 100;  // characters after the length byte
}  // namespace bloque

// What the block holds; the names as Windows-1252 bytes.
struct TBloqueCompartido {
    std::string ArchivoOrigen;
    std::string ArchivoDestino;
    WindowHandle VentanaAnfitrion = 0;
    bool DirPendiente = false;
};

// A name as the block holds it: Windows-1252 ('?' for characters it lacks), cut to 100 bytes.
std::string TextoBloque(std::string_view utf8);

// The import's result: both names (TextoBloque) and DirPendiente. The rest of each name's
// field is zeroed. `block` holds at least kTamanoBloque bytes (else Error).
void EscribirResultado(std::span<std::byte> block, std::string_view origenUtf8,
                       std::string_view destinoUtf8, bool dirPendiente);

// The host's window. Windows handles of windows fit in 32 bits; the low 32 bits are stored.
void EscribirVentanaAnfitrion(std::span<std::byte> block, WindowHandle window);

// Reads the block (at least kTamanoBloque bytes, else Error). A length byte over 100 counts as
// 100; the window is widened from 32 bits with its sign, as Windows widens 32-bit handles.
TBloqueCompartido LeerBloque(std::span<const std::byte> block);

}  // namespace vertek::platform
