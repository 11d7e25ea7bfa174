// libFuzzer target: opens a damaged table (its .DB, .PX, .X02 and .VAL cut from the input)
// and reads every field of every row; for about half of the inputs it then rewrites what it
// could read (a column addition and a new index). Damaged files must end in EngineError, never
// in a crash, a hang or a huge allocation.
//
// Input layout: three little-endian u32 lengths (DB, PX, X02), then the DB, PX and X02
// bytes (each cut to what is there), then the VAL bytes (the rest).

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "paradox/Paradox.h"
#include "platform/ByteCoding.h"

namespace fs = std::filesystem;

namespace {

const fs::path& scratchDir() {
    static const fs::path dir = [] {
        fs::path d =
            fs::temp_directory_path() / ("vertek-fuzz-paradox-" + std::to_string(::getpid()));
        fs::create_directories(d);
        std::atexit([] {
            std::error_code ec;
            fs::remove_all(scratchDir(), ec);
        });
        return d;
    }();
    return dir;
}

void writeFile(const fs::path& path, const std::uint8_t* data, std::size_t size) {
    std::error_code ec;
    fs::remove(path, ec);
    if (FILE* f = std::fopen(path.c_str(), "wb")) {
        if (size) std::fwrite(data, 1, size, f);
        std::fclose(f);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 12) return 0;
    std::size_t lengths[3];
    for (int i = 0; i < 3; ++i) lengths[i] = vertek::platform::coding::getU32(data + 4 * i);
    std::size_t pos = 12;
    const char* names[] = {"Fuzz.DB", "Fuzz.PX", "Fuzz.X02"};
    const fs::path& dir = scratchDir();
    for (int i = 0; i < 3; ++i) {
        const std::size_t n = std::min(lengths[i], size - pos);
        if (n || i == 0)
            writeFile(dir / names[i], data + pos, n);
        else {
            std::error_code ec;
            fs::remove(dir / names[i], ec);
        }
        pos += n;
    }
    std::error_code ec;
    fs::remove(dir / "Fuzz.VAL", ec);
    if (pos < size) writeFile(dir / "Fuzz.VAL", data + pos, size - pos);

    try {
        vertek::paradox::Database db(dir);
        vertek::paradox::Table t(db, "fuzz");
        t.open();
        std::size_t fields = t.fieldDefs.size();
        (void)t.recordCount();
        for (t.first(); !t.eof(); t.next()) {
            (void)t.recNo();
            for (std::size_t i = 0; i < fields; ++i) (void)t.field(i);
        }
    } catch (const vertek::paradox::EngineError&) {
        // A clear error is the expected outcome for damaged files.
        return 0;
    }
    if (data[0] & 1) {
        try {
            vertek::paradox::Database db(dir);
            db.addColumns("fuzz", {{"FuzzExtra", vertek::paradox::FieldType::Long, 0, false}});
            db.createIndex("fuzz",
                           {"FuzzIndex", {"FuzzExtra"}, vertek::paradox::ixCaseInsensitive});
        } catch (const vertek::paradox::EngineError&) {
        }
    }
    return 0;
}
