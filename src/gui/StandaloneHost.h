#pragma once
// The host link of a window that runs on its own: there is no host to find or to answer.

#include "app/MainWindow.h"

namespace vertek::gui {

class StandaloneHost final : public app::HostLink {
public:
    bool BuscarAnfitrion() override { return false; }
    void DevolverResultado(const std::filesystem::path&, const std::filesystem::path&,
                           bool) override {}
};

}  // namespace vertek::gui
