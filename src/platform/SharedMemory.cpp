/*
 * Holds the platform-neutral part of shared blocks: name cutting and the SharedBlock owner over
 * MapearMemoria, CerrarMemoria and BorrarNombreMemoria. create records the cut name only when a
 * handle was obtained, and reset removes only a recorded name. Moves hand over both mapping and
 * name and empty the source, so one object releases them.
 */
#include "platform/SharedMemory.h"

#include <utility>

namespace vertek::platform {

std::string NombreMemoria(std::string_view nombre) {
    // Counts characters, not bytes: continuation bytes (10xxxxxx) belong to the character
    // before them.
    std::size_t characters = 0;
    std::size_t end = 0;
    for (; end < nombre.size(); ++end) {
        const auto byte = static_cast<unsigned char>(nombre[end]);
        if ((byte & 0xC0) == 0x80) continue;
        // Checked only at a lead byte, after continuation bytes are skipped, so a character is
        // never split: 20 ASCII characters and then "é" keep just the 20.
        if (characters == kLargoNombreMemoria) break;
        ++characters;
    }
    return std::string(nombre.substr(0, end));
}

SharedBlock SharedBlock::create(std::string_view nombre, std::uint32_t tamano) {
    SharedBlock block;
    block.memoria_ = MapearMemoria(true, nombre, tamano);
    if (block.memoria_.handle != 0) block.createdName_ = NombreMemoria(nombre);
    return block;
}

SharedBlock SharedBlock::open(std::string_view nombre, std::uint32_t tamano) {
    SharedBlock block;
    block.memoria_ = MapearMemoria(false, nombre, tamano);
    return block;
}

SharedBlock::SharedBlock(SharedBlock&& other) noexcept
    : memoria_(std::exchange(other.memoria_, TMemoria{})),
      createdName_(std::move(other.createdName_)) {
    // A moved-from string is unspecified; clearing it keeps the source's destructor from removing
    // the name.
    other.createdName_.clear();
}

SharedBlock& SharedBlock::operator=(SharedBlock&& other) noexcept {
    if (this != &other) {
        // The current block is released before the other's is taken.
        reset();
        memoria_ = std::exchange(other.memoria_, TMemoria{});
        createdName_ = std::move(other.createdName_);
        other.createdName_.clear();
    }
    return *this;
}

void SharedBlock::reset() {
    CerrarMemoria(memoria_);
    if (!createdName_.empty()) BorrarNombreMemoria(createdName_);
    createdName_.clear();
}

}  // namespace vertek::platform
