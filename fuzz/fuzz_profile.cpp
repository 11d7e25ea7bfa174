// libFuzzer target for the profile-file parser and the description-file reader. Besides "no
// crash", it checks that saving is stable and that a written value reads back as written.

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "container/DBDef.h"
#include "platform/DbVersion.h"
#include "platform/ProfileFile.h"

namespace {

namespace fs = std::filesystem;
using vertek::platform::ProfileFile;

// A directory of this process under the temporary folder, removed at exit.
struct ScratchDir {
    fs::path path = fs::temp_directory_path() / ("vertek-fuzz-profile-" + std::to_string(getpid()));
    ScratchDir() { fs::create_directories(path); }
    ~ScratchDir() {
        std::error_code ec;
        fs::remove_all(path, ec);
    }
};

const fs::path& scratchDir() {
    static const ScratchDir dir;
    return dir.path;
}

void check(bool condition) {
    if (!condition) std::abort();
}

// The value as reading gives it back after writeBytes.
std::string expectedReadBack(std::string_view value) {
    std::string out(value);
    for (char& c : out) {
        if (c == '\r' || c == '\n' || c == '\0') c = ' ';
    }
    return out.substr(0, ProfileFile::kMaxValueLength);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    auto profile = ProfileFile::fromBytes("fuzz.ini", bytes);
    for (const char* section : {"User", "Sec", "Def", ""}) {
        for (const char* key : {"Nombre", "Password", "Ver", "Acceso"}) {
            (void)profile.readString(section, key, "");
            (void)profile.readInteger(section, key, 0);
            (void)profile.readBool(section, key, false);
        }
    }
    const std::string ver = profile.readBytes("Def", "Ver", "");
    (void)vertek::platform::versionFromText(ver, '.');
    (void)vertek::platform::versionFromText(ver, ',');
    (void)vertek::platform::versionFromText(bytes, ',');

    // Saving and loading again changes nothing more.
    const std::string saved = profile.toBytes();
    check(ProfileFile::fromBytes("fuzz.ini", saved).toBytes() == saved);

    // A value made of the input reads back as written, and other keys keep their values.
    const std::string before = profile.readBytes("Def", "Precio", "<none>");
    const std::string_view value = bytes.substr(0, bytes.size() / 2);
    profile.writeBytes("Sec", "Password", value);
    check(profile.readBytes("sec", "PASSWORD", "<none>") == expectedReadBack(value));
    check(profile.readBytes("Def", "Precio", "<none>") == before);

    // The description-file reader over the same bytes.
    const fs::path file = scratchDir() / "DB.def";
    {
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    vertek::container::ContainerState state;
    const auto def =
        vertek::container::ReadDefFile(scratchDir(), state, vertek::platform::Locale{});
    check(def.Nombre.size() <= vertek::container::TDBDef::kMaxText);
    check(def.Comentario.size() <= vertek::container::TDBDef::kMaxText);
    return 0;
}
