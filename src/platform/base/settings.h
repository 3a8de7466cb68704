// Stored settings: typed values by key, kept in an SQLite database.
//
// Each key is one row with its type. Every change is committed at once (there is no save
// step). Reads are typed: a key stored with one type read with another type returns the
// caller's default, exactly as if the key were missing (a key set with SetFloat and read
// with GetInt gives the default). Keys and values are stored verbatim, any bytes allowed.
// A float NaN is kept as SQL NULL by SQLite and reads back as NaN.
//
// The database runs a WAL journal with synchronous=NORMAL and automatic checkpoints off:
// no commit ever runs a checkpoint. Instead a thread of the store's own, with a connection
// of its own, copies the log back into the database (a passive checkpoint, which does not
// wait for the writer) at the first quiet moment after the log passed about a megabyte, and
// the next commit then starts the log over from its beginning. The log file so stays near
// a megabyte over any session, a kill included, and never stays above 4 MiB. That restart
// syncs the log's header inside the commit that makes it (a few hundred microseconds, once
// per megabyte of changes). The database is also checkpointed in full when opened, by Checkpoint()
// (call it at quiet moments such as a pause) and when the store is closed.
//
// One store at a time may use a file: opening takes a lock on it that lasts until the store
// is closed or its process ends (killed or not), and a second open, in this process or
// another, fails at once with a message that says the file is in use. A file that is not a
// readable database is reported to the log, moved aside under a new name (with its -wal
// and -shm files) and replaced by a fresh empty database; it is never overwritten.
//
// Failures of single reads and writes after opening (a full disk, say) are written to the
// log; reads then return the default.
#pragma once

#include <memory>
#include <string>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace pf {

class BackgroundCheckpointer;

enum class SettingType { Int = 1, Float = 2, String = 3 };

class StoredSettings {
public:
    using Value = std::variant<int, float, std::string>;
    struct Entry {
        std::string key;
        SettingType type = SettingType::Int;
        Value value;
    };

    // Opens or creates the database at `path`. Returns null, with a message that names the
    // path in *error, when the file cannot be opened, created or written (its folder is
    // missing, say). When `path` is DefaultPath(), its folder is created first.
    static std::unique_ptr<StoredSettings> Open(const std::string& path, std::string* error);
    // A real SQLite database held in memory, set up exactly like a file.
    static std::unique_ptr<StoredSettings> InMemory();
    // $XDG_DATA_HOME/idle-defence/settings.db, else ~/.local/share/idle-defence/settings.db.
    static std::string DefaultPath();

    ~StoredSettings();
    StoredSettings(const StoredSettings&) = delete;
    StoredSettings& operator=(const StoredSettings&) = delete;

    int GetInt(const std::string& key, int def = 0);
    // GetInt kept within lo..hi: a stored value outside is logged (one line) and clamped.
    int GetClampedInt(const std::string& key, int lo, int hi, int def = 0);
    float GetFloat(const std::string& key, float def = 0);
    std::string GetString(const std::string& key, std::string def = "");
    void SetInt(const std::string& key, int value);
    void SetFloat(const std::string& key, float value);
    void SetString(const std::string& key, const std::string& value);
    bool HasKey(const std::string& key);
    void DeleteKey(const std::string& key);
    void DeleteAll();
    void Checkpoint();
    // Blocks until a background checkpoint that is due has caught up with every commit made
    // so far (none is due while the log is short). For tests and tools: play never waits.
    void WaitForBackgroundCheckpoint();
    std::vector<Entry> All();  // sorted by key (byte order)

private:
    enum Statement { kGet, kSet, kHas, kDelete, kDeleteAll, kAll, kStatementCount };

    StoredSettings(sqlite3* db, std::string path, int lockFd);
    bool Prepare(std::string* error);
    // Runs a statement that returns no rows and resets it; false when it failed.
    bool Run(sqlite3_stmt* statement);
    void Set(const std::string& key, SettingType type, const Value& value);
    void LogFailure(const std::string& what);

    sqlite3* db_;
    std::string path_;
    sqlite3_stmt* statements_[kStatementCount] = {};
    std::unique_ptr<BackgroundCheckpointer> checkpointer_;  // none for a store in memory
    int lockFd_;  // holds the file's lock; closed last, once the database is closed
};

// The store that game code uses. Prefs() creates an in-memory store when none is installed.
StoredSettings& Prefs();
void SetPrefs(std::unique_ptr<StoredSettings> settings);
std::unique_ptr<StoredSettings> TakePrefs();  // hands the store back (null when none)

}  // namespace pf
