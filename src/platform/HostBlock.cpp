/*
 * Reads and writes the shared block's fields at the fixed offsets the header declares. Each name
 * goes through TextoBloque and is stored as a length byte followed by a zero-padded 100-byte
 * field. The window is stored as 32 bits through coding::put and read back with its sign extended.
 * Every function that touches the block calls checkSize first, so no offset reaches past
 * kTamanoBloque.
 */
#include "platform/HostBlock.h"

#include <algorithm>
#include <cstring>

#include "platform/ByteCoding.h"
#include "platform/Cp1252.h"
#include "platform/Error.h"

namespace vertek::platform {

namespace {

void checkSize(std::size_t size) {
    if (size < kTamanoBloque) throw Error("El bloque compartido es demasiado pequeño.");
}

void writeText(std::byte* field, std::string_view utf8) {
    const std::string text = TextoBloque(utf8);
    // The length fits in one byte because TextoBloque has already cut the text to kLargoTexto
    // (100).
    field[0] = static_cast<std::byte>(text.size());
    // Zeroing the whole field first means a shorter name leaves no tail of an earlier one: "abc"
    // written over "abcdef" gives 3, "abc", then zeros.
    std::memset(field + 1, 0, bloque::kLargoTexto);
    std::memcpy(field + 1, text.data(), text.size());
}

std::string readText(const std::byte* field) {
    // Clamping to 100 means a corrupt length byte such as 250 cannot read past this field into the
    // next one.
    const std::size_t length =
        std::min<std::size_t>(std::to_integer<std::size_t>(field[0]), bloque::kLargoTexto);
    return std::string(reinterpret_cast<const char*>(field + 1), length);
}

}  // namespace

std::string TextoBloque(std::string_view utf8) {
    std::string text = utf8ToCp1252(utf8);
    // Windows-1252 uses one byte per character, so cutting after the conversion limits characters
    // and bytes alike.
    if (text.size() > bloque::kLargoTexto) text.resize(bloque::kLargoTexto);
    return text;
}

void EscribirResultado(std::span<std::byte> block, std::string_view origenUtf8,
                       std::string_view destinoUtf8, bool dirPendiente) {
    checkSize(block.size());
    writeText(block.data() + bloque::kArchivoOrigen, origenUtf8);
    writeText(block.data() + bloque::kArchivoDestino, destinoUtf8);
    block[bloque::kDirPendiente] = std::byte{dirPendiente ? std::uint8_t{1} : std::uint8_t{0}};
}

void EscribirVentanaAnfitrion(std::span<std::byte> block, WindowHandle window) {
    checkSize(block.size());
    coding::put(block.data() + bloque::kVentanaAnfitrion, static_cast<std::uint32_t>(window));
}

TBloqueCompartido LeerBloque(std::span<const std::byte> block) {
    checkSize(block.size());
    TBloqueCompartido result;
    result.ArchivoOrigen = readText(block.data() + bloque::kArchivoOrigen);
    result.ArchivoDestino = readText(block.data() + bloque::kArchivoDestino);
    // Reading the value as signed makes the widening extend its sign: 0xFFFFFFFE becomes -2 as an
    // intptr_t.
    const auto window = coding::get<std::int32_t>(block.data() + bloque::kVentanaAnfitrion);
    result.VentanaAnfitrion = static_cast<WindowHandle>(static_cast<std::intptr_t>(window));
    result.DirPendiente = block[bloque::kDirPendiente] != std::byte{0};
    return result;
}

}  // namespace vertek::platform
