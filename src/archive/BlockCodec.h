#pragma once
// The per-block transformations: zlib one-shot compression at the writer's level, and the
// Blowfish (ECB) enciphering of enciphered entries.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>

namespace vertek::archive {

enum class TCompressionLevel { clMaximum, clNormal, clFast, clSuperFast, clNone };

// zlib level for a CompressionLevel: 9, -1 (zlib's default, 6), 5, 1, 0.
int zlibLevel(TCompressionLevel level);

// compress2 into dest (capacity destSize, updated to the produced length). False on any zlib
// result other than success, except that a result too long for a room of at least srcSize
// bytes reports destSize = srcSize (not smaller: the caller keeps the input).
bool zlibCompress(unsigned char* dest, std::size_t& destSize, const unsigned char* src,
                  std::size_t srcSize, int level);

// uncompress into dest (capacity destSize, updated). False on any result other than success,
// including output that would not fit.
bool zlibUncompress(unsigned char* dest, std::size_t& destSize, const unsigned char* src,
                    std::size_t srcSize);

// Runs `second` on a thread of its own while `first` runs on the calling one, and returns once
// both are done. Neither may throw. When no thread can be started both run here, `first` first.
template <class First, class Second>
void runSideBySide(First& first, Second& second) {
    std::thread worker;
    try {
        worker = std::thread(std::ref(second));
    } catch (const std::system_error&) {
        first();
        second();
        return;
    }
    first();
    worker.join();
}

// Padding added when a block of `length` bytes is enciphered: p = (8 - length mod 8) mod 8;
// the enciphered block is length + p bytes followed by one byte holding p.
inline std::size_t cryptPadding(std::size_t length) { return (8 - length % 8) % 8; }

// Blowfish in ECB mode under a typed key (its first 56 bytes; Blowfish takes no more; an
// empty key counts as the single byte 0; weak keys are accepted), through libgcrypt. setKey
// throws EArchiver when libgcrypt cannot provide the cipher, encrypt and decrypt when no key
// is set. One object is used by one thread at a time.
class BlowfishCipher {
public:
    BlowfishCipher();
    ~BlowfishCipher();
    BlowfishCipher(const BlowfishCipher&) = delete;
    BlowfishCipher& operator=(const BlowfishCipher&) = delete;

    void setKey(const std::string& key);
    bool hasKey() const { return keyed_; }
    void clear();

    // Enciphers src (length bytes) into dest: dest must hold length + 8 bytes. Returns the
    // stored length length + p + 1.
    std::size_t encrypt(unsigned char* dest, const unsigned char* src, std::size_t length) const;

    // Deciphers a stored block; returns the plain length, or nothing when the stored form is
    // malformed (not 8k + 1 bytes, or a padding byte above 7). dest must hold length bytes.
    std::optional<std::size_t> decrypt(unsigned char* dest, const unsigned char* src,
                                       std::size_t length) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool keyed_ = false;
};

}  // namespace vertek::archive
