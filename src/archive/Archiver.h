#pragma once
// TArchiver: the archive component with its block codec bound: zlib for compression and
// Blowfish (ECB, libgcrypt) for enciphered entries; each step calls its event instead when one
// is assigned.
//
// Typical use (the container files):
//   TArchiver arc;
//   setContainerSettings(arc);
//   arc.SetFileName(path); arc.Open(); arc.AddDirectory(dir); arc.Close();       // save
//   arc.SetFileName(path); arc.ExtractPath = dir; arc.Open(); arc.ExtractAll();  // open
//   arc.Close();

#include "archive/BlockCodec.h"
#include "archive/CustArchiver.h"

namespace vertek::archive {

class TArchiver : public TCustomArchiver {
public:
    TArchiver() = default;
    ~TArchiver() override;
    std::string ClassName() const override { return "TArchiver"; }

protected:
    bool CompressBlock(unsigned char* dest, std::size_t& destSize, const unsigned char* src,
                       std::size_t srcSize, int level) override;
    bool UncompressBlock(unsigned char* dest, std::size_t& destSize, const unsigned char* src,
                         std::size_t srcSize) override;
    std::size_t CryptBlock(unsigned char* dest, const unsigned char* src,
                           std::size_t srcSize) override;
    std::optional<std::size_t> DecryptBlock(unsigned char* dest, const unsigned char* src,
                                            std::size_t srcSize) override;
    bool ZlibCompressAnyThread() const override { return !OnCompressBlock; }
    bool ZlibUncompressAnyThread() const override { return !OnUncompressBlock; }

private:
    void KeyCipher();

    BlowfishCipher cipher_;
    std::string cipherKey_;
};

// The settings of the container files' component: BlockSize 1000000, ErrorAction eaAsk,
// Filter "*.*", Spanish, solid and compressed archives, folders recursed, paths restored,
// never spanned, busy message; RestoreAction raOverwrite; clNormal; psRelative; and the
// container's Spanish message set.
void setContainerSettings(TArchiver& archiver);

}  // namespace vertek::archive
