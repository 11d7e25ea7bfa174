// Shared memory blocks on Windows: named file mappings backed by the paging file.
#ifdef _WIN32

#include <windows.h>

#include "platform/SharedMemory.h"
#include "platform/Utf16.h"

namespace vertek::platform {

TMemoria MapearMemoria(bool crear, std::string_view nombre, std::uint32_t tamano) {
    TMemoria memoria;
    const std::wstring name = Utf8ToWide(NombreMemoria(nombre));
    // With INVALID_HANDLE_VALUE the mapping is backed by the paging file, sized 0 high and tamano
    // low; an existing mapping of that name is returned instead. Opening ignores tamano.
    const HANDLE handle = crear ? ::CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr,
                                                       PAGE_READWRITE, 0, tamano, name.c_str())
                                : ::OpenFileMappingW(FILE_MAP_ALL_ACCESS, FALSE, name.c_str());
    if (handle == nullptr) return memoria;
    memoria.handle = reinterpret_cast<std::uintptr_t>(handle);
    void* view = ::MapViewOfFile(handle, FILE_MAP_ALL_ACCESS, 0, 0, tamano);
    // A handle without a view is returned as is, so CerrarMemoria still closes it.
    if (view == nullptr) return memoria;
    memoria.view = view;
    memoria.size = tamano;
    return memoria;
}

void CerrarMemoria(TMemoria& memoria) {
    if (memoria.view != nullptr) ::UnmapViewOfFile(memoria.view);
    if (memoria.handle != 0) ::CloseHandle(reinterpret_cast<HANDLE>(memoria.handle));
    memoria = TMemoria{};
}

// A mapping's name goes with its last handle, so there is nothing to remove.
void BorrarNombreMemoria(std::string_view) {}

}  // namespace vertek::platform

#endif  // _WIN32
