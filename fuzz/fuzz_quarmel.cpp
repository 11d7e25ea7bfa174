// libFuzzer target for the Quarmel directory reader.
//
// The input is split into the files of one directory: a flags byte (bit 0: no FEED.DAT), then
// for each of NUTRIENT.DAT, FEED.DAT, NLIST1, nlist0, ILIST1, ilistB a 16-bit little-endian
// length and that many bytes (fewer when the input ends). The files are written into a scratch
// folder and read with TQuarmel; reader errors are expected, anything else is a finding.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ByteCoding.h"
#include "platform/Error.h"
#include "readers/Quarmel.h"

namespace {

namespace fs = std::filesystem;

// One scratch folder per process, removed at exit.
struct ScratchDir {
    fs::path path;
    ScratchDir() {
        path = fs::temp_directory_path() / ("fuzz_quarmel-" + std::to_string(getpid()));
        fs::create_directories(path);
    }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& Scratch() {
    static const ScratchDir dir;
    return dir.path;
}

void Write(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
}

// Touches every part of the model so that a damaged item would show.
std::size_t Walk(const vertek::readers::TQuarmel& q) {
    std::size_t n = 0;
    if (q.Nutrientes) {
        for (const auto& nut : *q.Nutrientes) n += nut.Nombre.size() + nut.Unidad.size();
    }
    if (q.Insumos) {
        for (const auto& ins : *q.Insumos) {
            n += ins.Nombre.size();
            for (const auto& v : *ins.Valores) n += v.Valor > 0 ? 1 : 0;
        }
    }
    if (q.Categorias) {
        for (const auto& cat : *q.Categorias) {
            for (const auto* listas : {cat.ListasN.get(), cat.ListasI.get()}) {
                for (const auto& l : *listas) {
                    for (const auto& r : *l.Restricciones) n += r.Minimo >= r.Maximo ? 1 : 0;
                }
            }
            n += static_cast<std::size_t>(cat.RefsI->Count() + cat.RefsN->Count());
        }
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const char* const kFiles[] = {"NUTRIENT.DAT", "FEED.DAT", "NLIST1",
                                         "nlist0",       "ILIST1",   "ilistB"};
    const fs::path& dir = Scratch();
    for (const char* name : kFiles) fs::remove(dir / name);
    if (size == 0) return 0;

    const bool noFeed = data[0] & 1;
    std::size_t pos = 1;
    for (const char* name : kFiles) {
        std::size_t length = 0;
        if (pos + 2 <= size) {
            length = vertek::platform::coding::getU16(data + pos);
            pos += 2;
        } else {
            pos = size;
        }
        if (length > size - pos) length = size - pos;
        if (!(noFeed && std::string(name) == "FEED.DAT")) Write(dir / name, data + pos, length);
        pos += length;
    }

    vertek::readers::TQuarmel q(dir);
    try {
        q.Leer();
        volatile std::size_t sink = Walk(q);
        (void)sink;
    } catch (const vertek::Error&) {
        // A clear error is a valid outcome for damaged input.
    }
    return 0;
}
