// Stored settings on SQLite.
//
// Opening first locks the file (flock on a descriptor of its own, which SQLite's own POSIX
// locks never see), so a second store on the same file, in any process, is refused before
// it reads or writes anything; the lock goes with the descriptor, hence with a killed
// process too. The descriptor is closed only after SQLite has closed the database: closing
// any descriptor of a file drops the process's POSIX locks on it.
//
// Opening then probes the file before anything can write to it: `PRAGMA quick_check` is the
// first statement, run with the checkpoint-on-close switched off, so a damaged file
// (SQLITE_NOTADB, SQLITE_CORRUPT or a failed check) is closed exactly as it was found. It is
// then renamed, with its -wal and -shm files, to "<path>.damaged-YYYYmmdd-HHMMSS[-n]" by a
// rename that refuses to replace an existing file, and a fresh database is created (and
// locked) at the path. Any other failure (no folder, no permission, a read-only file) leaves
// the file alone and is returned to the caller as an error.
//
// All statements are prepared once, take their keys and values as bound parameters and are
// reset after every use; each change commits on its own (autocommit). Statements never stay
// active between calls, so the main connection holds no snapshot that would keep the
// background checkpoint from copying the whole log.
#include "platform/base/settings.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <thread>
#include <utility>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "platform/base/log.h"

