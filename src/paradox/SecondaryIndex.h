#pragma once
// Secondary indexes: the .Xnn/.XGn file is itself a keyed table whose records are the index
// fields, then every primary-key field, then "Blk Num" (the .DB block holding the row); it is
// sorted by everything but Blk Num. The .Ynn/.YGn file is the tree over its blocks.

#include <string>

#include "paradox/Header.h"
#include "paradox/TableImage.h"
#include "platform/Cp1252.h"

namespace vertek::paradox {

// Values that bind one write's files together.
struct Stamps {
    std::uint8_t change = 2;     // .DB 0x2D, copied into .PX 0x2C, X 0x2D/0x2F and Y 0x2C
    std::uint8_t structure = 1;  // .DB 0x2E, copied into X 0x2E and the .VAL
    std::uint32_t updateTime = 0;
};

struct BuiltIndex {
    std::string x, y;  // whole file contents
};

// Builds the X and Y files of `index` over the image's rows (written in table order into
// blocks of the image's block size). `slot` is the X's session slot (the Y gets slot + 1);
// `buildTime` goes to the X's 0x60.
BuiltIndex buildSecondaryIndex(const TableImage& image, const SecondaryIndex& index,
                               const Stamps& stamps, std::uint16_t slot, std::uint32_t buildTime,
                               const std::string& stem);

// Reads the declaration of an index from the header of its X file (maintained X files of a
// keyed table only). `extension` is the X file's extension ("X02", "XG0", any case).
SecondaryIndex indexFromXHeader(const DataHeader& x, const TableImage& image,
                                const std::string& extension, const std::string& what);

// Case-insensitive index keys are upper-cased by the one name rule.
using platform::upperCp1252;

}  // namespace vertek::paradox
