// Packs 50 MB of table-like data into a solid container archive and extracts it again, then
// runs zlib's compress2/uncompress directly on the same 1000000-byte blocks. Prints pack and
// extract MB/s, their ratios to raw zlib, and the peak resident memory of the archive work
// (measured before the raw zlib phase).
// Goals: pack >= 0.85 of raw compress2, extract >= 0.5 of raw uncompress, peak memory within
// 2 x BlockSize + 16 MB whatever the data size (the archive streams one block at a time).
//
// Usage: bench_archive [MB]   (default 50)

#include <sys/resource.h>
#include <unistd.h>
#include <zlib.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archive/Archiver.h"

namespace fs = std::filesystem;
using namespace vertek::archive;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t kBlock = 1000000;

double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

long peakKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

// Paradox-like records: 128-byte rows of keys, doubles and zero-padded names, written one
// block at a time so the generator holds no more than a block.
void writeTable(const fs::path& path, std::size_t bytes, unsigned seed) {
    static const char* names[] = {"Maiz molido",      "Harina de soja 44", "Alfalfa heno",
                                  "Ensilado de maiz", "Cebada grano",      "Urea",
                                  "Sal comun",        "Fosfato dicalcico", "Melaza de cana",
                                  "Pulpa de citrus"};
    std::ofstream out(path, std::ios::binary);
    std::vector<char> block;
    unsigned x = seed;
    std::int32_t key = 1;
    while (bytes > 0) {
        block.clear();
        while (block.size() < kBlock && block.size() < bytes) {
            char row[128] = {};
            x = x * 1103515245u + 12345u;
            std::memcpy(row, &key, 4);
            ++key;
            const std::int32_t nut = static_cast<std::int32_t>(x >> 26);
            std::memcpy(row + 4, &nut, 4);
            const double value = static_cast<double>((x >> 8) % 100000) / 1000.0;
            std::memcpy(row + 8, &value, 8);
            std::snprintf(row + 16, 40, "%s", names[(x >> 12) % 10]);
            const double ms = 0.85 + static_cast<double>((x >> 4) % 15) / 100.0;
            std::memcpy(row + 56, &ms, 8);
            block.insert(block.end(), row, row + 128);
        }
        const std::size_t n = std::min(block.size(), bytes);
        out.write(block.data(), static_cast<std::streamsize>(n));
        bytes -= n;
    }
}

}  // namespace

int main(int argc, char** argv) {
    const std::size_t totalMb = argc > 1 ? std::stoul(argv[1]) : 50;
    const std::size_t total = totalMb * 1000000;
    const fs::path dir =
        fs::temp_directory_path() / ("vertek-bench-archive-" + std::to_string(::getpid()));
    const fs::path src = dir / "src", out = dir / "out", file = dir / "bench.tld";
    fs::create_directories(src);
    int status = 0;
    try {
        // 21 tables of uneven sizes, as a working database has.
        std::vector<fs::path> tables;
        std::size_t left = total;
        for (int i = 0; i < 21 && left > 0; ++i) {
            const std::size_t size =
                i == 20 ? left : std::min(left, total / 40 + (total / 400) * i);
            tables.push_back(src / ("T" + std::to_string(i) + ".DB"));
            writeTable(tables.back(), size, static_cast<unsigned>(i + 1));
            left -= size;
        }
        const long baseKb = peakKb();

        const auto p0 = Clock::now();
        {
            TArchiver a;
            setContainerSettings(a);
            a.SetFileName(file.string());
            a.Open();
            if (!a.AddDirectory(src.string())) throw std::runtime_error("AddDirectory failed");
            a.Close();
        }
        const auto p1 = Clock::now();
        {
            TArchiver a;
            setContainerSettings(a);
            a.SetFileName(file.string());
            a.ExtractPath = out.string();
            a.Open();
            a.ExtractAll();
            a.Close();
        }
        const auto p2 = Clock::now();
        const long archiveKb = peakKb();

        // Raw zlib on the same blocks, read one at a time (reading is not timed).
        double compressSeconds = 0, uncompressSeconds = 0;
        std::size_t compressedBytes = 0;
        std::vector<unsigned char> in(kBlock), z(kBlock + kBlock / 100), back(kBlock);
        for (const auto& t : tables) {
            std::ifstream f(t, std::ios::binary);
            while (f) {
                f.read(reinterpret_cast<char*>(in.data()), static_cast<std::streamsize>(kBlock));
                const auto n = static_cast<uLong>(f.gcount());
                if (n == 0) break;
                uLongf zn = static_cast<uLongf>(z.size());
                const auto c0 = Clock::now();
                if (compress2(z.data(), &zn, in.data(), n, Z_DEFAULT_COMPRESSION) != Z_OK)
                    throw std::runtime_error("compress2 failed");
                const auto c1 = Clock::now();
                uLongf bn = static_cast<uLongf>(back.size());
                if (uncompress(back.data(), &bn, z.data(), zn) != Z_OK || bn != n)
                    throw std::runtime_error("uncompress failed");
                const auto c2 = Clock::now();
                compressSeconds += seconds(c0, c1);
                uncompressSeconds += seconds(c1, c2);
                compressedBytes += zn;
            }
        }
        // Check the extraction while we are here.
        for (const auto& t : tables)
            if (fs::file_size(t) != fs::file_size(out / t.filename()))
                throw std::runtime_error("extracted size differs: " + t.filename().string());

        const double mb = static_cast<double>(total) / 1e6;
        const double pack = mb / seconds(p0, p1), extract = mb / seconds(p1, p2);
        const double rawC = mb / compressSeconds, rawU = mb / uncompressSeconds;
        std::printf("data            %.0f MB in %zu tables, archive %.1f MB (raw zlib %.1f MB)\n",
                    mb, tables.size(), static_cast<double>(fs::file_size(file)) / 1e6,
                    static_cast<double>(compressedBytes) / 1e6);
        std::printf(
            "pack            %8.1f MB/s   raw compress2  %8.1f MB/s   ratio %.2f (goal >= 0.85)\n",
            pack, rawC, pack / rawC);
        std::printf(
            "extract         %8.1f MB/s   raw uncompress %8.1f MB/s   ratio %.2f (goal >= 0.50)\n",
            extract, rawU, extract / rawU);
        const double limitMb = (2.0 * kBlock + 16e6) / 1e6;
        std::printf("peak memory     %.1f MB (before archive work %.1f MB; limit %.1f MB)\n",
                    static_cast<double>(archiveKb) / 1024.0, static_cast<double>(baseKb) / 1024.0,
                    limitMb);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_archive: %s\n", e.what());
        status = 1;
    }
    std::error_code ec;
    fs::remove_all(dir, ec);
    return status;
}
