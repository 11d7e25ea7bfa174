// Shared memory blocks on POSIX systems: shared memory objects named "/" + name.
#ifndef _WIN32

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/SharedMemory.h"

namespace vertek::platform {

namespace {

std::string objectName(std::string_view nombre) { return "/" + NombreMemoria(nombre); }

// The handle holds the descriptor plus one, so that 0 keeps meaning "none".
std::uintptr_t handleOf(int fd) { return static_cast<std::uintptr_t>(fd) + 1; }
int fdOf(std::uintptr_t handle) { return static_cast<int>(handle - 1); }

}  // namespace

TMemoria MapearMemoria(bool crear, std::string_view nombre, std::uint32_t tamano) {
    TMemoria memoria;
    const std::string name = objectName(nombre);
    const int fd = ::shm_open(name.c_str(), crear ? O_RDWR | O_CREAT : O_RDWR, 0600);
    if (fd < 0) return memoria;
    memoria.handle = handleOf(fd);

    // A new object is empty: it gets its size. One of the name that is too small is grown on
    // create and refused on open (touching a view past its end would fault).
    struct stat st {};
    if (::fstat(fd, &st) != 0) return memoria;
    if (static_cast<std::uint64_t>(st.st_size) < tamano) {
        if (!crear || ::ftruncate(fd, static_cast<off_t>(tamano)) != 0) return memoria;
    }
    if (tamano == 0) return memoria;
    void* view = ::mmap(nullptr, tamano, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (view == MAP_FAILED) return memoria;
    memoria.view = view;
    memoria.size = tamano;
    return memoria;
}

void CerrarMemoria(TMemoria& memoria) {
    if (memoria.view != nullptr) ::munmap(memoria.view, memoria.size);
    if (memoria.handle != 0) ::close(fdOf(memoria.handle));
    memoria = TMemoria{};
}

void BorrarNombreMemoria(std::string_view nombre) { ::shm_unlink(objectName(nombre).c_str()); }

}  // namespace vertek::platform

#endif  // _WIN32
