/*
 * Implements TArchiver's teardown and its block hooks. Compression, decompression, encryption and
 * decryption each go to the user's callback when one is set, and otherwise to zlib or the built-in
 * cipher. setContainerSettings gives an archiver the fixed options used for containers.
 */
#include "archive/Archiver.h"

namespace vertek::archive {

TArchiver::~TArchiver() {
    // Close runs only when no operation is nested. Any exception it throws is swallowed, because a
    // destructor must not let one escape.
    destroying_ = true;
    try {
        if (nesting_ == 0) Close();
    } catch (...) {
    }
    // The cipher is cleared whether or not Close succeeded.
    cipher_.clear();
}

bool TArchiver::CompressBlock(unsigned char* dest, std::size_t& destSize, const unsigned char* src,
                              std::size_t srcSize, int level) {
    if (OnCompressBlock) return OnCompressBlock(*this, dest, destSize, src, srcSize, level);
    return zlibCompress(dest, destSize, src, srcSize, level);
}

bool TArchiver::UncompressBlock(unsigned char* dest, std::size_t& destSize,
                                const unsigned char* src, std::size_t srcSize) {
    if (OnUncompressBlock) {
        // A callback that reports more output than the buffer could hold counts as a failure, even
        // if it returns true.
        const std::size_t capacity = destSize;
        return OnUncompressBlock(*this, dest, destSize, src, srcSize) && destSize <= capacity;
    }
    return zlibUncompress(dest, destSize, src, srcSize);
}

void TArchiver::KeyCipher() {
    // The cipher is keyed again only when it has no key yet or key_ has changed since the last
    // keying, so later blocks reuse the current key.
    if (!cipher_.hasKey() || cipherKey_ != key_) {
        cipher_.setKey(key_);
        cipherKey_ = key_;
    }
}

std::size_t TArchiver::CryptBlock(unsigned char* dest, const unsigned char* src,
                                  std::size_t srcSize) {
    if (OnCryptBlock) {
        // The callback starts with destSize equal to srcSize and may change it. The size it leaves
        // is what gets returned.
        std::size_t destSize = srcSize;
        OnCryptBlock(*this, dest, src, destSize, srcSize);
        return destSize;
    }
    KeyCipher();
    return cipher_.encrypt(dest, src, srcSize);
}

std::optional<std::size_t> TArchiver::DecryptBlock(unsigned char* dest, const unsigned char* src,
                                                   std::size_t srcSize) {
    if (OnDecryptBlock) {
        std::size_t destSize = srcSize;
        OnDecryptBlock(*this, dest, src, destSize, srcSize);
        // A decrypt callback must not grow the data; a larger size gives nothing.
        if (destSize > srcSize) return std::nullopt;
        return destSize;
    }
    KeyCipher();
    return cipher_.decrypt(dest, src, srcSize);
}

void setContainerSettings(TArchiver& a) {
    // 1000000 is the block size real archives use, and it lies inside the range kMinBlockSize to
    // kMaxBlockSize that is accepted when reading.
    a.SetBlockSize(1000000);
    a.ErrorAction = TErrorAction::eaAsk;
    a.Filter = "*.*";
    a.SetLanguage(TLanguage::lgSpanish);
    a.Options =
        TOptions{TOption::oCreateSolidArchives, TOption::oCompress,       TOption::oEraseNewDisk,
                 TOption::oConfirmFileDeletion, TOption::oRecurseFolders, TOption::oRestorePath,
                 TOption::oNoSpanning,          TOption::oShowBusyMessage};
    a.RestoreAction = TRestoreAction::raOverwrite;
    a.AddMode = TAddMode::amAdd;
    a.CompressionLevel = TCompressionLevel::clNormal;
    a.SetMaxSegmentSize(0);
    a.MinFreeSpace = 1048576;
    a.PathStorage = TPathStorage::psRelative;
    a.SetMessages(containerMessages());
}

}  // namespace vertek::archive