namespace pf {
namespace {

constexpr const char* kMemoryPath = ":memory:";
// Log frames (pages of 4 KiB) after which the background checkpoint starts: the log file
// stays near this size, and the writer restarts the log once per this many changes.
constexpr int kCheckpointFrames = 256;
// A log that grew past this while commits came faster than checkpoints could follow (a
// headless run) is cut back to it when the log next starts over, so no burst leaves a
// large file behind for the rest of the session.
constexpr const char* kLogSizeLimit = "4194304";

const char* kStatementSql[] = {
    "SELECT type, value FROM settings WHERE key = ?1",
    "INSERT INTO settings(key, type, value) VALUES(?1, ?2, ?3) "
    "ON CONFLICT(key) DO UPDATE SET type = excluded.type, value = excluded.value",
    "SELECT 1 FROM settings WHERE key = ?1",
    "DELETE FROM settings WHERE key = ?1",
    "DELETE FROM settings",
    "SELECT key, type, value FROM settings ORDER BY key",
};

std::string Describe(sqlite3* db) {
    std::string text = sqlite3_errmsg(db);
    // The system error is only current after a failure of the file itself.
    int primary = sqlite3_errcode(db) & 0xff;
    int err = sqlite3_system_errno(db);
    if ((primary == SQLITE_CANTOPEN || primary == SQLITE_IOERR) && err != 0) {
        text += std::string(" (") + std::strerror(err) + ")";
    }
    return text;
}

bool IsDamage(int rc) {
    int primary = rc & 0xff;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

enum class Probe { Ok, Damaged, Failed };

// Runs a statement that returns at most one text row; `*row` receives it.
int QueryText(sqlite3* db, const char* sql, std::string* row) {
    sqlite3_stmt* s = nullptr;
    int rc = sqlite3_prepare_v2(db, sql, -1, &s, nullptr);
    if (rc == SQLITE_OK) {
        rc = sqlite3_step(s);
        if (rc == SQLITE_ROW) {
            const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
            *row = text != nullptr ? text : "";
            rc = SQLITE_OK;
        } else if (rc == SQLITE_DONE) {
            rc = SQLITE_OK;
        }
    }
    sqlite3_finalize(s);
    return rc;
}

// Checks that the open file is a readable database; leaves it untouched when it is not.
Probe CheckReadable(sqlite3* db, std::string* reason) {
    std::string result;
    int rc = QueryText(db, "PRAGMA quick_check(1)", &result);
    if (rc == SQLITE_OK && result == "ok") return Probe::Ok;
    // The check reports over several lines; the log keeps one message per line.
    std::replace(result.begin(), result.end(), '\n', ' ');
    *reason = rc == SQLITE_OK ? "integrity check: " + result : Describe(db);
    return rc == SQLITE_OK || IsDamage(rc) ? Probe::Damaged : Probe::Failed;
}

Probe Configure(sqlite3* db, bool inMemory, std::string* reason) {
    if (sqlite3_db_readonly(db, "main") == 1) {
        *reason = "the file cannot be written";
        return Probe::Failed;
    }
    std::string mode;
    int rc = QueryText(db, "PRAGMA journal_mode=WAL", &mode);
    if (rc == SQLITE_OK && mode != "wal" && !inMemory) {
        *reason = "cannot keep a write-ahead log beside it (journal mode stays " + mode + ")";
        return Probe::Failed;
    }
    if (rc == SQLITE_OK) {
        const std::string setup =
            std::string("PRAGMA synchronous=NORMAL; ") +
            "PRAGMA wal_autocheckpoint=0; PRAGMA journal_size_limit=" + kLogSizeLimit +
            "; CREATE TABLE IF NOT EXISTS settings("
            "key TEXT PRIMARY KEY, type INTEGER, value)";
        rc = sqlite3_exec(db, setup.c_str(), nullptr, nullptr, nullptr);
    }
    if (rc == SQLITE_OK)
        rc = sqlite3_wal_checkpoint_v2(db, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (rc == SQLITE_OK || (rc & 0xff) == SQLITE_BUSY) return Probe::Ok;
    *reason = Describe(db);
    return IsDamage(rc) ? Probe::Damaged : Probe::Failed;
}

// The background checkpoint holds the writer's lock for a few microseconds now and then (it
// rereads the log's header under it when it caught the writer mid-update), so a commit
// that meets it waits a little rather than fail: sleeps of 20 us, then of 1 ms, 0.1 s at
// most in all. Nothing else holds that lock while the file's lock keeps other stores out.
int WaitBriefly(void*, int tries) {
    constexpr int kShortTries = 50, kAllTries = 150;
    if (tries >= kAllTries) return 0;
    std::this_thread::sleep_for(tries < kShortTries ? std::chrono::microseconds(20)
                                                    : std::chrono::microseconds(1000));
    return 1;
}

// Opens and sets up one connection; *db is set only on success.
Probe Connect(const std::string& path, sqlite3** db, std::string* reason) {
    sqlite3* handle = nullptr;
    int rc =
        sqlite3_open_v2(path.c_str(), &handle, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    Probe probe = Probe::Failed;
    if (rc != SQLITE_OK) {
        *reason = handle != nullptr ? Describe(handle) : sqlite3_errstr(rc);
    } else {
        // Closing must not write into a file that may be damaged.
        sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        probe = CheckReadable(handle, reason);
        if (probe == Probe::Ok) probe = Configure(handle, path == kMemoryPath, reason);
    }
    if (probe != Probe::Ok) {
        sqlite3_close(handle);
        return probe;
    }
    sqlite3_db_config(handle, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
    sqlite3_busy_handler(handle, WaitBriefly, nullptr);
    *db = handle;
    return Probe::Ok;
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// Renames without ever replacing `to`; false with errno set on failure.
bool MoveNoReplace(const std::string& from, const std::string& to) {
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // The file system cannot refuse a replacement itself; check first.
    if (Exists(to)) {
        errno = EEXIST;
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string DamagedBaseName(const std::string& path) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    return path + ".damaged-" + stamp;
}

// Moves the file and its companions to the first free "<path>.damaged-<time>[-n]".
bool MoveAside(const std::string& path, std::string* movedTo, std::string* reason) {
    const std::string base = DamagedBaseName(path);
    for (int n = 0;; ++n) {
        std::string candidate = n == 0 ? base : base + "-" + std::to_string(n);
        if (Exists(candidate + "-wal") || Exists(candidate + "-shm")) continue;
        if (MoveNoReplace(path, candidate)) {
            *movedTo = candidate;
            break;
        }
        if (errno != EEXIST) {
            *reason = "cannot rename it to " + candidate + " (" + std::strerror(errno) + ")";
            return false;
        }
    }
    for (const char* suffix : {"-wal", "-shm"}) {
        std::string from = path + suffix, to = *movedTo + suffix;
        if (Exists(from) && !MoveNoReplace(from, to)) {
            *reason = "moved it to " + *movedTo + " but cannot rename " + from + " to " + to +
                      " (" + std::strerror(errno) + ")";
            return false;
        }
    }
    return true;
}

// Opens the file (creating it when missing) and takes its lock; -1 with *reason on failure.
int LockFile(const std::string& path, std::string* reason) {
    int fd = open(path.c_str(), O_RDONLY | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        *reason = std::string("cannot open it (") + std::strerror(errno) + ")";
        return -1;
    }
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return fd;
    *reason = errno == EWOULDBLOCK ? "it is in use by another running game"
                                   : std::string("cannot lock it (") + std::strerror(errno) + ")";
    close(fd);
    return -1;
}

// The descriptor that holds a file's lock; closing it releases the lock.
struct HeldLock {
    int fd;
    explicit HeldLock(int held) : fd(held) {}
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;
    ~HeldLock() {
        if (fd >= 0) close(fd);
    }
    int Release() { return std::exchange(fd, -1); }
};

// Resets a statement when the scope ends, so it never stays active between calls nor keeps
// pointers to the caller's strings.
struct ResetOnExit {
    sqlite3_stmt* statement;
    ~ResetOnExit() {
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }
};

void BindKey(sqlite3_stmt* s, const std::string& key) {
    sqlite3_bind_text(s, 1, key.data(), static_cast<int>(key.size()), SQLITE_STATIC);
}

// Whether the current row (type, value) at `column` holds a value of `type`.
bool RowHolds(sqlite3_stmt* s, int column, SettingType type) {
    if (sqlite3_column_int(s, column) != static_cast<int>(type)) return false;
    int stored = sqlite3_column_type(s, column + 1);
    switch (type) {
        case SettingType::Int: {
            if (stored != SQLITE_INTEGER) return false;
            sqlite3_int64 v = sqlite3_column_int64(s, column + 1);
            return v >= INT_MIN && v <= INT_MAX;
        }
        case SettingType::Float:
            return stored == SQLITE_FLOAT || stored == SQLITE_NULL;  // NULL is a stored NaN
        case SettingType::String:
            return stored == SQLITE_TEXT;
    }
    return false;
}

float ColumnFloat(sqlite3_stmt* s, int column) {
    if (sqlite3_column_type(s, column) == SQLITE_NULL) return std::nanf("");
    return static_cast<float>(sqlite3_column_double(s, column));
}

std::string ColumnString(sqlite3_stmt* s, int column) {
    const auto* text = static_cast<const char*>(sqlite3_column_blob(s, column));
    return std::string(text != nullptr ? text : "", sqlite3_column_bytes(s, column));
}

// Reads the value of `key` if it is stored with `type`; *failed tells a read error from a miss.
template <typename T, typename Read>
T Lookup(sqlite3_stmt* s, const std::string& key, SettingType type, T def, Read read,
         bool* failed) {
    ResetOnExit reset{s};
    BindKey(s, key);
    int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW && RowHolds(s, 0, type)) return read(s, 1);
    *failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
    return def;
}

std::unique_ptr<StoredSettings>& Current() {
    static std::unique_ptr<StoredSettings> current;
    return current;
}

}  // namespace

// Copies the log back into the database on a thread of its own, which touches nothing but
// its own connection (opened and closed by the main thread while the thread is not
// running). A commit that finds the log past kCheckpointFrames wakes it. It then waits for a
// quiet moment, kQuietTime without a commit, and runs a passive checkpoint, again until one
// runs from start to end with no commit in between: then the whole log is in the database
// and the writer's next commit starts the log over. A checkpoint while commits follow each
// other closely could not let the log start over anyway, and would only compete with them
// for the disk. A passive checkpoint waits for nothing and holds the writer's lock only for
// moments (see WaitBriefly).
//
// The log is for the main thread only: a failure waits there for the next commit that finds
// the log long, and is logged once per run of failures.
class BackgroundCheckpointer {
public:
    static std::unique_ptr<BackgroundCheckpointer> Start(const std::string& path,
                                                         std::string* reason) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
        std::string version;
        if (rc == SQLITE_OK) {
            // The store's own connection checkpoints last, when it closes.
            sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
            // A connection finds the log only when it first reads the database.
            rc = QueryText(db, "PRAGMA schema_version", &version);
        }
        if (rc != SQLITE_OK) {
            *reason = "cannot open a second connection for checkpoints (" +
                      std::string(db != nullptr ? sqlite3_errmsg(db) : sqlite3_errstr(rc)) + ")";
            sqlite3_close(db);
            return nullptr;
        }
        return std::unique_ptr<BackgroundCheckpointer>(new BackgroundCheckpointer(db, path));
    }

    ~BackgroundCheckpointer() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stopping_ = true;
        }
        wake_.notify_one();
        thread_.join();
        sqlite3_close(db_);
    }

    // Called by SQLite on the main thread after each commit, with the frames in the log.
    static int OnCommit(void* self, sqlite3*, const char*, int frames) {
        auto* checkpointer = static_cast<BackgroundCheckpointer*>(self);
        checkpointer->lastCommit_.store(Now(), std::memory_order_relaxed);
        if (frames >= kCheckpointFrames) checkpointer->Request();
        return SQLITE_OK;
    }

    void WaitUntilIdle() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return !requested_; });
    }

private:
    // Long enough to tell a stream of commits (a burst, or a headless run that plays hours
    // in seconds) from a pause between two; a game at its real pace has milliseconds free
    // after each frame's changes.
    static constexpr std::chrono::nanoseconds kQuietTime{200'000};

    BackgroundCheckpointer(sqlite3* db, std::string path)
        : db_(db), path_(std::move(path)), thread_(&BackgroundCheckpointer::Run, this) {}

    void Request() {
        std::string failure;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            failure.swap(failure_);
            if (!requested_) {
                requested_ = true;
                wake_.notify_one();
            }
        }
        if (!failure.empty()) {
            Log("Stored settings " + path_ + ": cannot checkpoint in the background: " + failure);
        }
    }

