/*
 * Copies a SQLite database, with whatever its log holds, into a schema of another connection while
 * leaving the files on the disk unwritten. ReadIntoMemory builds a Snapshot, which registers a
 * file system of its own and opens the database through it, so that SQLite's file calls arrive at
 * Open, Read, Write and their neighbours. These share one Files object: the first write to a file
 * moves its bytes into memory, and later reads find them there. SQLite's backup interface then
 * carries the pages across in steps.
 */
#include "firefox/places/HistoryFreePlacesSnapshot.h"

#include "firefox/places/HistoryFreePlacesSql.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sqlite3.h>
#include <vector>

namespace firefox {

namespace fs = std::filesystem;

namespace {

using Bytes = std::vector<char>;

// The files of one read: the database and its two logs come from the disk,
// read-only; everything SQLite writes, and any other file it makes, lives
// here in memory.
struct Files {
    sqlite3_vfs vfs{};
    std::string vfsName;
    fs::path database;
    std::string databaseName; // as SQLite names it
    // Shared pointers, because a handle that is still open keeps its bytes after Delete has
    // dropped the name.
    std::map<std::string, std::shared_ptr<Bytes>> inMemory;
    // Names SQLite has deleted. The file on the disk remains, but Open and Access treat it as gone
    // until Open creates the name again in memory.
    std::set<std::string> deleted;

    // The file on the disk that SQLite's name stands for: only the database
    // and its logs.
    std::optional<fs::path> OnDisk(const std::string& name) const {
        // For a database named /p/places.sqlite, the name /p/places.sqlite-wal maps to the log
        // beside it; a name with any other ending gets no path and can live only in memory.
        for (const char* suffix : {"", "-wal", "-journal"})
            if (name == databaseName + suffix) {
                fs::path path = database;
                path += suffix;
                return path;
            }
        return std::nullopt;
    }
};

Files& FilesOf(sqlite3_vfs* vfs) {
    return *static_cast<Files*>(vfs->pAppData);
}

// One open file: read from the disk until SQLite first writes to it, from
// then on a copy in memory.
struct OpenFile {
    Files* files;
    std::string name; // empty for a temporary file
    std::shared_ptr<Bytes> memory;
    std::ifstream disk;
    // Measured once in Open; FileSize reports it and Materialize reads exactly this many bytes.
    sqlite3_int64 diskSize = 0;

    // A write through another handle of the same name moved it into memory.
    void Follow() {
        if (memory || name.empty())
            return;
        if (const auto found = files->inMemory.find(name); found != files->inMemory.end())
            memory = found->second;
    }

