#pragma once
// A named block of memory shared between processes: one process creates it under a name,
// others open it by that name, and each maps a writable view of it.
//
// On Windows the block is a mapping backed by the paging file and lives while any process
// holds it. On POSIX systems it is a shared memory object ("/" + name) that outlives its
// processes until its name is removed: the process that created it removes the name when done
// (SharedBlock does so for the blocks it creates).

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vertek::platform {

// A mapped block: the system's handle of the block (0: none) and the address and size of the
// view (null and 0: not mapped).
struct TMemoria {
    std::uintptr_t handle = 0;
    void* view = nullptr;
    std::uint32_t size = 0;
};

// Names are cut to this many characters.
inline constexpr std::size_t kLargoNombreMemoria = 20;

// With `crear`, creates a read/write block of `tamano` bytes under `nombre` (or opens the
// block already known by that name); otherwise opens an existing block of that name. Then maps
// a writable view of `tamano` bytes from its start. Failures are silent: what could not be had
// stays empty (handle 0, or view null with a handle). CerrarMemoria lets go of either outcome.
TMemoria MapearMemoria(bool crear, std::string_view nombre, std::uint32_t tamano);

// Unmaps the view and closes the handle, leaving `memoria` empty. Safe on an empty one.
void CerrarMemoria(TMemoria& memoria);

// Removes the name of a block so that no one else can open it (POSIX; on Windows a block's name
// goes with its last handle and this does nothing). Those who hold it keep their views.
void BorrarNombreMemoria(std::string_view nombre);

// The name a block is known by: the first kLargoNombreMemoria characters of `nombre` (UTF-8).
std::string NombreMemoria(std::string_view nombre);

// Owns a mapped block: unmaps and closes it when it goes, and removes the name of a block it
// got through create (even one that already existed under that name).
class SharedBlock {
public:
    SharedBlock() = default;
    static SharedBlock create(std::string_view nombre, std::uint32_t tamano);
    static SharedBlock open(std::string_view nombre, std::uint32_t tamano);

    ~SharedBlock() { reset(); }
    SharedBlock(SharedBlock&& other) noexcept;
    SharedBlock& operator=(SharedBlock&& other) noexcept;
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    // Whether the block is mapped.
    explicit operator bool() const { return memoria_.view != nullptr; }
    std::span<std::byte> bytes() const {
        return {static_cast<std::byte*>(memoria_.view), memoria_.view ? memoria_.size : 0u};
    }
    const TMemoria& memoria() const { return memoria_; }

    // Lets the block go now (as the destructor does).
    void reset();

private:
    TMemoria memoria_;
    std::string createdName_;  // the name to remove when the block goes; empty if opened
};

}  // namespace vertek::platform
