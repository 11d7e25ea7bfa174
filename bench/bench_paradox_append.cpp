// Appends 300,000 rows to a Val.DB-shaped keyed table (Ins, Nut, Valor; primary key Ins;Nut;
// secondary index Nut) with keys arriving mostly in order, then writes its files. Prints the
// rate (rows per second, appends and writing together) and the peak resident memory.
// Targets: at least 500,000 rows/s and under 100 MB.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>

#include "paradox/Paradox.h"

namespace fs = std::filesystem;
using namespace vertek::paradox;

int main() {
    const fs::path dir = fs::temp_directory_path() / ("vertek-bench-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    constexpr int kRows = 300'000;
    constexpr int kNutrients = 60;
    double seconds = 0;
    int status = 0;
    try {
        Database db(dir);
        Table t(db, "Val.DB");
        t.fieldDefs = {
            {"Ins", FieldType::Long}, {"Nut", FieldType::Long}, {"Valor", FieldType::Number}};
        t.indexDefs = {{"", {"Ins", "Nut"}, ixPrimary | ixUnique}, {"Nut", {"Nut"}, 0}};
        t.createTable();

        // Ingredients arrive in order; the nutrients of one ingredient arrive in a shuffled
        // order, so about every other row lands before rows already stored.
        std::mt19937 rng(42);
        std::vector<int> nutOrder(kNutrients);
        for (int i = 0; i < kNutrients; ++i) nutOrder[static_cast<std::size_t>(i)] = i + 1;
        std::vector<Value> row(3);
        const auto start = std::chrono::steady_clock::now();
        t.open();
        for (int i = 0; i < kRows; ++i) {
            const int within = i % kNutrients;
            if (within == 0) std::shuffle(nutOrder.begin(), nutOrder.end(), rng);
            row[0] = static_cast<std::int64_t>(i / kNutrients + 1);
            row[1] = static_cast<std::int64_t>(nutOrder[static_cast<std::size_t>(within)]);
            row[2] = i * 0.25;
            t.appendRecord(row);
        }
        t.close();
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_paradox_append: %s\n", e.what());
        status = 1;
    }
    std::uintmax_t bytes = 0;
    for (const auto& e : fs::directory_iterator(dir)) bytes += e.file_size();
    fs::remove_all(dir);
    if (status) return status;

    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double rate = kRows / seconds;
    const double peakMb = usage.ru_maxrss / 1024.0;
    std::printf("rows: %d  time: %.3f s  rate: %.0f rows/s  files: %.1f MB  peak RSS: %.1f MB\n",
                kRows, seconds, rate, bytes / 1048576.0, peakMb);
    std::printf("target rate >= 500000 rows/s: %s; target peak RSS < 100 MB: %s\n",
                rate >= 500000 ? "met" : "NOT met", peakMb < 100 ? "met" : "NOT met");
    return 0;
}