    bool Materialize() {
        Follow();
        if (memory)
            return true;
        auto bytes = std::make_shared<Bytes>(static_cast<std::size_t>(diskSize));
        // An earlier read past the end leaves the stream in a failed state, in which seeking and
        // reading would do nothing.
        disk.clear();
        disk.seekg(0);
        if (!disk.read(bytes->data(), diskSize))
            return false;
        disk.close();
        memory = bytes;
        // Published under its name, so that other handles of the same file pick up these bytes in
        // Follow instead of reading the disk.
        if (!name.empty())
            files->inMemory[name] = memory;
        return true;
    }
};

struct SnapshotFile {
    sqlite3_file base; // first: SQLite sees only this
    // A plain pointer, since SQLite allocates this struct as raw bytes and runs no constructor or
    // destructor. Open hands the object over and Close deletes it.
    OpenFile* open;
};

OpenFile& Of(sqlite3_file* file) {
    return *reinterpret_cast<SnapshotFile*>(file)->open;
}

int Close(sqlite3_file* file) {
    delete reinterpret_cast<SnapshotFile*>(file)->open;
    return SQLITE_OK;
}

int Read(sqlite3_file* file, void* buffer, int amount, sqlite3_int64 offset) {
    OpenFile& open = Of(file);
    open.Follow();
    char* to = static_cast<char*>(buffer);
    sqlite3_int64 got = 0;
    if (open.memory) {
        const auto size = static_cast<sqlite3_int64>(open.memory->size());
        // Of a 100-byte file, 50 bytes asked for at offset 80 give 20; at offset 120 the
        // difference is -20, which becomes 0.
        got = std::clamp<sqlite3_int64>(size - offset, 0, amount);
        if (got > 0)
            std::memcpy(to, open.memory->data() + offset, static_cast<std::size_t>(got));
    } else {
        open.disk.clear();
        open.disk.seekg(offset);
        open.disk.read(to, amount);
        got = open.disk.gcount();
        if (open.disk.bad())
            return SQLITE_IOERR_READ;
    }
    if (got == amount)
        return SQLITE_OK;
    // SQLite requires the missing rest of a short read to be zeros; it relies on that when it
    // reads a new or empty file.
    std::memset(to + got, 0, static_cast<std::size_t>(amount - got));
    return SQLITE_IOERR_SHORT_READ;
}

int Write(sqlite3_file* file, const void* buffer, int amount, sqlite3_int64 offset) {
    OpenFile& open = Of(file);
    if (!open.Materialize())
        return SQLITE_IOERR_WRITE;
    Bytes& bytes = *open.memory;
    const auto end = static_cast<std::size_t>(offset + amount);
    // Writing past the end grows the file, and resize fills any gap before `offset` with zeros.
    if (bytes.size() < end)
        bytes.resize(end);
    std::memcpy(bytes.data() + offset, buffer, static_cast<std::size_t>(amount));
    return SQLITE_OK;
}

int Truncate(sqlite3_file* file, sqlite3_int64 size) {
    OpenFile& open = Of(file);
    if (!open.Materialize())
        return SQLITE_IOERR_TRUNCATE;
    open.memory->resize(static_cast<std::size_t>(size));
    return SQLITE_OK;
}

int Sync(sqlite3_file*, int) {
    return SQLITE_OK;
}

int FileSize(sqlite3_file* file, sqlite3_int64* size) {
    OpenFile& open = Of(file);
    open.Follow();
    *size = open.memory ? static_cast<sqlite3_int64>(open.memory->size()) : open.diskSize;
    return SQLITE_OK;
}

// One connection alone reads these files: every lock is granted.
int Lock(sqlite3_file*, int) {
    return SQLITE_OK;
}

// Says that no other connection is writing, which SQLite checks before it rolls back a leftover
// journal. The pages it restores go through Write, and so into memory.
int CheckReservedLock(sqlite3_file*, int* reserved) {
    *reserved = 0;
    return SQLITE_OK;
}

int FileControl(sqlite3_file*, int, void*) {
    return SQLITE_NOTFOUND;
}

int SectorSize(sqlite3_file*) {
    return 4096;
}

int DeviceCharacteristics(sqlite3_file*) {
    return 0;
}

// Version 1: no shared memory. The connection reads in exclusive locking
// mode, in which SQLite keeps its index of the log in its own memory.
const sqlite3_io_methods kMethods = {
    .iVersion = 1,
    .xClose = Close,
    .xRead = Read,
    .xWrite = Write,
    .xTruncate = Truncate,
    .xSync = Sync,
    .xFileSize = FileSize,
    .xLock = Lock,
    .xUnlock = Lock,
    .xCheckReservedLock = CheckReservedLock,
    .xFileControl = FileControl,
    .xSectorSize = SectorSize,
    .xDeviceCharacteristics = DeviceCharacteristics,
    .xShmMap = nullptr,
    .xShmLock = nullptr,
    .xShmBarrier = nullptr,
    .xShmUnmap = nullptr,
    .xFetch = nullptr,
    .xUnfetch = nullptr,
};

int Open(sqlite3_vfs* vfs, const char* name, sqlite3_file* file, int flags, int* outFlags) {
    // SQLite calls xClose only when pMethods is set, so the failing returns below leave it null
    // and the unique_ptr frees the object.
    file->pMethods = nullptr;
    Files& files = FilesOf(vfs);
    auto open = std::make_unique<OpenFile>();
    open->files = &files;
    if (name) {
        open->name = name;
        open->Follow();
        const std::optional<fs::path> onDisk = files.OnDisk(open->name);
        std::error_code error;
        if (!open->memory && onDisk && !files.deleted.contains(open->name) &&
            fs::is_regular_file(*onDisk, error)) {
            open->disk.open(*onDisk, std::ios::binary);
            open->diskSize = static_cast<sqlite3_int64>(fs::file_size(*onDisk, error));
            if (!open->disk || error)
                return SQLITE_CANTOPEN;
        } else if (!open->memory) {
            // Without the create flag a missing file must be an error, or SQLite would take an
            // empty one for it.
            if (!(flags & SQLITE_OPEN_CREATE))
                return SQLITE_CANTOPEN;
            open->memory = std::make_shared<Bytes>();
            files.inMemory[open->name] = open->memory;
            files.deleted.erase(open->name);
        }
    } else {
        // A file without a name is temporary: its bytes belong to this handle alone and go when it
        // closes.
        open->memory = std::make_shared<Bytes>();
    }
    if (outFlags)
        *outFlags = flags;
    reinterpret_cast<SnapshotFile*>(file)->open = open.release();
    file->pMethods = &kMethods;
    return SQLITE_OK;
}

int Delete(sqlite3_vfs* vfs, const char* name, int) {
    Files& files = FilesOf(vfs);
    files.inMemory.erase(name);
    files.deleted.insert(name);
    return SQLITE_OK;
}

// As SQLite's own file systems answer: an empty file does not exist.
int Access(sqlite3_vfs* vfs, const char* name, int, int* result) {
    Files& files = FilesOf(vfs);
    if (const auto found = files.inMemory.find(name); found != files.inMemory.end()) {
        *result = !found->second->empty();
        return SQLITE_OK;
    }
    const std::optional<fs::path> onDisk = files.OnDisk(name);
    std::error_code error;
    *result = onDisk && !files.deleted.contains(name) && fs::is_regular_file(*onDisk, error) &&
              fs::file_size(*onDisk, error) > 0 && !error;
    return SQLITE_OK;
}

int FullPathname(sqlite3_vfs*, const char* name, int size, char* out) {
    if (static_cast<int>(std::strlen(name)) >= size)
        return SQLITE_CANTOPEN;
    // The name goes back unchanged, because OnDisk compares it with databaseName letter by letter.
    std::strcpy(out, name);
    return SQLITE_OK;
}

sqlite3_vfs* System() {
    return sqlite3_vfs_find(nullptr);
}

int Randomness(sqlite3_vfs*, int size, char* out) {
    return System()->xRandomness(System(), size, out);
}

int Sleep(sqlite3_vfs*, int microseconds) {
    return System()->xSleep(System(), microseconds);
}

int CurrentTime(sqlite3_vfs*, double* now) {
    return System()->xCurrentTime(System(), now);
}

int GetLastError(sqlite3_vfs*, int, char*) {
    return 0;
}

// The file system of one read, registered under a name of its own for as
// long as the read lasts.
class Snapshot {
public:
    explicit Snapshot(const fs::path& database) {
        // Atomic, so that reads on several threads at once still register under different names.
        static std::atomic<unsigned> count{0};
        files_.vfsName = "corvane-snapshot-" + std::to_string(++count);
        files_.database = database;
        files_.databaseName = SqliteName(database);
        sqlite3_vfs& vfs = files_.vfs;
        vfs.iVersion = 1;
        vfs.szOsFile = sizeof(SnapshotFile);
        vfs.mxPathname = 4096;
        vfs.zName = files_.vfsName.c_str();
        // SQLite keeps this pointer and the one to `vfs`, so files_ must not move while
        // registered; hence the deleted copy operations.
        vfs.pAppData = &files_;
        vfs.xOpen = Open;
        vfs.xDelete = Delete;
        vfs.xAccess = Access;
        vfs.xFullPathname = FullPathname;
        vfs.xRandomness = Randomness;
        vfs.xSleep = Sleep;
        vfs.xCurrentTime = CurrentTime;
        vfs.xGetLastError = GetLastError;
        // The 0 keeps the system's file system as the default, which System() looks up and other
        // connections go on using.
        if (sqlite3_vfs_register(&vfs, 0) != SQLITE_OK)
            throw HistoryFreeError("cannot read " + Printable(database));
        try {
            // Opened for writing so that SQLite can recover from a leftover log or journal; its
            // writes end in memory. Without the create flag, a missing database fails.
            db_ = OpenDatabase(files_.databaseName, SQLITE_OPEN_READWRITE, vfs.zName);
            // Before the first read: the index of the log in the connection's
            // own memory. What SQLite would write back on closing stays unwritten.
            Execute(db_.get(), "PRAGMA locking_mode = EXCLUSIVE");
            sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        } catch (...) {
            // A constructor that throws gets no destructor call, so the cleanup is repeated here.
            // The connection closes first, as closing still calls into the file system.
            db_.reset();
            sqlite3_vfs_unregister(&vfs);
            throw;
        }
    }
    Snapshot(const Snapshot&) = delete;
    Snapshot& operator=(const Snapshot&) = delete;
    ~Snapshot() {
        db_.reset();
        sqlite3_vfs_unregister(&files_.vfs);
    }

