#include "platform/FileLayer.h"

#include <atomic>

namespace vertek::platform {

namespace {

std::atomic<FileLayer*> current{nullptr};

}  // namespace

bool OpenFile::readExactly(std::int64_t pos, void* data, std::size_t n) {
    std::error_code ec;
    return readAt(pos, data, n, ec) == n && !ec;
}

bool OpenFile::writeAll(std::int64_t pos, const void* data, std::size_t n) {
    std::error_code ec;
    return writeAt(pos, data, n, ec) == n && !ec;
}

FileLayer& fileLayer() {
    FileLayer* layer = current.load(std::memory_order_acquire);
    return layer ? *layer : systemFileLayer();
}

ScopedFileLayer::ScopedFileLayer(FileLayer& layer)
    : previous_(current.exchange(&layer, std::memory_order_acq_rel)) {}

ScopedFileLayer::~ScopedFileLayer() { current.store(previous_, std::memory_order_release); }

std::filesystem::path PathFromUtf8(std::string_view utf8) {
    return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

std::string PathToUtf8(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(text.begin(), text.end());
}

std::string SystemReason(const std::error_code& ec) { return ec.message(); }

}  // namespace vertek::platform
