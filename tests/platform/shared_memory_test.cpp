/*
 * Checks the named shared-memory helpers. SharedBlock::create and SharedBlock::open wrap a block;
 * MapearMemoria and CerrarMemoria work on a plain TMemoria. NombreMemoria cuts names to 20
 * characters. The host-block functions write and read a TBloqueCompartido through a byte span.
 * Block names are seen machine-wide, so each test builds its names from the process id. A name
 * stays open while the block that created it, or the block it was moved into, lives; resetting a
 * block that only opened the name leaves it in place.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/HostBlock.h"
#include "platform/SharedMemory.h"

#ifdef _WIN32
#include <process.h>
// Maps the POSIX name to the Windows function so that uniqueName builds on both.
#define getpid _getpid
#else
#include <unistd.h>
#endif

namespace vertek::platform {
namespace {

// Block names are seen by every process of the machine: each test run uses its own.
std::string uniqueName(const std::string& tag) { return "VkT" + std::to_string(getpid()) + tag; }

TEST(SharedMemory, TwoMappingsOfOneNameShareTheBytes) {
    const std::string name = uniqueName("a");
    SharedBlock created = SharedBlock::create(name, kTamanoBloque);
    ASSERT_TRUE(created);
    EXPECT_NE(created.memoria().handle, 0u);
    EXPECT_EQ(created.memoria().size, kTamanoBloque);
    for (std::byte b : created.bytes()) ASSERT_EQ(b, std::byte{0});  // a new block is zeroed

    // false asks MapearMemoria to open an existing name rather than create one; the result is a
    // second view, at another address, over the same bytes.
    TMemoria opened = MapearMemoria(false, name, kTamanoBloque);
    ASSERT_NE(opened.view, nullptr);
    EXPECT_NE(opened.view, created.memoria().view);
    const std::span<std::byte> other(static_cast<std::byte*>(opened.view), opened.size);

    EscribirVentanaAnfitrion(created.bytes(), 0x4321);
    EscribirResultado(other, "C:\\datos.rak", "C:\\Ra\u00E7\u00E3o.TLK", true);
    const TBloqueCompartido seen = LeerBloque(created.bytes());
    EXPECT_EQ(seen.ArchivoOrigen, "C:\\datos.rak");
    // The destination was given in UTF-8 and reads back in its single-byte form, one byte for each
    // accented letter.
    EXPECT_EQ(seen.ArchivoDestino, "C:\\Ra\xE7\xE3o.TLK");
    EXPECT_EQ(seen.VentanaAnfitrion, 0x4321u);
    EXPECT_TRUE(seen.DirPendiente);
    EXPECT_EQ(LeerBloque(other).VentanaAnfitrion, 0x4321u);

    CerrarMemoria(opened);
    // Closing clears the handle and the view, which is what makes the second call below a no-op.
    EXPECT_EQ(opened.handle, 0u);
    EXPECT_EQ(opened.view, nullptr);
    CerrarMemoria(opened);  // closing an empty one does nothing
}

TEST(SharedMemory, OpeningAMissingNameGivesNothing) {
    TMemoria missing = MapearMemoria(false, uniqueName("missing"), kTamanoBloque);
    EXPECT_EQ(missing.handle, 0u);
    EXPECT_EQ(missing.view, nullptr);
    // A failed open leaves handle, view and size all zero, and CerrarMemoria accepts such a value.
    EXPECT_EQ(missing.size, 0u);
    CerrarMemoria(missing);
    EXPECT_FALSE(SharedBlock::open(uniqueName("missing"), kTamanoBloque));
}

TEST(SharedMemory, NamesAreCutTo20Characters) {
    // The name is longer than 20 characters. Opening by its first 20 characters must reach the
    // same block, as byte 15 shows.
    const std::string name = uniqueName("-") + std::string(20, 'n');
    ASSERT_GT(name.size(), 20u);
    SharedBlock created = SharedBlock::create(name, 16);
    ASSERT_TRUE(created);
    SharedBlock opened = SharedBlock::open(name.substr(0, 20), 16);
    ASSERT_TRUE(opened);
    created.bytes()[15] = std::byte{7};
    EXPECT_EQ(opened.bytes()[15], std::byte{7});

    // The cut counts characters, not bytes: the two-byte UTF-8 letter plus 19 a's makes 20
    // characters.
    EXPECT_EQ(NombreMemoria("\u00F1" + std::string(25, 'a')), "\u00F1" + std::string(19, 'a'));
}

TEST(SharedMemory, TheNameGoesWithItsCreatorOnly) {
    const std::string name = uniqueName("b");
    {
        SharedBlock created = SharedBlock::create(name, 16);
        ASSERT_TRUE(created);
        SharedBlock opened = SharedBlock::open(name, 16);
        ASSERT_TRUE(opened);
        opened.reset();  // one that only opened the block leaves its name
        EXPECT_TRUE(SharedBlock::open(name, 16));

        SharedBlock moved = std::move(created);  // the duty moves with the block
        EXPECT_FALSE(created);
        created.reset();
        EXPECT_TRUE(SharedBlock::open(name, 16));
    }
    // Once moved goes out of scope, the name no longer opens.
    EXPECT_FALSE(SharedBlock::open(name, 16));
}

}  // namespace
}  // namespace vertek::platform
