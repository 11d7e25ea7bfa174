/*
 * Implements the host link and the single-instance check. BuscarAnfitrion opens the named shared
 * block, and DevolverResultado later writes the result into it, posts the end notice to the host
 * window stored there, and releases the block. It does nothing unless BuscarAnfitrion succeeded
 * first.
 */
#include "app/HostLinkBlock.h"

#include "platform/FileLayer.h"
#include "platform/WindowMessages.h"

namespace vertek::app {

THostLinkBlock::THostLinkBlock(std::string_view nombre) : nombre_(nombre) {}

bool THostLinkBlock::BuscarAnfitrion() {
    block_ = platform::SharedBlock::open(nombre_, platform::kTamanoBloque);
    return static_cast<bool>(block_);
}

void THostLinkBlock::DevolverResultado(const std::filesystem::path& origen,
                                       const std::filesystem::path& destino, bool dirPendiente) {
    if (!block_) return;
    platform::EscribirResultado(block_.bytes(), platform::PathToUtf8(origen),
                                platform::PathToUtf8(destino), dirPendiente);
    const platform::WindowHandle host = platform::LeerBloque(block_.bytes()).VentanaAnfitrion;
    platform::PostWindowMessage(host, platform::UM_AVISO, platform::AvisoFin, 0);
    // Releasing the block makes any later DevolverResultado return at its guard.
    block_.reset();
}

bool ActivarInstanciaEnMarcha() {
    const platform::WindowHandle running = platform::FindTopLevelWindow(kClaseVentana);
    // A zero handle means no window of that class was found.
    if (running == 0) return false;
    platform::PostWindowMessage(running, platform::UM_AVISO, platform::AvisoActivar, 0);
    return true;
}

}  // namespace vertek::app
