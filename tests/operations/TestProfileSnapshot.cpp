// The copy of the profiles taken while Firefox runs: databases that another
// process holds open and writes, as Firefox does (one locked for itself,
// one shared), come out whole with everything committed, the lock files
// that mark a profile as open stay behind, and the running holder goes on
// undisturbed.

#include "FileTree.h"
#include "TempFolder.h"
#include "operations/ProfileSnapshot.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

class PlainWork : public platform::Work {
public:
    bool StopRequested() const override { return false; }
    void SetPercent(int percent) override { last = percent; }
    int last = -1;
};

bool Run(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

long long Count(const fs::path& database, const char* table) {
    sqlite3* db = nullptr;
    long long count = -1;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        const std::string sql = std::string("SELECT count(*) FROM ") + table;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr) == SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            count = sqlite3_column_int64(statement, 0);
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return count;
}

std::string IntegrityOf(const fs::path& database) {
    sqlite3* db = nullptr;
    std::string result;
    if (sqlite3_open_v2(database.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &statement, nullptr) ==
                SQLITE_OK &&
            sqlite3_step(statement) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
        sqlite3_finalize(statement);
    }
    sqlite3_close(db);
    return result;
}

// Another process with the two databases open in write-ahead-log mode, as
// Firefox has them: `locked` in exclusive locking mode, `shared` not; 100
// rows committed into each log and not folded into the database. Once
// released, it writes one more row into each and ends with 0 when it could.
class DatabaseHolder {
public:
    DatabaseHolder(const fs::path& locked, const fs::path& shared) {
        int ready[2], release[2];
        if (::pipe(ready) != 0 || ::pipe(release) != 0)
            throw std::runtime_error("no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(release[1]);
            sqlite3* a = nullptr;
            sqlite3* b = nullptr;
            bool ok = sqlite3_open(locked.c_str(), &a) == SQLITE_OK &&
                      sqlite3_open(shared.c_str(), &b) == SQLITE_OK &&
                      Run(a, "PRAGMA locking_mode=EXCLUSIVE") &&
                      Run(a, "PRAGMA journal_mode=WAL") && Run(b, "PRAGMA journal_mode=WAL");
            for (sqlite3* db : {a, b})
                ok = ok && Run(db, "PRAGMA wal_autocheckpoint=0") &&
                     Run(db, "CREATE TABLE rows(id INTEGER PRIMARY KEY, text TEXT)") &&
                     Run(db, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n "
                             "WHERE i < 100) INSERT INTO rows(text) SELECT hex(randomblob(500)) "
                             "FROM n");
            const char mark = ok ? '1' : '0';
            (void)!::write(ready[1], &mark, 1);
            char ignored;
            (void)!::read(release[0], &ignored, 1);
            for (sqlite3* db : {a, b})
                ok = ok && Run(db, "INSERT INTO rows(text) VALUES ('after')");
            sqlite3_close(a);
            sqlite3_close(b);
            ::_exit(ok ? 0 : 1);
        }
        ::close(ready[1]);
        ::close(release[0]);
        release_ = release[1];
        char mark = '0';
        const bool read = ::read(ready[0], &mark, 1) == 1;
        ::close(ready[0]);
        if (!read || mark != '1')
            throw std::runtime_error("the holder could not write its databases");
    }
    // The holder's last writes went through.
    bool ReleaseAndWait() {
        ::close(release_);
        release_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ~DatabaseHolder() {
        if (pid_ > 0)
            ReleaseAndWait();
    }

private:
    pid_t pid_ = -1;
    int release_ = -1;
};

TEST(ProfileSnapshot, DatabasesInUseComeOutWholeAndLockFilesStayBehind) {
    const kit::TempFolder root("corvane-snapshot");
    const fs::path profiles = root / "profiles";
    const fs::path profile = profiles / "abcd.default";
    fs::create_directories(profile / "storage");
    kit::WriteFile(profile / "prefs.js", "user_pref(\"a\", 1);\n");
    fs::permissions(profile / "prefs.js", fs::perms::owner_read | fs::perms::owner_write);
    kit::WriteFile(profile / ".parentlock", "");
    fs::create_symlink("127.0.0.1:+4242", profile / "lock");
    kit::WriteFile(profile / "storage" / "lock", "not Firefox's"); // deeper: an ordinary file
    fs::create_symlink("../prefs.js", profile / "storage" / "prefs-link");
    kit::WriteFile(profiles / "profiles.ini", "[Profile0]\nPath=abcd.default\n");

    DatabaseHolder holder(profile / "cookies.sqlite", profile / "places.sqlite");
    ASSERT_TRUE(fs::exists(profile / "cookies.sqlite-wal"));
    const fs::path into = root / "snapshot";
    PlainWork work;
    const operations::SnapshotCounts counts =
        operations::TakeProfilesSnapshot(profiles, into, work);

    EXPECT_EQ(counts.databases, 1u);        // the shared one, through the online backup
    EXPECT_EQ(counts.databasesAsFiles, 1u); // the one locked for its holder
    EXPECT_EQ(work.last, 100);
    const fs::path copy = into / "abcd.default";
    for (const char* database : {"cookies.sqlite", "places.sqlite"}) {
        SCOPED_TRACE(database);
        for (const char* log : {"-wal", "-shm", "-journal"}) // one file, the log folded in
            EXPECT_FALSE(fs::exists(copy / (std::string(database) + log)));
        EXPECT_EQ(IntegrityOf(copy / database), "ok");
        EXPECT_EQ(Count(copy / database, "rows"), 100);
    }
    EXPECT_FALSE(fs::exists(copy / ".parentlock"));
    EXPECT_FALSE(fs::is_symlink(copy / "lock"));
    EXPECT_EQ(kit::Contents(copy / "storage" / "lock"), "not Firefox's");
    EXPECT_EQ(fs::read_symlink(copy / "storage" / "prefs-link"), "../prefs.js");
    EXPECT_EQ(fs::status(copy / "prefs.js").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(into).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(kit::Contents(into / "profiles.ini"), "[Profile0]\nPath=abcd.default\n");

    // The holder kept its lock and its databases: it writes on, and every
    // row it committed is there.
    EXPECT_TRUE(holder.ReleaseAndWait());
    EXPECT_EQ(Count(profile / "cookies.sqlite", "rows"), 101);
    EXPECT_EQ(Count(profile / "places.sqlite", "rows"), 101);
}

} // namespace
