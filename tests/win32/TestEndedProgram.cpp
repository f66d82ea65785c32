// The Windows program ended from outside while 7z.exe writes a backup, as
// the task manager ends it (TerminateProcess, which runs none of the
// program's code): 7z.exe goes with it, whether the window or the command
// line started it, and the next run clears what the ended one left.

#include "ChildRun.h"
#include "FileTree.h"
#include "TempFolder.h"
#include "WindowTest.h"

#include <atomic>
#include <cstring>
#include <iostream>
#include <random>
#include <thread>
#include <tlhelp32.h>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// A 7z.exe that the program started, open for waiting on; null when there
// is none yet.
HANDLE ArchiverOf(DWORD program) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return nullptr;
    HANDLE archiver = nullptr;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more && !archiver;
         more = Process32NextW(snapshot, &entry))
        if (entry.th32ParentProcessID == program && _wcsicmp(entry.szExeFile, L"7z.exe") == 0)
            archiver = OpenProcess(SYNCHRONIZE, FALSE, entry.th32ProcessID);
    CloseHandle(snapshot);
    return archiver;
}

// The names a backup's unfinished work would leave in the folder.
std::vector<fs::path> Leftovers(const fs::path& folder) {
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename().wstring().starts_with(L".corvane-"))
            found.push_back(entry.path().filename());
    return found;
}

class EndedProgram : public WindowTest {
protected:
    fs::path Profile() const { return places.profiles() / "abc.default-release"; }

    // Enough data to keep 7-Zip busy for a while.
    void WriteBigProfile() {
        kit::WriteFile(places.profiles() / "profiles.ini",
                       "[Profile0]\r\nPath=abc.default-release\r\n");
        std::mt19937_64 random(42);
        std::string noise(32 << 20, '\0');
        for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
            const std::uint64_t value = random();
            std::memcpy(&noise[i], &value, 8);
        }
        kit::WriteFile(Profile() / "big.sqlite", noise);
    }

    // Ends the program once its 7z.exe runs; false when 7z.exe outlived it
    // by a second.
    bool EndWhileArchiverRuns(DWORD programId) {
        HANDLE archiver = nullptr;
        EXPECT_TRUE(driver::WaitFor([&] { return (archiver = ArchiverOf(programId)) != nullptr; },
                                    60000ms));
        if (!archiver)
            return false;
        const HANDLE program = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, programId);
        EXPECT_TRUE(program && TerminateProcess(program, 1));
        const auto ended = std::chrono::steady_clock::now();
        const bool gone = WaitForSingleObject(archiver, 1000) == WAIT_OBJECT_0;
        std::cout << "7z.exe " << (gone ? "ended " : "still ran ")
                  << std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() -
                                                               ended)
                         .count()
                  << " ms after the program was ended\n";
        if (program) {
            WaitForSingleObject(program, 10000);
            CloseHandle(program);
        }
        if (!gone)
            TerminateProcess(archiver, 1);
        CloseHandle(archiver);
        return gone;
    }

    kit::TempFolder temp{"corvane-ended"};
};

TEST_F(EndedProgram, Its7ZipGoesWithItAndTheNextRunClearsWhatItLeft) {
    WriteBigProfile();
    const fs::path backup = temp / "new.cvn";

    // The window's backup.
    program->SetText("BackupFileEdit", backup.u16string());
    program->ClickLater("BackupButton");
    DWORD windowProgram = 0;
    GetWindowThreadProcessId(program->window(), &windowProgram);
    EXPECT_TRUE(EndWhileArchiverRuns(windowProgram)) << "7z.exe outlived the window";
    EXPECT_FALSE(fs::exists(backup));

    // The command line's.
    std::atomic<long> commandLine{0};
    std::thread run([&] {
        kit::RunChild(
            {(driver::BuildProgramFolder() / "corvane-tool.exe").u16string(),
             {u"backup", backup.u16string(), u"--yes"},
             {}},
            [](std::string_view) {}, [&](long id) { commandLine = id; });
    });
    ASSERT_TRUE(driver::WaitFor([&] { return commandLine != 0; }));
    EXPECT_TRUE(EndWhileArchiverRuns(static_cast<DWORD>(commandLine.load())))
        << "7z.exe outlived the command line";
    run.join();
    EXPECT_FALSE(fs::exists(backup));

    // The next run's start clears what both left; its backup stands whole.
    const kit::ProgramRun next = kit::RunProgram(driver::BuildProgramFolder() / "corvane-tool.exe",
                                                 {u"backup", backup.u16string(), u"--yes"});
    EXPECT_EQ(next.exitCode, 0) << next.output;
    EXPECT_EQ(Leftovers(temp.path()), std::vector<fs::path>{});
    EXPECT_EQ(kit::Contents(backup).substr(0, 6), std::string("7z\xBC\xAF\x27\x1C", 6));
}

} // namespace
