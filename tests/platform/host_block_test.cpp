/*
 * Tests a shared block of kTamanoBloque bytes, written by EscribirResultado and
 * EscribirVentanaAnfitrion and read by LeerBloque. The tests fix this layout: a length byte at 0
 * with up to 100 text bytes from 1, a length byte at 101 with text from 102, a 32-bit window value
 * at 204 stored lowest byte first, and a flag at 208. Bytes 202-203 and 209-211 are left
 * untouched. Names are converted from UTF-8 to Windows-1252 and cut to 100 bytes, and a block that
 * is too small is refused with Error.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstddef>
#include <string>

#include "platform/Error.h"
#include "platform/HostBlock.h"

namespace vertek::platform {
namespace {

using Block = std::array<std::byte, kTamanoBloque>;

// Every byte is set to one value, so any byte a writer touches stands out.
Block filled(std::uint8_t value) {
    Block block;
    block.fill(std::byte{value});
    return block;
}

std::uint8_t at(const Block& block, std::size_t offset) {
    return std::to_integer<std::uint8_t>(block[offset]);
}

// A 32-bit handle as Windows widens it.
WindowHandle widened(std::uint32_t value) {
    // Casting through int32_t sign-extends, so 0x80001234 becomes 0xFFFFFFFF80001234 when the
    // handle is 64 bits wide.
    return static_cast<WindowHandle>(static_cast<std::intptr_t>(static_cast<std::int32_t>(value)));
}

TEST(HostBlock, FieldsLieAtTheirOffsetsAndTheGapsAreLeftAlone) {
    Block block = filled(0xAA);
    EscribirResultado(block, "abc", "d\u00E9", true);
    EscribirVentanaAnfitrion(block, 0x12345678);

    EXPECT_EQ(at(block, 0), 3);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&block[1]), 3), "abc");
    // The unused rest of each text field is zeroed rather than left at 0xAA.
    for (std::size_t i = 4; i < 101; ++i) ASSERT_EQ(at(block, i), 0) << "offset " << i;
    EXPECT_EQ(at(block, 101), 2);
    EXPECT_EQ(at(block, 102), 'd');
    EXPECT_EQ(at(block, 103), 0xE9);
    for (std::size_t i = 104; i < 202; ++i) ASSERT_EQ(at(block, i), 0) << "offset " << i;
    EXPECT_EQ(at(block, 202), 0xAA);
    EXPECT_EQ(at(block, 203), 0xAA);
    EXPECT_EQ(at(block, 204), 0x78);
    EXPECT_EQ(at(block, 205), 0x56);
    EXPECT_EQ(at(block, 206), 0x34);
    EXPECT_EQ(at(block, 207), 0x12);
    EXPECT_EQ(at(block, 208), 1);
    for (std::size_t i = 209; i < 212; ++i) EXPECT_EQ(at(block, i), 0xAA) << "offset " << i;

    // Empty names and false clear both lengths, the first text bytes and the flag, while the
    // window value at 204 stays as it was.
    EscribirResultado(block, "", "", false);
    EXPECT_EQ(at(block, 0), 0);
    EXPECT_EQ(at(block, 1), 0);
    EXPECT_EQ(at(block, 101), 0);
    EXPECT_EQ(at(block, 208), 0);
    EXPECT_EQ(at(block, 204), 0x78);  // the host's window stays
}

TEST(HostBlock, NamesBecomeWindows1252CutTo100Bytes) {
    struct Case {
        std::string utf8;
        std::string bytes;
    };
    const Case cases[] = {
        {std::string(150, 'x'), std::string(100, 'x')},
        {"C:\\Datos\\A\u00F1o raci\u00F3n.TLK", "C:\\Datos\\A\xF1o raci\xF3n.TLK"},
        {"\u4E2D\u20AC\U0001F600", "?\x80?"},  // only the euro sign has a Windows-1252 form
    };
    for (const auto& c : cases) EXPECT_EQ(TextoBloque(c.utf8), c.bytes);
    // The cut counts bytes after conversion: 150 two-byte letters give 100 one-byte ones.
    std::string enes;
    for (int i = 0; i < 150; ++i) enes += "\u00F1";
    EXPECT_EQ(TextoBloque(enes), std::string(100, '\xF1'));

    Block block = filled(0);
    EscribirResultado(block, std::string(150, 'x'), enes, false);
    EXPECT_EQ(at(block, 0), 100);
    EXPECT_EQ(at(block, 101), 100);
    const TBloqueCompartido read = LeerBloque(block);
    EXPECT_EQ(read.ArchivoOrigen, std::string(100, 'x'));
    EXPECT_EQ(read.ArchivoDestino, std::string(100, '\xF1'));
}

TEST(HostBlock, ReadsBackWhatWasWritten) {
    Block block = filled(0);
    EscribirResultado(block, "C:\\origen.rak", "C:\\Ra\u00E7\u00E3o.TLK", true);
    EscribirVentanaAnfitrion(block, 0x00010203);
    const TBloqueCompartido read = LeerBloque(block);
    EXPECT_EQ(read.ArchivoOrigen, "C:\\origen.rak");
    EXPECT_EQ(read.ArchivoDestino, "C:\\Ra\xE7\xE3o.TLK");
    EXPECT_EQ(read.VentanaAnfitrion, 0x00010203u);
    EXPECT_TRUE(read.DirPendiente);

    // A length byte past the field's 100 characters reads as 100.
    block[0] = std::byte{200};
    // LeerBloque caps the length at 100, so a stored 200 cannot read past the 100-byte field.
    EXPECT_EQ(LeerBloque(block).ArchivoOrigen.size(), 100u);
}

TEST(HostBlock, WindowHandlesKeepTheir32BitsAndWidenWithTheSign) {
    for (const WindowHandle window :
         {WindowHandle{0}, WindowHandle{0x7FFFFFFF}, widened(0x80001234), widened(0xFFFFFFFE)}) {
        Block block = filled(0);
        EscribirVentanaAnfitrion(block, window);
        EXPECT_EQ(LeerBloque(block).VentanaAnfitrion, window) << window;
    }
    // Stored with its high bit set, as a 32-bit program stores it.
    Block block = filled(0);
    // The bytes 34 12 00 80, lowest first, give 0x80001234, and reading sign-extends it the same
    // way widened does.
    block[204] = std::byte{0x34};
    block[205] = std::byte{0x12};
    block[206] = std::byte{0x00};
    block[207] = std::byte{0x80};
    EXPECT_EQ(LeerBloque(block).VentanaAnfitrion, widened(0x80001234));
    if constexpr (sizeof(WindowHandle) == 8) {
        EXPECT_EQ(LeerBloque(block).VentanaAnfitrion, WindowHandle(0xFFFFFFFF80001234ull));
    }
}

TEST(HostBlock, ABlockTooSmallIsRefused) {
    // One byte short of kTamanoBloque, so all three calls must throw Error.
    std::array<std::byte, kTamanoBloque - 1> small{};
    EXPECT_THROW(EscribirResultado(small, "a", "b", false), Error);
    EXPECT_THROW(EscribirVentanaAnfitrion(small, 1), Error);
    EXPECT_THROW(LeerBloque(small), Error);
}

}  // namespace
}  // namespace vertek::platform