    void Run() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return requested_ || stopping_; });
            if (stopping_) return;
            std::string failure;
            while (!stopping_ && !CatchUp(lock, &failure)) {
            }
            if (!failure.empty() && !failing_) failure_ = failure;
            failing_ = !failure.empty();
            requested_ = false;
            idle_.notify_all();
        }
    }

    // Waits for a quiet moment and checkpoints once; true when that left nothing to copy, or
    // failed (*failure says why). Called and returns with `lock` held.
    bool CatchUp(std::unique_lock<std::mutex>& lock, std::string* failure) {
        // The time since the last commit, not whether one came while this thread slept: on
        // a busy machine its sleeps run long.
        for (;;) {
            const int64_t quietFor = Now() - lastCommit_.load(std::memory_order_relaxed);
            if (quietFor >= kQuietTime.count()) break;
            const std::chrono::nanoseconds rest(kQuietTime.count() - quietFor);
            if (wake_.wait_for(lock, rest, [this] { return stopping_; })) return true;
        }
        lock.unlock();
        const int64_t start = Now();
        int log = 0, copied = 0;
        int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &log, &copied);
        lock.lock();
        // Busy: the store's own full checkpoint is running and does the work.
        if ((rc & 0xff) == SQLITE_BUSY) return true;
        if (rc != SQLITE_OK) {
            *failure = sqlite3_errmsg(db_);
            return true;
        }
        return copied == log && lastCommit_.load(std::memory_order_relaxed) < start;
    }

    static int64_t Now() {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    sqlite3* db_;
    const std::string path_;
    std::mutex mutex_;
    std::condition_variable wake_, idle_;
    std::atomic<int64_t> lastCommit_ = 0;  // steady-clock nanoseconds, set by the main thread
    bool requested_ = false;               // a catch-up is asked for or running
    bool stopping_ = false;
    bool failing_ = false;  // the last catch-up failed
    std::string failure_;   // for the main thread to log
    std::thread thread_;    // last: runs once everything above is set up
};

