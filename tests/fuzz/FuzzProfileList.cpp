// Firefox's list of profiles as the browser check and the copy taken while
// Firefox runs read it: whatever the bytes, every profile it names lies
// inside the profiles folder, in either layout (the list in the profiles
// folder, or one folder up as on Windows).

#include "FuzzCheck.h"
#include "operations/ProfileListFiles.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace fs = std::filesystem;
    const std::string_view list(reinterpret_cast<const char*>(data), size);
    const fs::path home = "/home/ann/.mozilla";
    for (const bool oneUp : {false, true}) {
        const fs::path profiles = home / (oneUp ? "Profiles" : "firefox");
        for (const fs::path& inside :
             operations::ListedProfilesInside(list, oneUp ? home : profiles, profiles)) {
            FUZZ_REQUIRE(!inside.empty() && inside.is_relative() && inside != ".");
            for (const fs::path& name : inside)
                FUZZ_REQUIRE(!name.empty() && name != ".." && name != ".");
            const fs::path full = (profiles / inside).lexically_normal();
            FUZZ_REQUIRE(full.lexically_relative(profiles) == inside);
        }
    }
    return 0;
}
