#include "archive/BlockCodec.h"

#include <zlib.h>
#ifdef _WIN32
#include <gcrypt.h>
#else
#include <nettle/blowfish.h>
#endif

#include <algorithm>
#include <cstring>

namespace vertek::archive {

int zlibLevel(TCompressionLevel level) {
    switch (level) {
        case TCompressionLevel::clMaximum:
            return 9;
        case TCompressionLevel::clNormal:
            return Z_DEFAULT_COMPRESSION;
        case TCompressionLevel::clFast:
            return 5;
        case TCompressionLevel::clSuperFast:
            return 1;
        case TCompressionLevel::clNone:
            return 0;
    }
    return Z_DEFAULT_COMPRESSION;
}

bool zlibCompress(unsigned char* dest, std::size_t& destSize, const unsigned char* src,
                  std::size_t srcSize, int level) {
    uLongf out = static_cast<uLongf>(destSize);
    const int rc = compress2(dest, &out, src, static_cast<uLong>(srcSize), level);
    if (rc == Z_BUF_ERROR && destSize >= srcSize) {
        // The compressed form did not fit into the room offered, which is at least the input
        // length: it would not be kept anyway. Small block sizes meet this on data that does
        // not shrink; the block is then stored as it is instead of failing the whole file.
        destSize = srcSize;
        return true;
    }
    if (rc != Z_OK) return false;
    destSize = out;
    return true;
}

bool zlibUncompress(unsigned char* dest, std::size_t& destSize, const unsigned char* src,
                    std::size_t srcSize) {
    uLongf out = static_cast<uLongf>(destSize);
    const int rc = uncompress(dest, &out, src, static_cast<uLong>(srcSize));
    if (rc != Z_OK) return false;
    destSize = out;
    return true;
}

#ifdef _WIN32
// Windows builds take Blowfish from libgcrypt (the same ECB bytes as Nettle's).
struct BlowfishCipher::Impl {
    gcry_cipher_hd_t hd = nullptr;
    ~Impl() {
        if (hd) gcry_cipher_close(hd);
    }
};

BlowfishCipher::BlowfishCipher() : impl_(std::make_unique<Impl>()) {
    static const bool initialised = [] {
        gcry_check_version(nullptr);
        gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
        return true;
    }();
    (void)initialised;
}
BlowfishCipher::~BlowfishCipher() { clear(); }

void BlowfishCipher::setKey(const std::string& key) {
    clear();
    const std::size_t n = std::min<std::size_t>(key.size(), 56);
    gcry_cipher_open(&impl_->hd, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0);
    // A weak key only lowers the cipher's strength; it is accepted as typed.
    gcry_cipher_ctl(impl_->hd, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
    gcry_cipher_setkey(impl_->hd, n == 0 ? "\0" : key.data(), n == 0 ? 1 : n);
    keyed_ = true;
}

void BlowfishCipher::clear() {
    if (impl_->hd) gcry_cipher_close(impl_->hd);
    impl_->hd = nullptr;
    keyed_ = false;
}

std::size_t BlowfishCipher::encrypt(unsigned char* dest, const unsigned char* src,
                                    std::size_t length) const {
    const std::size_t p = cryptPadding(length);
    std::memmove(dest, src, length);
    std::memset(dest + length, 0, p);
    gcry_cipher_encrypt(impl_->hd, dest, length + p, nullptr, 0);
    dest[length + p] = static_cast<unsigned char>(p);
    return length + p + 1;
}

std::optional<std::size_t> BlowfishCipher::decrypt(unsigned char* dest, const unsigned char* src,
                                                   std::size_t length) const {
    if (length == 0 || (length - 1) % 8 != 0) return std::nullopt;
    const std::size_t p = src[length - 1];
    if (p > 7 || p > length - 1) return std::nullopt;
    gcry_cipher_decrypt(impl_->hd, dest, length - 1, src, length - 1);
    return length - 1 - p;
}

#else
struct BlowfishCipher::Impl {
    blowfish_ctx ctx{};
};

BlowfishCipher::BlowfishCipher() : impl_(std::make_unique<Impl>()) {}
BlowfishCipher::~BlowfishCipher() { clear(); }

void BlowfishCipher::setKey(const std::string& key) {
    const std::size_t n = std::min<std::size_t>(key.size(), BLOWFISH_MAX_KEY_SIZE);
    // A weak key (a repeated S-box entry) only lowers the cipher's strength; it still
    // deciphers what it enciphered, so it is accepted as typed.
    blowfish_set_key(&impl_->ctx, n == 0 ? 1 : n,
                     reinterpret_cast<const uint8_t*>(n == 0 ? "\0" : key.data()));
    keyed_ = true;
}

void BlowfishCipher::clear() {
    std::memset(&impl_->ctx, 0, sizeof impl_->ctx);
    keyed_ = false;
}

std::size_t BlowfishCipher::encrypt(unsigned char* dest, const unsigned char* src,
                                    std::size_t length) const {
    const std::size_t p = cryptPadding(length);
    std::memmove(dest, src, length);
    std::memset(dest + length, 0, p);
    blowfish_encrypt(&impl_->ctx, length + p, dest, dest);
    dest[length + p] = static_cast<unsigned char>(p);
    return length + p + 1;
}

std::optional<std::size_t> BlowfishCipher::decrypt(unsigned char* dest, const unsigned char* src,
                                                   std::size_t length) const {
    if (length == 0 || (length - 1) % 8 != 0) return std::nullopt;
    const std::size_t p = src[length - 1];
    if (p > 7 || p > length - 1) return std::nullopt;
    blowfish_decrypt(&impl_->ctx, length - 1, dest, src);
    return length - 1 - p;
}

#endif

}  // namespace vertek::archive
