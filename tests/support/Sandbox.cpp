/*
 * Builds a separate place for a test: a program folder with copies of the archiver and its
 * library, and a home folder with the path where the profiles belong. The constructor fills the
 * program folder first and then calls UseHome(), which a test may call again to move to another
 * home. UnpackFixture() puts the sample profiles at the current `profiles` path, so it belongs
 * after the last UseHome(). ArchiveEntries() reads an archive back by parsing the archiver's own
 * listing.
 */
#include "Sandbox.h"

#include "ChildRun.h"
#include "archiver/InstallationCheck.h"
#include "platform/Locations.h"
#include "platform/Paths.h"

#include <cstdlib>
#include <iostream>
#include <sstream>
#include <stdexcept>

namespace kit {

fs::path TestDataFolder() {
    return fs::path(CORVANE_TEST_DATA_DIR);
}

// The archiver is expected beside the test executable, whatever the current folder is.
fs::path BuiltProgramFolder() {
    return fs::path(platform::ExecutablePath()).parent_path();
}

Sandbox::Sandbox() {
    program = root / "program";
    fs::create_directories(program);
    // Copies, not links: the archiver finds its library beside its own path.
    for (const fs::path& part :
         {fs::path(archiver::kArchiverName), fs::path(archiver::kArchiverLibraryName)}) {
        std::error_code error;
        fs::copy_file(BuiltProgramFolder() / part, program / part, error);
        if (error)
            throw std::runtime_error("cannot copy " + (BuiltProgramFolder() / part).string() +
                                     ": " + error.message());
    }
    UseHome(root / "home");
}

void Sandbox::UseHome(const fs::path& folder) {
    home = folder;
#ifdef _WIN32
    profiles = home / "Mozilla" / "Firefox" / "Profiles";
#else
    profiles = home / ".config" / "mozilla" / "firefox";
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_CONFIG_HOME");
#endif
    std::error_code ignored; // a name that cannot be made is the test's case
    fs::create_directories(home, ignored);
}

std::u16string Sandbox::AppPath() const {
    // Ends with a separator, so that a file name can be appended directly.
    return program.u16string() + platform::kSeparator;
}

fs::path Sandbox::Archiver() const {
    return program / archiver::kArchiverName;
}

fs::path Sandbox::ArchiverLibrary() const {
    return program / archiver::kArchiverLibraryName;
}

namespace {

bool Unpacked(const char* step, const ProgramRun& run) {
    // All three are needed: a program that never started or was ended by a signal has no exit code
    // to rely on.
    if (run.started && run.exitedNormally && run.exitCode == 0)
        return true;
    std::cerr << "unpacking the fixture: " << step << " failed (exit code " << run.exitCode << ")\n"
              << run.output << '\n';
    return false;
}

// The listing is UTF-8 (-sccUTF-8); on Linux its bytes are the name itself,
// whatever the name's encoding.
fs::path NameFromListing(const std::string& bytes) {
#ifdef _WIN32
    return fs::path(std::u8string(bytes.begin(), bytes.end()));
#else
    return fs::path(bytes);
#endif
}

} // namespace

// Unpacks into a side folder first and moves the result into place, so a failed unpacking leaves
// nothing half-filled at `profiles`.
bool Sandbox::UnpackFixture() const {
    // The archive holds one folder, firefox/, the profiles folder itself.
    const fs::path archive = TestDataFolder() / "firefox-profiles.tar.xz";
    const fs::path into = root / "unpacked";
    std::error_code error;
    fs::create_directories(into, error);
    // Only the parent is made: the rename below needs `profiles` to be absent, or at most an empty
    // folder. An error here is not checked, as it shows up in a later step.
    fs::create_directories(profiles.parent_path(), error);
#ifdef _WIN32
    // No tar here: the archiver unpacks the .xz, then the .tar in it.
    if (!Unpacked("xz", RunProgram(Archiver(), {u"x", u"-y", u"-o" + into.u16string(), u"--",
                                                archive.u16string()})))
        return false;
    const fs::path tar = into / "firefox-profiles.tar";
    // Wine makes no symbolic links: the fixture's one, a dangling "lock", stays out.
    if (!Unpacked("tar", RunProgram(Archiver(), {u"x", u"-y", u"-xr!lock", u"-o" + into.u16string(),
                                                 u"--", tar.u16string()})))
        return false;
    fs::remove(tar, error);
#else
    if (!Unpacked("tar",
                  RunProgram("tar", {u"-xJf", archive.u16string(), u"-C", into.u16string()})))
        return false;
#endif
    fs::rename(into / "firefox", profiles, error);
    if (error) {
        std::cerr << "unpacking the fixture: " << error.message() << '\n';
        return false;
    }
    // Removes an empty folder only, which this one is by now: its one folder was moved out, and on
    // Windows the inner .tar was deleted. A failure here does not matter to the result.
    fs::remove(into, error);
    return true;
}

std::set<fs::path> ArchiveEntries(const fs::path& archiver, const fs::path& archive,
                                  const std::u16string& password) {
    const ProgramRun run = RunProgram(
        archiver, {u"l", u"-slt", u"-sccUTF-8", u"-p" + password, u"--", archive.u16string()});
    std::set<fs::path> entries;
    std::istringstream lines(run.output);
    bool listing = false;
    for (std::string line; std::getline(lines, line);) {
        // Takes off the carriage return of Windows line ends, which would otherwise become part of
        // the name.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The archive's own "Path = " line stands above the row of dashes, so paths count only
        // after it. "Path = a/b" then gives a/b, the prefix being 7 characters long. A listing
        // without that row gives an empty set.
        if (line.starts_with("----------"))
            listing = true;
        else if (listing && line.starts_with("Path = "))
            entries.insert(NameFromListing(line.substr(7)));
    }
    return entries;
}

} // namespace kit
