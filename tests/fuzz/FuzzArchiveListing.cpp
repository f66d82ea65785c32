// 7-Zip's technical listing of a backup and its messages on a failed run, as
// a restore reads them before it writes anything. The listing comes from a
// file the user picked, so every name and size in it is the file's author's.

#include "FuzzCheck.h"
#include "archiver/ArchiveListing.h"
#include "restore/RestoreTransaction.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace {

// A name that IsUnsafeEntryPath lets through stays inside the output folder.
void RequireSafeNameStaysInside(std::u16string path) {
    if (archiver::IsUnsafeEntryPath(path))
        return;
    std::replace(path.begin(), path.end(), u'\\', u'/');
    const std::filesystem::path normal =
        std::filesystem::path(platform::EncodeUtf8(path)).lexically_normal();
    FUZZ_REQUIRE(normal.is_relative() && !normal.has_root_name());
    FUZZ_REQUIRE(normal.empty() || *normal.begin() != "..");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view output(reinterpret_cast<const char*>(data), size);

    if (const auto listing = archiver::ParseListing(0, output)) {
        // However large the sizes, the restore never asks for less room than
        // the content takes.
        FUZZ_REQUIRE(restore::SpaceNeededFor(*listing) >= listing->unpackedSize);
        for (const archiver::ArchiveEntry& entry : listing->entries) {
            FUZZ_REQUIRE(listing->unpackedSize >= entry.size);
            RequireSafeNameStaysInside(entry.path);
        }
    }
    FUZZ_REQUIRE(!archiver::ParseListing(2, output));

    FUZZ_REQUIRE(archiver::CauseOf(0, output) == archiver::FailureCause::Unknown);
    for (const int exitCode : {1, 2, 7, 8, 255})
        archiver::CauseOf(exitCode, output);

    // The input as a name of its own.
    RequireSafeNameStaysInside(
        platform::DecodeUtf8(output.substr(0, output.find('\n')), platform::BrokenUnits::Keep));
    return 0;
}