    sqlite3* Connection() const { return db_.get(); }

private:
    Files files_;
    Database db_;
};

struct FinishBackup {
    void operator()(sqlite3_backup* backup) const { sqlite3_backup_finish(backup); }
};

} // namespace

void ReadIntoMemory(const fs::path& database, sqlite3* into, const std::string& schema,
                    const std::function<void(int copied, int total)>& progress) {
    const Snapshot snapshot(database);
    sqlite3* from = snapshot.Connection();
    const auto failed = [&database](const std::string& why) {
        return HistoryFreeError("cannot read " + Printable(database) + ": " + why);
    };
    long long pageSize = 0;
    try {
        // The first query that needs the database's header, so a file that is no database can fail
        // here; the error is thrown again with the path in it.
        pageSize = QueryNumber(from, "PRAGMA page_size");
    } catch (const HistoryFreeError& error) {
        throw failed(error.what());
    }
    // An in-memory copy takes only pages of the original's size.
    Execute(into, "PRAGMA " + schema + ".page_size = " + std::to_string(pageSize));
    std::unique_ptr<sqlite3_backup, FinishBackup> backup(
        sqlite3_backup_init(into, schema.c_str(), from, "main"));
    // SQLite leaves the reason in the destination connection, not in the source.
    if (!backup)
        throw failed(sqlite3_errmsg(into));
    // Some 8 MiB a step: often enough to answer a stop at once.
    const int pagesPerStep = std::max(1, static_cast<int>((8 << 20) / pageSize));
    for (;;) {
        const int step = sqlite3_backup_step(backup.get(), pagesPerStep);
        const int total = sqlite3_backup_pagecount(backup.get());
        // A busy or locked answer counts as a failure as well; no step is tried again.
        if (step != SQLITE_OK && step != SQLITE_DONE) {
            const std::string why =
                sqlite3_errcode(from) != SQLITE_OK ? sqlite3_errmsg(from) : sqlite3_errstr(step);
            throw failed(why);
        }
        if (progress)
            progress(total - sqlite3_backup_remaining(backup.get()), total);
        if (step == SQLITE_DONE)
            break;
    }
    // Released first, so that the deleter does not finish the backup a second time; called by hand
    // because the deleter would drop the result.
    const int finished = sqlite3_backup_finish(backup.release());
    if (finished != SQLITE_OK)
        throw failed(sqlite3_errstr(finished));
}

} // namespace firefox
