// The source-file stream: reads of any size across its read-ahead buffer, seeks both ways, the
// end of the file, and the errors it raises.

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "readers/FileStream.h"
#include "support/Files.h"
#include "support/TempDir.h"

namespace vertek::readers {
namespace {

namespace fs = std::filesystem;

TEST(FileStream, ReadsAndSkipsMatchTheFileAtEveryPosition) {
    test::TempDir dir;
    std::string bytes(300 * 1024 + 17, '\0');
    std::mt19937 rng(7);
    for (char& c : bytes) c = static_cast<char>(rng());
    test::writeFile(dir / "src.rak", bytes);

    TFileStream in(dir / "src.rak");
    EXPECT_EQ(in.Size(), static_cast<std::int64_t>(bytes.size()));
    // Small reads, reads that cross the buffer, reads larger than it, seeks back and forward.
    const std::int64_t steps[][2] = {{1, 0},  {2, 10},     {4, -5},     {65530, 0},
                                     {20, 0}, {70000, -3}, {3, 100000}, {8, -60000},
                                     {1, 0},  {200000, 0}};
    std::int64_t pos = 0;
    for (const auto& [count, skip] : steps) {
        std::string got(static_cast<std::size_t>(count), '\0');
        const std::size_t n = in.Read(got.data(), got.size());
        const auto expected =
            std::min<std::int64_t>(count, static_cast<std::int64_t>(bytes.size()) - pos);
        ASSERT_EQ(static_cast<std::int64_t>(n), std::max<std::int64_t>(expected, 0)) << pos;
        EXPECT_EQ(got.substr(0, n), bytes.substr(static_cast<std::size_t>(pos), n)) << pos;
        pos += static_cast<std::int64_t>(n);
        EXPECT_EQ(in.Position(), pos);
        in.Skip(skip);
        pos += skip;
        EXPECT_EQ(in.Position(), pos);
    }
    // Past the end: reads give nothing.
    in.Skip(static_cast<std::int64_t>(bytes.size()));
    char c = 0;
    EXPECT_EQ(in.Read(&c, 1), 0u);
}

TEST(FileStream, ErrorsNameTheFile) {
    test::TempDir dir;
    const fs::path missing = dir / "missing.rak";
    try {
        TFileStream in(missing);
        FAIL() << "a missing file must not open";
    } catch (const EFOpenError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Cannot open file \"" + missing.string() + "\". No such file or directory");
    }
    test::writeFile(dir / "a.rak", "abc");
    TFileStream in(dir / "a.rak");
    try {
        in.Skip(-4);
        FAIL() << "a position before the start must fail";
    } catch (const EReadError& e) {
        EXPECT_EQ(std::string(e.what()),
                  "Read error on file \"" + (dir / "a.rak").string() + "\". Invalid argument");
    }
}

}  // namespace
}  // namespace vertek::readers
