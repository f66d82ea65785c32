// Where the program and the profiles are, as Windows (here Wine) tells it.

#include "platform/Locations.h"
#include "platform/Paths.h"

#include <gtest/gtest.h>
#include <windows.h>
// After windows.h, on which it builds.
#include <shlobj.h>

namespace {

std::u16string Environment(const wchar_t* name) {
    wchar_t buffer[32768];
    const DWORD length = GetEnvironmentVariableW(name, buffer, 32768);
    return std::u16string(reinterpret_cast<const char16_t*>(buffer), length);
}

TEST(WindowsLocations, RoamingApplicationDataAndTheProfilesBelowIt) {
    const std::u16string appData = platform::GetSpecialFolderPath(CSIDL_APPDATA);
    // The shell's folder is the one the environment names for this user,
    // e.g. C:\users\NAME\AppData\Roaming, and it exists.
    ASSERT_FALSE(appData.empty());
    EXPECT_EQ(appData, Environment(L"APPDATA"));
    EXPECT_TRUE(platform::FolderExists(appData));
    EXPECT_NE(appData.back(), u'\\');

    EXPECT_EQ(platform::ProfilesFolder(), appData + u"\\Mozilla\\Firefox\\Profiles");
}

TEST(WindowsLocations, AFolderTheShellCannotGiveIsEmpty) {
    EXPECT_EQ(platform::GetSpecialFolderPath(0x00FF), u"");
}

TEST(WindowsLocations, ProgramFolderHoldsTheArchiver) {
    const std::u16string executable = platform::ExecutablePath();
    EXPECT_TRUE(platform::FileExists(executable));
    const std::u16string folder = platform::FolderPartOf(executable);
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(folder.back(), u'\\');
    EXPECT_EQ(executable.substr(folder.size()), u"test_windows_locations.exe");
    EXPECT_TRUE(platform::FileExists(folder + u"7z.exe"));
}

} // namespace
