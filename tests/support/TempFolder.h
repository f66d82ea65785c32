#pragma once
// A folder of the test's own under the system's temporary folder, with a
// unique name, so that two runs of the suite at once never meet. It goes,
// with everything in it, when the object does.

#include <filesystem>
#include <string>
#include <string_view>

namespace kit {

namespace fs = std::filesystem;

class TempFolder {
public:
    // Throws std::runtime_error when no folder can be made.
    explicit TempFolder(std::string_view prefix = "corvane-test");
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const fs::path& path() const { return path_; }
    fs::path operator/(const fs::path& name) const { return path_ / name; }

private:
    fs::path path_;
};

} // namespace kit
