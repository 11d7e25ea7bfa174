// Opens and extracts arbitrary bytes as a container archive into a scratch folder. Damaged
// and hostile input must end in an exception carrying a message, never a crash, an overrun, a
// hang, a huge allocation or a file written outside the scratch folder.
//
// Seed corpus: a few archives made with `vertek archive pack DIR FILE` and the plain archives
// the archive tests build; libFuzzer mutates them.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "archive/Archiver.h"

namespace fs = std::filesystem;
using namespace vertek::archive;

namespace {

// The scratch folder, removed when the fuzzer exits.
struct Scratch {
    fs::path dir =
        fs::temp_directory_path() / ("vertek-fuzz-archive-" + std::to_string(::getpid()));
    Scratch() { fs::create_directories(dir); }
    ~Scratch() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const fs::path& scratch() {
    static const Scratch s;
    return s.dir;
}

void run(const fs::path& file, const fs::path& out, bool container) {
    TArchiver a;
    if (container) setContainerSettings(a);
    a.RestoreAction = TRestoreAction::raOverwrite;
    a.ErrorAction = TErrorAction::eaContinue;  // every entry is tried
    a.OnError = [](TArchiverRoot&, const std::exception& e, const TFileEntry&, TErrorAction&) {
        if (std::string(e.what()).empty()) __builtin_trap();  // every error carries a message
    };
    a.SetFileName(file.string());
    a.ExtractPath = out.string();
    try {
        a.Open();
        (void)a.IsEmpty();
        a.ExtractAll();
        a.Close();
    } catch (const vertek::Error& e) {
        if (std::string(e.what()).empty()) __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const fs::path file = scratch() / "input.tld";
    const fs::path out = scratch() / "target" / "out";
    {
        std::ofstream f(file, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    // The first byte chooses the settings: the container's, or the defaults (asking, with
    // the unattended prompt answering "skip").
    run(file, out, size == 0 || (data[0] & 1) == 0);
    // Nothing may appear beside the target folder.
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(scratch(), ec)) {
        const auto name = e.path().filename();
        if (name != "input.tld" && name != "target") __builtin_trap();
    }
    for (const auto& e : fs::directory_iterator(scratch() / "target", ec))
        if (e.path().filename() != "out") __builtin_trap();
    fs::remove_all(scratch() / "target", ec);
    return 0;
}