std::string StoredSettings::DefaultPath() {
    const char* xdg = std::getenv("XDG_DATA_HOME");
    std::string root;
    if (xdg != nullptr && xdg[0] == '/') {
        root = xdg;
    } else {
        const char* home = std::getenv("HOME");
        root = std::string(home != nullptr ? home : "") + "/.local/share";
    }
    return root + "/idle-defence/settings.db";
}

std::unique_ptr<StoredSettings> StoredSettings::Open(const std::string& path, std::string* error) {
    auto fail = [&](const std::string& reason) {
        *error = "Cannot open stored settings file " + path + ": " + reason;
        return nullptr;
    };
    if (path == DefaultPath()) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        if (ec) return fail("cannot create its folder (" + ec.message() + ")");
    }
    const bool inMemory = path == kMemoryPath;
    std::string reason;
    HeldLock lock{inMemory ? -1 : LockFile(path, &reason)};
    if (!inMemory && lock.fd < 0) return fail(reason);
    sqlite3* db = nullptr;
    Probe probe = Connect(path, &db, &reason);
    if (probe == Probe::Damaged) {
        std::string movedTo, moveFailure;
        if (!MoveAside(path, &movedTo, &moveFailure)) {
            return fail("it is not a readable database (" + reason + ") and " + moveFailure);
        }
        Log("Stored settings file " + path + " is not a readable database (" + reason +
            "); moved it to " + movedTo + " and started with empty settings");
        // The lock went with the file moved aside; the fresh one at the path takes its own
        // before the old one is let go.
        HeldLock moved{lock.Release()};
        lock.fd = LockFile(path, &reason);
        if (lock.fd < 0) return fail(reason);
        probe = Connect(path, &db, &reason);
    }
    if (probe != Probe::Ok) return fail(reason);
    std::unique_ptr<StoredSettings> settings(new StoredSettings(db, path, lock.Release()));
    if (!settings->Prepare(&reason)) return fail(reason);
    if (!inMemory) {
        settings->checkpointer_ = BackgroundCheckpointer::Start(path, &reason);
        if (!settings->checkpointer_) return fail(reason);
        sqlite3_wal_hook(db, &BackgroundCheckpointer::OnCommit, settings->checkpointer_.get());
    }
    return settings;
}

