// The installer, run as an administrator would deploy it (silently, /S):
// it installs for the current user into the folder given, adds the
// Start-menu shortcut and the uninstall entry, the installed program starts,
// and the uninstaller takes everything away again.

#include "TempFolder.h"
#include "WindowTest.h"

#include <shlobj.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

const wchar_t kUninstallKey[] =
    L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\CorvaneTool";

// Runs a program with its command line and returns its exit code.
DWORD RunAndWait(const std::wstring& program, std::wstring commandLine) {
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process))
        return ~0UL;
    WaitForSingleObject(process.hProcess, 120000);
    DWORD exitCode = ~0UL;
    GetExitCodeProcess(process.hProcess, &exitCode);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return exitCode;
}

fs::path StartMenuShortcut() {
    wchar_t programs[MAX_PATH] = {};
    SHGetFolderPathW(nullptr, CSIDL_PROGRAMS, nullptr, SHGFP_TYPE_CURRENT, programs);
    return fs::path(programs) / L"Corvane Tool.lnk";
}

bool UninstallEntryExists() {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kUninstallKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return false;
    RegCloseKey(key);
    return true;
}

class Installer : public WindowTest {
protected:
    void SetUp() override {} // the program starts from where it is installed
};

TEST_F(Installer, InstallsStartsAndUninstallsSilently) {
    const fs::path installer = CORVANE_INSTALLER;
    ASSERT_TRUE(fs::exists(installer)) << installer.string();
    kit::TempFolder temp("corvane-install");
    const fs::path folder = temp / "Corvane Tool";

    // /D= comes last and unquoted, spaces and all.
    EXPECT_EQ(RunAndWait(installer.wstring(),
                         L"\"" + installer.wstring() + L"\" /S /D=" + folder.wstring()),
              0u);
    for (const char* file : {"corvane-tool.exe", "corvane-tool.com", "7z.exe", "7z.dll",
                             "license.txt", "uninstall.exe"})
        EXPECT_TRUE(fs::exists(folder / file)) << file;
    EXPECT_TRUE(fs::exists(StartMenuShortcut()));
    EXPECT_TRUE(UninstallEntryExists());

    Start(folder);
    EXPECT_EQ(program->Text("LogoLabel"), u"Corvane Tool");
    program->CloseLater();
    EXPECT_TRUE(program->WaitForExit());
    program.reset();

    // The uninstaller runs on from a copy of itself, so its end shows only in
    // what it removes: the folder, the shortcut and the entry, in its own order.
    const fs::path uninstaller = folder / "uninstall.exe";
    EXPECT_EQ(RunAndWait(uninstaller.wstring(), L"\"" + uninstaller.wstring() + L"\" /S"), 0u);
    EXPECT_TRUE(driver::WaitFor(
        [&] {
            return !fs::exists(folder) && !fs::exists(StartMenuShortcut()) &&
                   !UninstallEntryExists();
        },
        60000ms));
    EXPECT_FALSE(fs::exists(folder));
    EXPECT_FALSE(fs::exists(StartMenuShortcut()));
    EXPECT_FALSE(UninstallEntryExists());
}

} // namespace
