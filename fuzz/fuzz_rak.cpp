// libFuzzer target for the RAK reader: every input is written to a scratch file and read with
// TRakImport. A malformed file must end in a vertek::Error (the reader's message); anything else
// (a crash, a sanitizer report, another exception, a hang) is a finding.
//
// Seeds: fuzz/corpus/rak/ (a full file and the smallest readable one).

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "readers/RakImport.h"

namespace {

const std::filesystem::path& scratchFile() {
    static const std::filesystem::path path = [] {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "vertek-fuzz-rak-XXXXXX").string();
        const int fd = mkstemp(pattern.data());
        if (fd < 0) std::abort();
        close(fd);
        return std::filesystem::path(pattern);
    }();
    return path;
}

struct RemoveScratch {
    ~RemoveScratch() {
        std::error_code ec;
        std::filesystem::remove(scratchFile(), ec);
    }
} removeScratch;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto& path = scratchFile();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) std::abort();
    if (size > 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);

    vertek::readers::TRakImport reader(path);
    if (reader.Error) return 0;
    try {
        reader.Leer();
    } catch (const vertek::Error&) {
        // A malformed file: the expected outcome for most inputs.
    }
    return 0;
}
