#pragma once
// The host link over the shared block a host program creates before it starts the window
// (platform/HostBlock.h), and the single-instance rule of the process start.

#include <string>
#include <string_view>

#include "app/MainWindow.h"
#include "platform/HostBlock.h"
#include "platform/SharedMemory.h"

namespace vertek::app {

// The window class by which the host and a second instance find the running window.
inline constexpr std::string_view kClaseVentana = "Vertek para Bovira";

class THostLinkBlock : public HostLink {
public:
    // `nombre`: the block's name (tests give their own).
    explicit THostLinkBlock(std::string_view nombre = platform::kNombreBloque);

    // Opens the block; true when a view of it was had. It stays open until DevolverResultado.
    bool BuscarAnfitrion() override;
    // Writes the whole block before it tells the host (UM_AVISO, AvisoFin), then lets it go.
    // Without a block it does nothing; a host window that is gone makes the notice fail
    // silently.
    void DevolverResultado(const std::filesystem::path& origen,
                           const std::filesystem::path& destino, bool dirPendiente) override;

private:
    std::string nombre_;
    platform::SharedBlock block_;
};

// When a window of kClaseVentana already runs, asks it to come to the front (UM_AVISO,
// AvisoActivar) and returns true: the new process then ends without passing anything on.
bool ActivarInstanciaEnMarcha();

}  // namespace vertek::app
