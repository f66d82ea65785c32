// Firefox's INI files as a backup brings them (profiles.ini, installs.ini,
// a profile's compatibility.ini), read and merged with the list here. A
// file read and written again reads the same; the merge of any two lists
// gives a list that reads back, and any version compares consistently.

#include "FuzzCheck.h"
#include "operations/FirefoxVersions.h"
#include "operations/IniFile.h"
#include "operations/ProfileList.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> parts = Parts(bytes, 4);

    const operations::IniFile ini = operations::ParseIni(parts[0]);
    const std::string written = operations::WriteIni(ini);
    FUZZ_REQUIRE(operations::SameIni(operations::ParseIni(written), ini));
    FUZZ_REQUIRE(operations::WriteIni(operations::ParseIni(written)) == written);
    operations::ListedProfiles(parts[0]);

    operations::ProfileListMerge merge;
    merge.backup = {parts[0], parts[1], parts[2].size() % 2 ? "Profiles/" : ""};
    merge.here = {parts[2], parts[3], merge.backup.prefix};
    for (const operations::ListedProfile& profile : operations::ListedProfiles(parts[0]))
        if (profile.relative)
            merge.backupFolders.insert(profile.path);
    if (const auto merged = operations::MergeProfileLists(merge)) {
        const std::string again = operations::WriteIni(operations::ParseIni(merged->profiles));
        FUZZ_REQUIRE(operations::WriteIni(operations::ParseIni(again)) == again);
    }

    // Versions: the order is antisymmetric, and a version equals itself.
    const std::string a = operations::LastVersionIn(parts[0]).value_or(parts[0]);
    const std::string b = operations::LastVersionIn(parts[1]).value_or(parts[1]);
    const int ab = operations::CompareFirefoxVersions(a, b);
    const int ba = operations::CompareFirefoxVersions(b, a);
    FUZZ_REQUIRE((ab < 0) == (ba > 0) && (ab == 0) == (ba == 0));
    FUZZ_REQUIRE(operations::CompareFirefoxVersions(a, a) == 0);
    return 0;
}
