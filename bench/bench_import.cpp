// The whole import of a RAK file into a new TLK container, as the command line runs it:
// create, open, read and write every row, save (packed, compressed, flushed to disk) and
// close. The source has 5,000 feeds x 60 nutrients (300,000 values) and one category with
// mixes, restriction lists and selections; then the same with 4 x the feeds.
//
// In the same run it measures zlib level 6 (compress2, one thread, 1000000-byte blocks) over
// the produced inner archive, that is the container's tables packed without compression, so
// the import's time reads as a multiple of what compressing its result alone costs.
// Goals: the import takes at most 2 x that zlib time, and 4 x the feeds at most 4.4 x the time.
//
// Usage: bench_import [FEEDS]   (default 5000; the second size is 4 x FEEDS)

#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "app/ImportDriver.h"
#include "archive/Archiver.h"
#include "archive/ArchiverPrompt.h"
#include "container/Container.h"
#include "db/ImportWriter.h"
#include "support/ContainerFiles.h"
#include "support/RakWriter.h"

namespace fs = std::filesystem;
using namespace vertek;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kNutrients = 60;
constexpr int kRuns = 3;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

test::RakContent makeSource(int feeds) { return test::LargeRak(feeds, kNutrients); }

// What the import shows; nobody answers questions.
class BenchView : public app::ImportView {
public:
    std::string error;

    void setCaption(const std::string&) override {}
    void showTargetFileName(const fs::path&) override {}
    void showProgress(bool) override {}
    void fileProgress(int) override {}
    void showMessage(app::TMessageBox kind, const std::string& text) override {
        if (kind == app::TMessageBox::Error) error = text;
    }
    app::TContinueChoice askContinue(const app::TContinueQuestion&) override {
        return app::TContinueChoice::No;
    }
};

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Measure {
    double import = 0;  // best end-to-end import, s
    double zlib = 0;    // best zlib level 6 over the inner archive, s
    std::size_t innerBytes = 0, containerBytes = 0;
};

Measure run(const fs::path& dir, int feeds) {
    Measure m;
    const fs::path source = dir / ("feeds" + std::to_string(feeds) + ".rak");
    test::WriteRak(makeSource(feeds)).Save(source);
    const fs::path target = dir / ("feeds" + std::to_string(feeds) + ".TLK");
    db::TdmRak dmRak;
    m.import = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        fs::remove(target);
        fs::remove(fs::path(target).replace_extension(".bkp"));
        BenchView view;
        app::TImportRequest request;
        request.pagina = app::TPagina::Rak;
        request.rakFileName = source;
        request.rakSelection = {source};
        request.targetFileName = target;
        app::TImportDriver driver(view, dmRak);
        const auto t0 = Clock::now();
        if (driver.Run(request).outcome != app::TOutcome::Done) {
            std::fprintf(stderr, "import failed: %s\n", view.error.c_str());
            std::exit(1);
        }
        m.import = std::min(m.import, seconds(t0, Clock::now()));
    }
    m.containerBytes = fs::file_size(target);

    // The inner archive: the same files packed without compression.
    const fs::path tables = dir / "tables";
    fs::remove_all(tables);
    test::extractContainer(target, tables);
    const fs::path inner = dir / "inner.arc";
    fs::remove(inner);
    {
        archive::TArchiver a;
        archive::setContainerSettings(a);
        a.Options -= archive::TOption::oCompress;
        a.Options -= archive::TOption::oCreateSolidArchives;
        a.SetFileName(inner.string());
        a.Open();
        a.AddDirectory(tables.string());
        a.Close();
    }
    const std::string bytes = slurp(inner);
    m.innerBytes = bytes.size();
    constexpr std::size_t kBlock = 1000000;
    std::vector<unsigned char> out(compressBound(kBlock));
    m.zlib = 1e9;
    for (int r = 0; r < kRuns; ++r) {
        const auto t0 = Clock::now();
        for (std::size_t at = 0; at < bytes.size(); at += kBlock) {
            const std::size_t n = std::min(kBlock, bytes.size() - at);
            uLongf outSize = static_cast<uLongf>(out.size());
            compress2(out.data(), &outSize, reinterpret_cast<const Bytef*>(bytes.data() + at),
                      static_cast<uLong>(n), 6);
        }
        m.zlib = std::min(m.zlib, seconds(t0, Clock::now()));
    }
    fs::remove_all(tables);
    fs::remove(inner);
    return m;
}

}  // namespace

int main(int argc, char** argv) {
    const int feeds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5000;
    if (feeds * 4 > 65535) {
        std::fprintf(stderr, "FEEDS must be at most 16383 (feed numbers are 16-bit)\n");
        return 2;
    }
    const fs::path dir =
        fs::temp_directory_path() / ("vertek-bench-import-" + std::to_string(::getpid()));
    fs::create_directories(dir / "work");
    ::setenv(container::kWorkRootVariable, (dir / "work").c_str(), 1);

    const Measure small = run(dir, feeds);
    const Measure large = run(dir, feeds * 4);
    fs::remove_all(dir);

    std::printf("import of %d feeds x %d nutrients: %.3f s (container %zu bytes)\n", feeds,
                kNutrients, small.import, small.containerBytes);
    std::printf("zlib level 6 over its inner archive (%zu bytes): %.3f s\n", small.innerBytes,
                small.zlib);
    std::printf("ratio import / zlib: %.2f (goal at most 2)\n", small.import / small.zlib);
    std::printf("import of %d feeds: %.3f s, %.2f x the time for %d (goal at most 4.4)\n",
                feeds * 4, large.import, large.import / small.import, feeds);
    std::printf("  (zlib over its inner archive: %.3f s, ratio %.2f)\n", large.zlib,
                large.import / large.zlib);
    return 0;
}
