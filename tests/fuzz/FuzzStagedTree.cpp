// The check of an extracted backup before it replaces the profiles folder.
// Each input line builds one entry of the staged tree and lists it, as 7-Zip
// would have extracted and listed it, or lists a name alone:
//   d NAME   folder          f NAME   file           p NAME   named pipe
//   l NAME -> TARGET  link   - NAME   listed file    = NAME   listed link
// A tree the check accepts must hold no link that leads out of it.

#include "FuzzCheck.h"
#include "archiver/ArchiveListing.h"
#include "restore/RestoreTransaction.h"
#include "platform/Paths.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kMostLines = 32;

// One profiles folder per process, in a folder of its own, removed at exit.
struct Home {
    fs::path root;
    fs::path profiles;

    Home() {
        // In memory where there is room: the transaction syncs its folders,
        // which on a disk would set the pace of the whole run.
        const fs::path memory = "/dev/shm";
        const fs::path parent =
            access(memory.c_str(), W_OK) == 0 ? memory : fs::temp_directory_path();
        std::string pattern = (parent / "corvane-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data()))
            std::abort();
        root = pattern;
        profiles = root / "firefox";
        fs::create_directory(profiles);
    }
    ~Home() {
        std::error_code ignored;
        fs::remove_all(root, ignored);
    }
};

std::vector<std::string_view> Lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty() && lines.size() < kMostLines) {
        const std::size_t end = std::min(text.find('\n'), text.size());
        lines.push_back(text.substr(0, end));
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return lines;
}

// The place of a new entry below the staging folder, its parent folders made:
// nothing when the name has an empty, `.` or `..` part, or a part below
// something other than a real folder. So nothing is ever written outside.
std::optional<fs::path> PlaceFor(const fs::path& staging, std::string_view name) {
    if (name.empty() || name.find('\0') != std::string_view::npos)
        return std::nullopt;
    fs::path place = staging;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = std::min(name.find('/', start), name.size());
        const std::string_view part = name.substr(start, slash - start);
        if (part.empty() || part == "." || part == "..")
            return std::nullopt;
        place /= std::string(part);
        std::error_code error;
        const fs::file_type type = fs::symlink_status(place, error).type();
        if (slash == name.size())
            return type == fs::file_type::not_found ? std::optional(place) : std::nullopt;
        if (type == fs::file_type::not_found)
            fs::create_directory(place, error);
        else if (type != fs::file_type::directory)
            return std::nullopt;
        if (error)
            return std::nullopt;
        start = slash + 1;
    }
}

bool Inside(const fs::path& path, const fs::path& folder) {
    const auto [end, unused] =
        std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const Home home;
    const fs::path work = home.root / ".firefox.corvane-restore";
    {
        restore::RestoreTransaction transaction(platform::FromPath(home.profiles));
        const fs::path staging = platform::ToPath(transaction.StagingFolder());

        archiver::ArchiveListing listing;
        for (const std::string_view line :
             Lines(std::string_view(reinterpret_cast<const char*>(data), size))) {
            if (line.size() < 3 || line[1] != ' ' ||
                std::string_view("dfpl-=").find(line[0]) == std::string_view::npos)
                continue;
            std::string_view name = line.substr(2);
            std::string_view target;
            if (line[0] == 'l') {
                const std::size_t arrow = name.find(" -> ");
                if (arrow == std::string_view::npos)
                    continue;
                target = name.substr(arrow + 4);
                name = name.substr(0, arrow);
            }
            archiver::ArchiveEntry& entry = listing.entries.emplace_back();
            entry.path = platform::DecodeUtf8(name);
            entry.symlink = line[0] == 'l' || line[0] == '=';
            if (line[0] == '-' || line[0] == '=')
                continue;
            const auto place = PlaceFor(staging, name);
            if (!place)
                continue;
            std::error_code ignored;
            switch (line[0]) {
            case 'd':
                fs::create_directory(*place, ignored);
                break;
            case 'f':
                std::ofstream(*place).put('x');
                break;
            case 'p':
                mkfifo(place->c_str(), 0600);
                break;
            case 'l':
                if (target.find('\0') == std::string_view::npos)
                    fs::create_symlink(std::string(target), *place, ignored);
                break;
            }
        }

        if (!transaction.CheckStagedTree(listing)) {
            const fs::path inside = fs::canonical(staging);
            for (fs::recursive_directory_iterator it(staging), end; it != end; ++it) {
                if (!it->is_symlink())
                    continue;
                std::error_code unresolvable; // a loop of links leads nowhere
                const fs::path leads = fs::weakly_canonical(
                    it->path().parent_path() / fs::read_symlink(it->path()), unresolvable);
                FUZZ_REQUIRE(unresolvable || Inside(leads, inside));
            }
        }
    }
    // A transaction never swapped takes everything back with it.
    FUZZ_REQUIRE(!fs::exists(fs::symlink_status(work)));
    FUZZ_REQUIRE(fs::is_empty(home.profiles));
    return 0;
}
