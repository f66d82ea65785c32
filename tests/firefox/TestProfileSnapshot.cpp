// The copy of the profiles taken while Firefox runs: databases that another
// process holds open and writes, as Firefox does (one locked for itself,
// one shared), come out whole with everything committed; the lock files
// that mark a profile as open stay behind, in every profile that Firefox's
// list names, at any depth; the live profiles are only read, so a process
// that opens a database in the middle of the copy goes on undisturbed and
// loses nothing; and what cannot be read without waiting on it (FIFOs,
// sockets) is left out and named.

#include "FileTree.h"
#include "HeldLock.h"
#include "Socket.h"
#include "TempFolder.h"
#include "firefox/places/ProfileSnapshot.h"

#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Asks to stop never; `whileAsked` runs each time the copy asks, which it
// does before each entry and between a database's files.
class PlainWork : public platform::Work {
public:
    bool StopRequested() const override {
        if (whileAsked)
            whileAsked();
        return false;
    }
    void SetPercent(int percent) override { last = percent; }
    int last = -1;
    std::function<void()> whileAsked;
};

bool Exec(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
}

constexpr char kHundredRows[] =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100) "
    "INSERT INTO rows(text) SELECT hex(randomblob(500)) FROM n";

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

// A database with 100 rows, in write-ahead-log mode unless told, closed: no
// log beside it.
void MakeClosedDatabase(const fs::path& database, const std::string& mode = "WAL") {
    sqlite3* db = nullptr;
    const bool made = sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
                      Exec(db, ("PRAGMA journal_mode=" + mode).c_str()) &&
                      Exec(db, "CREATE TABLE rows(id INTEGER PRIMARY KEY, text TEXT)") &&
                      Exec(db, kHundredRows);
    sqlite3_close(db);
    ASSERT_TRUE(made);
    ASSERT_FALSE(fs::exists(database.string() + "-wal"));
}

// Another process that takes its steps one at a time, each when asked. It
// keeps what the steps opened between them, as a running program does.
class OtherProcess {
public:
    using Step = std::function<bool()>;

