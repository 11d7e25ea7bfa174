#include "archive/BlockCodec.h"

#include <gcrypt.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

#include "archive/ArchiverErrors.h"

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

namespace {

// Blowfish takes keys of 1 to 56 bytes; libgcrypt accepts up to 72, which would encipher
// differently, so a longer key is cut here.
constexpr std::size_t kBlowfishMaxKey = 56;
constexpr std::size_t kBlowfishBlock = 8;

[[noreturn]] void throwCipherError(gcry_error_t rc) {
    throw EArchiver(std::string("No se puede preparar el cifrado Blowfish: ") + gcry_strerror(rc));
}

// libgcrypt wants its version check to run once before any other call; it sets the library
// up. A function-local static runs it exactly once, whichever thread keys a cipher first.
void initLibgcrypt() {
    static const bool ready = gcry_check_version(GCRYPT_VERSION) != nullptr;
    if (!ready)
        throw EArchiver("La biblioteca libgcrypt instalada es anterior a la versión " GCRYPT_VERSION
                        ", la que el programa necesita.");
}

}  // namespace

struct BlowfishCipher::Impl {
    gcry_cipher_hd_t handle = nullptr;
};

BlowfishCipher::BlowfishCipher() : impl_(std::make_unique<Impl>()) {}
BlowfishCipher::~BlowfishCipher() { clear(); }

void BlowfishCipher::setKey(const std::string& key) {
    clear();
    initLibgcrypt();
    gcry_cipher_hd_t handle = nullptr;
    gcry_error_t rc = gcry_cipher_open(&handle, GCRY_CIPHER_BLOWFISH, GCRY_CIPHER_MODE_ECB, 0);
    if (rc) throwCipherError(rc);
    // A weak key (one whose key schedule repeats an S-box entry) only lowers the cipher's
    // strength; it still deciphers what it enciphered, so it is accepted as typed. libgcrypt
    // refuses one unless told otherwise, and even then reports it while keying the handle.
    rc = gcry_cipher_ctl(handle, GCRYCTL_SET_ALLOW_WEAK_KEY, nullptr, 1);
    if (!rc) {
        // An empty key is keyed as the single byte 0.
        const std::size_t n = std::min(key.size(), kBlowfishMaxKey);
        rc = gcry_cipher_setkey(handle, n == 0 ? "\0" : key.data(), n == 0 ? 1 : n);
        if (gcry_err_code(rc) == GPG_ERR_WEAK_KEY) rc = 0;
    }
    if (rc) {
        gcry_cipher_close(handle);
        throwCipherError(rc);
    }
    impl_->handle = handle;
    keyed_ = true;
}

void BlowfishCipher::clear() {
    // Closing the handle wipes the key schedule.
    if (impl_->handle) gcry_cipher_close(impl_->handle);
    impl_->handle = nullptr;
    keyed_ = false;
}

std::size_t BlowfishCipher::encrypt(unsigned char* dest, const unsigned char* src,
                                    std::size_t length) const {
    const std::size_t p = cryptPadding(length);
    std::memmove(dest, src, length);
    std::memset(dest + length, 0, p);
    if (length + p > 0) {
        if (!impl_->handle) throwCipherError(gcry_error(GPG_ERR_MISSING_KEY));
        const gcry_error_t rc = gcry_cipher_encrypt(impl_->handle, dest, length + p, nullptr, 0);
        if (rc) throwCipherError(rc);
    }
    dest[length + p] = static_cast<unsigned char>(p);
    return length + p + 1;
}

std::optional<std::size_t> BlowfishCipher::decrypt(unsigned char* dest, const unsigned char* src,
                                                   std::size_t length) const {
    if (length == 0 || (length - 1) % kBlowfishBlock != 0) return std::nullopt;
    const std::size_t p = src[length - 1];
    if (p > 7 || p > length - 1) return std::nullopt;
    if (length > 1) {
        if (!impl_->handle) throwCipherError(gcry_error(GPG_ERR_MISSING_KEY));
        const gcry_error_t rc =
            dest == src ? gcry_cipher_decrypt(impl_->handle, dest, length - 1, nullptr, 0)
                        : gcry_cipher_decrypt(impl_->handle, dest, length - 1, src, length - 1);
        if (rc) throwCipherError(rc);
    }
    return length - 1 - p;
}

}  // namespace vertek::archive