std::unique_ptr<StoredSettings> StoredSettings::InMemory() {
    std::string error;
    auto settings = Open(kMemoryPath, &error);
    if (!settings) Log(error);
    return settings;
}

StoredSettings::StoredSettings(sqlite3* db, std::string path, int lockFd)
    : db_(db), path_(std::move(path)), lockFd_(lockFd) {}

StoredSettings::~StoredSettings() {
    for (sqlite3_stmt* s : statements_) sqlite3_finalize(s);
    sqlite3_wal_hook(db_, nullptr, nullptr);
    checkpointer_.reset();
    Checkpoint();
    sqlite3_close(db_);
    if (lockFd_ >= 0) close(lockFd_);
}

bool StoredSettings::Prepare(std::string* error) {
    for (int i = 0; i < kStatementCount; ++i) {
        if (sqlite3_prepare_v3(db_, kStatementSql[i], -1, SQLITE_PREPARE_PERSISTENT,
                               &statements_[i], nullptr) != SQLITE_OK) {
            // A database of another program may hold a different table of this name.
            *error = "its settings table has an unexpected shape (" + Describe(db_) + ")";
            return false;
        }
    }
    return true;
}

void StoredSettings::LogFailure(const std::string& what) {
    Log("Stored settings " + path_ + ": cannot " + what + ": " + Describe(db_));
}

bool StoredSettings::Run(sqlite3_stmt* statement) {
    ResetOnExit reset{statement};
    return sqlite3_step(statement) == SQLITE_DONE;
}

int StoredSettings::GetInt(const std::string& key, int def) {
    bool failed = false;
    int v = Lookup(
        statements_[kGet], key, SettingType::Int, def,
        [](sqlite3_stmt* s, int c) { return static_cast<int>(sqlite3_column_int64(s, c)); },
        &failed);
    if (failed) LogFailure("read key " + Quoted(key));
    return v;
}