    explicit OtherProcess(std::vector<Step> steps) {
        int go[2], done[2];
        if (::pipe(go) != 0 || ::pipe(done) != 0)
            throw std::runtime_error("no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(go[1]);
            ::close(done[0]);
            bool ok = true;
            for (const Step& step : steps) {
                char ignored;
                if (::read(go[0], &ignored, 1) != 1)
                    break;
                ok = ok && step();
                const char mark = ok ? '1' : '0';
                (void)!::write(done[1], &mark, 1);
            }
            ::_exit(ok ? 0 : 1);
        }
        ::close(go[0]);
        ::close(done[1]);
        go_ = go[1];
        done_ = done[0];
    }
    // Runs the next step; true when it and every one before went through.
    bool Next() {
        const char mark = 'g';
        char said = '0';
        return ::write(go_, &mark, 1) == 1 && ::read(done_, &said, 1) == 1 && said == '1';
    }
    // Every step went through and the process ended well.
    bool End() {
        ::close(go_);
        go_ = -1;
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    ~OtherProcess() {
        if (pid_ > 0)
            End();
        ::close(done_);
    }

private:
    pid_t pid_ = -1;
    int go_ = -1;
    int done_ = -1;
};

// What a tree holds, and when each file in it last changed.
struct LiveState {
    explicit LiveState(const fs::path& root) : tree(kit::Snapshot(root)) {
        for (const auto& [path, entry] : tree)
            if (entry.type == fs::file_type::regular)
                times[path] = fs::last_write_time(root / path);
    }
    bool operator==(const LiveState&) const = default;
    kit::FileTree tree;
    std::map<fs::path, fs::file_time_type> times;
};

std::string Difference(const LiveState& before, const LiveState& after) {
    std::string lines = kit::Difference(before.tree, after.tree);
    for (const auto& [path, time] : before.times)
        if (after.times.contains(path) && after.times.at(path) != time)
            lines += "time of " + kit::Printable(path) + '\n';
    return lines;
}

// The copy of `profiles` into `into`, which leaves the live profiles
// exactly as they were.
firefox::SnapshotCounts CopyReadingOnly(const fs::path& profiles, const fs::path& into,
                                           PlainWork& work) {
    const LiveState before(profiles);
    const firefox::SnapshotCounts counts =
        firefox::TakeProfilesSnapshot(profiles, into, work);
    EXPECT_EQ(Difference(before, LiveState(profiles)), "");
    return counts;
}

std::set<fs::path> AsSet(const std::vector<fs::path>& paths) {
    return {paths.begin(), paths.end()};
}

TEST(ProfileSnapshot, DatabasesInUseComeOutWholeAndLockFilesStayBehind) {
    const kit::TempFolder root("corvane-snapshot");
    const fs::path profiles = root / "profiles";
    const fs::path profile = profiles / "abcd.default";
    // Firefox's list names a profile two folders down, and not the one in "old".
    const fs::path nested = profiles / "sub" / "nested.default";
    fs::create_directories(profile / "storage");
    fs::create_directories(nested);
    fs::create_directories(profiles / "old" / "x.default");
    kit::WriteFile(profile / "prefs.js", "user_pref(\"a\", 1);\n");
    fs::permissions(profile / "prefs.js", fs::perms::owner_read | fs::perms::owner_write);
    for (const fs::path& folder : {profile, nested, profiles / "old" / "x.default"}) {
        kit::WriteFile(folder / ".parentlock", "");
        kit::WriteFile(folder / "parent.lock", "");
        fs::create_symlink("127.0.0.1:+4242", folder / "lock");
    }
    // A closed database whose journal of no bytes stayed behind, as Firefox leaves some.
    MakeClosedDatabase(profile / "content-prefs.sqlite", "DELETE");
    kit::WriteFile(profile / "content-prefs.sqlite-journal", "");
    kit::WriteFile(profile / "storage" / "lock", "not Firefox's"); // deeper: an ordinary file
    fs::create_symlink("../prefs.js", profile / "storage" / "prefs-link");
    const std::string list = "[Profile0]\nPath=abcd.default\nIsRelative=1\n\n"
                             "[Profile1]\nPath=sub/nested.default\nIsRelative=1\n\n"
                             "[Profile2]\nPath=../outside\nIsRelative=1\n";
    kit::WriteFile(profiles / "profiles.ini", list);
    const kit::HeldLock running(kit::ProfileLockFile(nested));

    // Held open, in write-ahead-log mode, as Firefox has them: `locked` in
    // exclusive locking mode, `shared` not; 100 rows committed into each
    // log and not folded into the database. Later one more row each.
    sqlite3* locked = nullptr;
    sqlite3* shared = nullptr;
    OtherProcess holder(
        {[&] {
             bool ok = sqlite3_open((profile / "cookies.sqlite").c_str(), &locked) == SQLITE_OK &&
                       sqlite3_open((nested / "places.sqlite").c_str(), &shared) == SQLITE_OK &&
                       Exec(locked, "PRAGMA locking_mode=EXCLUSIVE");
             for (sqlite3* db : {locked, shared})
                 ok = ok && Exec(db, "PRAGMA journal_mode=WAL") &&
                      Exec(db, "PRAGMA wal_autocheckpoint=0") &&
                      Exec(db, "CREATE TABLE rows(id INTEGER PRIMARY KEY, text "
                               "TEXT)") &&
                      Exec(db, kHundredRows);
             return ok;
         },
         [&] {
             const bool ok = Exec(locked, "INSERT INTO rows(text) VALUES ('after')") &&
                             Exec(shared, "INSERT INTO rows(text) VALUES ('after')");
             sqlite3_close(locked);
             sqlite3_close(shared);
             return ok;
         }});
    ASSERT_TRUE(holder.Next());
    ASSERT_TRUE(fs::exists(profile / "cookies.sqlite-wal"));
    const fs::path into = root / "snapshot";
    PlainWork work;
    const firefox::SnapshotCounts counts = CopyReadingOnly(profiles, into, work);

    EXPECT_EQ(counts.databases, 3u);
    EXPECT_TRUE(counts.leftOut.empty());
    EXPECT_EQ(work.last, 100);
    for (const fs::path& database : {into / "abcd.default" / "cookies.sqlite",
                                     into / "sub" / "nested.default" / "places.sqlite",
                                     into / "abcd.default" / "content-prefs.sqlite"}) {
        SCOPED_TRACE(database);
        for (const char* log : {"-wal", "-shm", "-journal"}) // one file, the log folded in
            EXPECT_FALSE(fs::exists(database.string() + log));
        EXPECT_EQ(IntegrityOf(database), "ok");
        EXPECT_EQ(Count(database, "rows"), 100);
    }
    for (const fs::path& folder : {into / "abcd.default", into / "sub" / "nested.default"}) {
        SCOPED_TRACE(folder);
        EXPECT_FALSE(fs::exists(folder / ".parentlock"));
        EXPECT_FALSE(fs::exists(folder / "parent.lock"));
        EXPECT_FALSE(fs::is_symlink(folder / "lock"));
    }
    // Not a profile of Firefox's list: its files are kept as they are.
    EXPECT_TRUE(fs::exists(into / "old" / "x.default" / ".parentlock"));
    EXPECT_TRUE(fs::is_symlink(into / "old" / "x.default" / "lock"));
    const fs::path copy = into / "abcd.default";
    EXPECT_EQ(kit::Contents(copy / "storage" / "lock"), "not Firefox's");
    EXPECT_EQ(fs::read_symlink(copy / "storage" / "prefs-link"), "../prefs.js");
    EXPECT_EQ(fs::status(copy / "prefs.js").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(into).permissions() & fs::perms::all, fs::perms::owner_all);
    EXPECT_EQ(kit::Contents(into / "profiles.ini"), list);

    // The holder kept its lock and its databases: it writes on, and every
    // row it committed is there.
    EXPECT_TRUE(holder.Next());
    EXPECT_TRUE(holder.End());
    EXPECT_EQ(Count(profile / "cookies.sqlite", "rows"), 101);
    EXPECT_EQ(Count(nested / "places.sqlite", "rows"), 101);
}

// A database nobody had open, in a profile that looks open, which another
// process opens and writes in the middle of the copy: between the copy of
// the database and of its log. The copy sees the write and copies again;
// the live folder is left exactly as that process made it, and every row
// it committed stays there.
TEST(ProfileSnapshot, AProcessThatOpensADatabaseDuringTheCopyLosesNothing) {
    const kit::TempFolder root("corvane-snapshot");
    const fs::path profiles = root / "profiles";
    const fs::path profile = profiles / "abcd.default";
    fs::create_directories(profile);
    const fs::path database = profile / "storage.sqlite";
    MakeClosedDatabase(database);
    kit::WriteFile(profiles / "profiles.ini", "[Profile0]\nPath=abcd.default\nIsRelative=1\n");
    const kit::HeldLock running(kit::ProfileLockFile(profile));

    sqlite3* db = nullptr;
    OtherProcess writer({[&] {
                             return sqlite3_open(database.c_str(), &db) == SQLITE_OK &&
                                    Exec(db, "PRAGMA wal_autocheckpoint=0") && Exec(db, "BEGIN") &&
                                    Exec(db, kHundredRows) && Exec(db, kHundredRows) &&
                                    Exec(db, kHundredRows) && Exec(db, kHundredRows) &&
                                    Exec(db, kHundredRows) && Exec(db, "COMMIT");
                         },
                         [&] {
                             const bool ok = Exec(db, "INSERT INTO rows(text) VALUES ('after')");
                             return sqlite3_close(db) == SQLITE_OK && ok;
                         }});
    const fs::path into = root / "snapshot";
    const fs::path databaseCopy = into / "abcd.default" / "storage.sqlite";
    std::optional<LiveState> written;
    bool wrote = false;
    PlainWork work;
    work.whileAsked = [&] {
        if (written || !fs::exists(databaseCopy))
            return;
        wrote = writer.Next();
        written.emplace(profiles);
    };
    const firefox::SnapshotCounts counts =
        firefox::TakeProfilesSnapshot(profiles, into, work);

    ASSERT_TRUE(written);
    ASSERT_TRUE(wrote);
    EXPECT_EQ(Difference(*written, LiveState(profiles)), "");
    EXPECT_TRUE(fs::exists(database.string() + "-wal")); // the writer's, with its rows
    EXPECT_EQ(counts.copiedAgain, 1u);
    EXPECT_EQ(IntegrityOf(databaseCopy), "ok");
    EXPECT_EQ(Count(databaseCopy, "rows"), 600);
    EXPECT_EQ(Count(database, "rows"), 600); // a new connection beside the writer's
    EXPECT_TRUE(writer.Next());
    EXPECT_TRUE(writer.End());
    EXPECT_EQ(Count(database, "rows"), 601);
    EXPECT_EQ(IntegrityOf(database), "ok");
}

// A FIFO or a socket cannot be read without waiting on it, or at all: the
// copy leaves each out and names it, also under a database log's name or a
// database's, and copies everything else.
TEST(ProfileSnapshot, FifosAndSocketsAreLeftOutAndNamed) {
    const kit::TempFolder root("corvane-snapshot");
    const fs::path profiles = root / "profiles";
    const fs::path profile = profiles / "abcd.default";
    fs::create_directories(profile);
    MakeClosedDatabase(profile / "places.sqlite");
    kit::WriteFile(profile / "prefs.js", "user_pref(\"a\", 1);\n");
    kit::WriteFile(profile / "fake.sqlite-wal", "no log: its database is a FIFO");
    const std::vector<fs::path> unreadable = {"abcd.default/places.sqlite-wal", "abcd.default/pipe",
                                              "abcd.default/fake.sqlite"};
    for (const fs::path& fifo : unreadable)
        ASSERT_EQ(::mkfifo((profiles / fifo).c_str(), 0600), 0);
    ASSERT_TRUE(kit::MakeSocket(profile / "socket"));

    const fs::path into = root / "snapshot";
    PlainWork work;
    const firefox::SnapshotCounts counts = CopyReadingOnly(profiles, into, work);

    std::set<fs::path> expected(unreadable.begin(), unreadable.end());
    expected.insert("abcd.default/socket");
    EXPECT_EQ(AsSet(counts.leftOut), expected);
    EXPECT_EQ(counts.leftOut.size(), expected.size());
    for (const fs::path& left : expected)
        EXPECT_FALSE(fs::exists(fs::symlink_status(into / left))) << left;
    const fs::path copy = into / "abcd.default";
    EXPECT_EQ(kit::Contents(copy / "prefs.js"), "user_pref(\"a\", 1);\n");
    EXPECT_EQ(kit::Contents(copy / "fake.sqlite-wal"), "no log: its database is a FIFO");
    EXPECT_EQ(Count(copy / "places.sqlite", "rows"), 100);
}

} // namespace
