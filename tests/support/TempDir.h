#pragma once
// A scratch directory under the system temporary folder, removed with everything in it when
// the object goes out of scope.

#include <filesystem>
#include <string_view>

namespace vertek::test {

class TempDir {
public:
    explicit TempDir(std::string_view prefix = "vertek-test");
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path operator/(const std::filesystem::path& child) const {
        return path_ / child;
    }

private:
    std::filesystem::path path_;
};

}  // namespace vertek::test