int StoredSettings::GetClampedInt(const std::string& key, int lo, int hi, int def) {
    const int stored = GetInt(key, def);
    const int value = std::clamp(stored, lo, hi);
    if (value != stored) {
        Log("Stored settings " + path_ + ": key " + Quoted(key) + " holds " +
            std::to_string(stored) + ", outside " + std::to_string(lo) + ".." + std::to_string(hi) +
            "; read as " + std::to_string(value));
    }
    return value;
}

float StoredSettings::GetFloat(const std::string& key, float def) {
    bool failed = false;
    float v = Lookup(statements_[kGet], key, SettingType::Float, def, ColumnFloat, &failed);
    if (failed) LogFailure("read key " + Quoted(key));
    return v;
}

std::string StoredSettings::GetString(const std::string& key, std::string def) {
    bool failed = false;
    std::string v =
        Lookup(statements_[kGet], key, SettingType::String, std::move(def), ColumnString, &failed);
    if (failed) LogFailure("read key " + Quoted(key));
    return v;
}

void StoredSettings::Set(const std::string& key, SettingType type, const Value& value) {
    sqlite3_stmt* s = statements_[kSet];
    BindKey(s, key);
    sqlite3_bind_int(s, 2, static_cast<int>(type));
    if (const int* i = std::get_if<int>(&value)) {
        sqlite3_bind_int(s, 3, *i);
    } else if (const float* f = std::get_if<float>(&value)) {
        sqlite3_bind_double(s, 3, *f);
    } else {
        const auto& text = std::get<std::string>(value);
        sqlite3_bind_text(s, 3, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
    }
    if (!Run(s)) LogFailure("write key " + Quoted(key));
}

void StoredSettings::SetInt(const std::string& key, int value) {
    Set(key, SettingType::Int, value);
}
void StoredSettings::SetFloat(const std::string& key, float value) {
    Set(key, SettingType::Float, value);
}
void StoredSettings::SetString(const std::string& key, const std::string& value) {
    Set(key, SettingType::String, value);
}

bool StoredSettings::HasKey(const std::string& key) {
    sqlite3_stmt* s = statements_[kHas];
    ResetOnExit reset{s};
    BindKey(s, key);
    int rc = sqlite3_step(s);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) LogFailure("look up key " + Quoted(key));
    return rc == SQLITE_ROW;
}

void StoredSettings::DeleteKey(const std::string& key) {
    BindKey(statements_[kDelete], key);
    if (!Run(statements_[kDelete])) LogFailure("delete key " + Quoted(key));
}

void StoredSettings::DeleteAll() {
    if (!Run(statements_[kDeleteAll])) LogFailure("delete all keys");
}

void StoredSettings::Checkpoint() {
    int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    // Busy means another connection is reading; the next checkpoint catches up.
    if (rc != SQLITE_OK && (rc & 0xff) != SQLITE_BUSY) {
        LogFailure("checkpoint");
    }
}

void StoredSettings::WaitForBackgroundCheckpoint() {
    if (checkpointer_) checkpointer_->WaitUntilIdle();
}

std::vector<StoredSettings::Entry> StoredSettings::All() {
    std::vector<Entry> entries;
    sqlite3_stmt* s = statements_[kAll];
    ResetOnExit reset{s};
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        auto type = static_cast<SettingType>(sqlite3_column_int(s, 1));
        if (!RowHolds(s, 1, type)) continue;  // reads as missing, so it is left out here too
        Entry e{ColumnString(s, 0), type, 0};
        if (type == SettingType::Int) e.value = sqlite3_column_int(s, 2);
        if (type == SettingType::Float) e.value = ColumnFloat(s, 2);
        if (type == SettingType::String) e.value = ColumnString(s, 2);
        entries.push_back(std::move(e));
    }
    if (rc != SQLITE_DONE) LogFailure("list the keys");
    return entries;
}

StoredSettings& Prefs() {
    auto& current = Current();
    if (!current) current = StoredSettings::InMemory();
    if (!current) {
        std::fputs("Cannot create the in-memory stored settings\n", stderr);
        std::abort();
    }
    return *current;
}

void SetPrefs(std::unique_ptr<StoredSettings> settings) { Current() = std::move(settings); }

std::unique_ptr<StoredSettings> TakePrefs() { return std::move(Current()); }

}  // namespace pf
