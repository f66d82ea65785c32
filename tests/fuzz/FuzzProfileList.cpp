// Firefox's INI files as a backup brings them (profiles.ini, installs.ini,
// a profile's compatibility.ini), read and merged with the list here, and
// the list as the browser check and the copy taken while Firefox runs read
// it. A file read and written again reads the same; the merge of any two
// lists gives a list that reads back; every profile the list names lies
// inside the profiles folder, in either layout (the list in the profiles
// folder, or one folder up as on Windows); versions compare consistently.

#include "FuzzCheck.h"
#include "firefox/FirefoxVersions.h"
#include "firefox/IniFile.h"
#include "firefox/ProfileList.h"
#include "firefox/ProfileListFiles.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The input's parts, split at each "\x01\x02" (a pair no INI file holds).
std::vector<std::string> Parts(std::string_view bytes, std::size_t count) {
    std::vector<std::string> parts;
    while (parts.size() + 1 < count) {
        const std::size_t at = bytes.find("\x01\x02");
        if (at == std::string_view::npos)
            break;
        parts.emplace_back(bytes.substr(0, at));
        bytes.remove_prefix(at + 2);
    }
    parts.emplace_back(bytes);
    parts.resize(count);
    return parts;
}

void ReadsBackTheSame(const std::string& text) {
    const firefox::IniFile ini = firefox::ParseIni(text);
    const std::string written = firefox::WriteIni(ini);
    FUZZ_REQUIRE(firefox::SameIni(firefox::ParseIni(written), ini));
    FUZZ_REQUIRE(firefox::WriteIni(firefox::ParseIni(written)) == written);
}

void ListsOnlyInside(std::string_view list) {
    const fs::path home = "/home/ann/.mozilla";
    for (const bool oneUp : {false, true}) {
        const fs::path profiles = home / (oneUp ? "Profiles" : "firefox");
        for (const fs::path& inside :
             firefox::ListedProfilesInside(list, oneUp ? home : profiles, profiles)) {
            FUZZ_REQUIRE(!inside.empty() && inside.is_relative() && inside != ".");
            for (const fs::path& name : inside)
                FUZZ_REQUIRE(!name.empty() && name != ".." && name != ".");
            const fs::path full = (profiles / inside).lexically_normal();
            FUZZ_REQUIRE(full.lexically_relative(profiles) == inside);
        }
    }
}

void MergesIntoAList(const std::vector<std::string>& parts) {
    firefox::ProfileListMerge merge;
    merge.backup = {parts[0], parts[1], parts[2].size() % 2 ? "Profiles/" : ""};
    merge.here = {parts[2], parts[3], merge.backup.prefix};
    for (const firefox::ListedProfile& profile : firefox::ListedProfiles(parts[0]))
        if (profile.relative)
            merge.backupFolders.insert(profile.path);
    if (const auto merged = firefox::MergeProfileLists(merge))
        ReadsBackTheSame(merged->profiles);
}

void VersionsCompare(const std::string& first, const std::string& second) {
    const std::string a = firefox::LastVersionIn(first).value_or(first);
    const std::string b = firefox::LastVersionIn(second).value_or(second);
    const int ab = firefox::CompareFirefoxVersions(a, b);
    const int ba = firefox::CompareFirefoxVersions(b, a);
    FUZZ_REQUIRE((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));
    FUZZ_REQUIRE(firefox::CompareFirefoxVersions(a, a) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> parts = Parts(bytes, 4);
    ReadsBackTheSame(parts[0]);
    ListsOnlyInside(bytes);
    MergesIntoAList(parts);
    VersionsCompare(parts[0], parts[1]);
    return 0;
}
