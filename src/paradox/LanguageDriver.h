#pragma once
// Language drivers: the sort byte (header 0x29), code page (0x6A) and sort-order name that
// together fix how a table's text is encoded and collated.
//
// Tables we create use the code-order driver DBWINUS0 (sort byte 0x4C, code page 1252): its
// collation is the plain unsigned byte order of the NUL-padded field, which is the only one we
// reproduce exactly. Tables written under another driver are read with their own code page
// (their text is recoded to Windows-1252 in memory) and written back under ours.

#include <cstdint>
#include <string>
#include <string_view>

namespace vertek::paradox {

struct LanguageDriver {
    std::string name;  // sort-order name stored in .DB/.X headers, e.g. "DBWINUS0"
    std::uint8_t sortByte = 0;
    std::uint16_t codePage = 0;

    // The driver of every table this store writes.
    static LanguageDriver ours();

    bool isOurs() const;
    // Whether text of this code page reaches us unchanged (1252, or plain ASCII tables).
    bool textIsCp1252() const { return codePage == 1252 || codePage == 0; }
};

// Recodes one field's bytes from codePage to Windows-1252 in place (bytes without a
// Windows-1252 form become '?'). Code pages other than 437, 850 and 865 are left as they are.
void recodeToCp1252(unsigned char* bytes, std::size_t size, std::uint16_t codePage);

// Whether recodeToCp1252 knows the code page (1252 itself included).
bool knownCodePage(std::uint16_t codePage);

}  // namespace vertek::paradox
