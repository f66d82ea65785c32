#pragma once
// A program folder and a home of the test's own, in one temporary folder:
// the program folder holds real copies of the built archiver and its
// library, the home a profiles folder, empty or the real Firefox fixture.

#include "TempFolder.h"

#include <filesystem>
#include <set>
#include <string>

namespace kit {

// tests/data in the source tree.
fs::path TestDataFolder();
// The folder of the running test program, where the build puts the archiver.
fs::path BuiltProgramFolder();

class Sandbox {
public:
    // Throws std::runtime_error when the archiver cannot be copied.
    Sandbox();

    // The home and the profiles folder inside it, where Firefox keeps them
    // (Linux: .config/mozilla/firefox, Windows: Mozilla\Firefox\Profiles);
    // on Linux HOME points there too, for a window that looks it up.
    void UseHome(const fs::path& folder);
    // The program folder as the flows take it, ending with the separator.
    std::u16string AppPath() const;
    std::u16string ProfilesText() const { return profiles.u16string(); }
    fs::path Archiver() const;
    fs::path ArchiverLibrary() const;
    fs::path File(const fs::path& name) const { return root / name; }

    // The Firefox profiles fixture, unpacked as the profiles folder. False
    // (with the reason on standard error) when it cannot be.
    [[nodiscard]] bool UnpackFixture() const;

    TempFolder root{"corvane-sandbox"};
    fs::path program;
    fs::path home;
    fs::path profiles;
};

// The entry paths that the archiver lists in an archive; empty when it
// cannot list it.
std::set<fs::path> ArchiveEntries(const fs::path& archiver, const fs::path& archive,
                                  const std::u16string& password = {});

} // namespace kit
