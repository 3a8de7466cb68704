// Stored settings on real SQLite files in a fresh temporary folder per test.
#include "platform/base/settings.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <climits>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/base/log.h"

namespace fs = std::filesystem;
using pf::SettingType;
using pf::StoredSettings;

namespace {

// Binary mode keeps the bytes as they are on disk, so contents can be compared exactly. A file
// that cannot be opened reads as an empty string, not as an error.
std::string ReadBytes(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteBytes(const fs::path& file, const std::string& bytes) {
    // The stream is a temporary, so it is flushed and closed at the end of this statement and the
    // next line already sees the complete file. Truncation drops whatever a longer earlier file
    // held.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

// Gives each test its own folder and database path, and starts it with an empty captured log. The
// tests reach the file through OpenOk when the open must succeed, and call StoredSettings::Open
// directly when a failure is expected or when they run in a forked child.
class StoredSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        pf::SetLogEcho(false);
        // Many tests end by requiring an empty log or exactly one line, so lines left by an
        // earlier test in the same process must go first.
        pf::ClearLog();
        const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
        // The test name keeps tests apart and the process id keeps simultaneous runs apart.
        // Process ids are reused, so a folder left by an earlier run may have this very name; it
        // is removed before the new one is made.
        dir = fs::temp_directory_path() /
              ("pf_settings_" + std::string(test->name()) + "_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir);
        path = (dir / "settings.db").string();
    }
    void TearDown() override {
        // Clears the process-wide store before its folder is deleted, in case a test ended while
        // one was still installed.
        pf::SetPrefs(nullptr);
        fs::remove_all(dir);
    }

    // Uses EXPECT because ASSERT macros need a function returning void. A failed open is therefore
    // reported, but null still reaches the caller; tests that must stop there add their own
    // ASSERT_NE.
    std::unique_ptr<StoredSettings> OpenOk() {
        std::string error;
        auto settings = StoredSettings::Open(path, &error);
        EXPECT_NE(settings, nullptr) << error;
        return settings;
    }

    // Files in the folder whose names start with "settings.db.damaged-", sorted.
    std::vector<std::string> DamagedFiles() {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir)) {
            std::string name = e.path().filename().string();
            // The prefix also matches the moved -wal and -shm companions, so one damaged database
            // can contribute three names.
            if (name.starts_with("settings.db.damaged-")) names.push_back(name);
        }
        // Directory order is unspecified, while the set_difference in the damage test needs sorted
        // input.
        std::sort(names.begin(), names.end());
        return names;
    }

    fs::path dir;
    std::string path;
};

TEST_F(StoredSettingsTest, ValuesSurviveClosingAndReopening) {
    pf::SetPrefs(OpenOk());
    pf::Prefs().SetInt("Money", 30);
    // Writing the same key again must replace the value, not add a row: the listing below expects
    // three entries, with Money at 45.
    pf::Prefs().SetInt("Money", 45);
    pf::Prefs().SetFloat("SliderValue0", 0.375f);
    pf::Prefs().SetString("Name", "Gun 1");
    // Takes the store out of the global slot and destroys it. The file has to be closed here,
    // because a second open is refused while a first store holds it.
    pf::TakePrefs().reset();

    auto settings = OpenOk();
    EXPECT_EQ(settings->GetInt("Money"), 45);
    // Exact comparison is right here: 0.375 is 3/8, which a binary float holds without rounding.
    EXPECT_EQ(settings->GetFloat("SliderValue0"), 0.375f);
    EXPECT_EQ(settings->GetString("Name"), "Gun 1");
    // The entries come back in key order, not in the order written: Money, Name, SliderValue0.
    auto all = settings->All();
    ASSERT_EQ(all.size(), 3u);
    EXPECT_EQ(all[0].key, "Money");
    EXPECT_EQ(all[0].type, SettingType::Int);
    EXPECT_EQ(all[0].value, StoredSettings::Value(45));
    EXPECT_EQ(all[1].key, "Name");
    EXPECT_EQ(all[1].value, StoredSettings::Value(std::string("Gun 1")));
    EXPECT_EQ(all[2].key, "SliderValue0");
    EXPECT_EQ(all[2].type, SettingType::Float);
    EXPECT_EQ(all[2].value, StoredSettings::Value(0.375f));
}

// Each change is committed when the call returns: a process that dies without closing the
// store (no checkpoint, no destructor) keeps every value.
TEST_F(StoredSettingsTest, ChangesSurviveAProcessThatDiesWithoutClosing) {
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::string error;
        auto settings = StoredSettings::Open(path, &error);
        // The child leaves through _exit, which skips static destructors and exit handlers, so the
        // copy of the test runner it inherited does not finish a second time. Status 1 tells the
        // parent that the open failed.
        if (!settings) _exit(1);
        settings->SetInt("Level", 3);
        settings->SetFloat("Volume", -1.5f);
        settings->SetString("Key", "value");
        settings.release();  // deliberately never closed
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Checked before reopening, so a child that could not open the store is not mistaken for lost
    // values.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    auto settings = OpenOk();
    EXPECT_EQ(settings->GetInt("Level"), 3);
    EXPECT_EQ(settings->GetFloat("Volume"), -1.5f);
    EXPECT_EQ(settings->GetString("Key"), "value");
}

// A long session in a process that is killed at its end: the log is copied back at the
// quiet moments between rounds of changes and then starts over, so the log file stays small
// however many changes were made, and every committed value is there afterwards.
TEST_F(StoredSettingsTest, LogStaysSmallOverALongSessionAndAKillKeepsEveryValue) {
    // The count is deliberately no multiple of the round. The last wait comes after n = 11999,
    // which leaves 37 changes, 12000 to 12036, written after it when the process is killed. Those
    // values must survive without a further wait for a checkpoint.
    constexpr int kChanges = 12'037, kPerRound = 100, kKeys = 50;
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        std::string error;
        auto settings = StoredSettings::Open(path, &error);
        if (!settings) _exit(1);
        for (int n = 0; n < kChanges; ++n) {
            settings->SetInt("key" + std::to_string(n % kKeys), n);
            // Waits after n = 99, 199 and so on. The pause lets the copying catch up with the
            // writes, so the size measured later does not depend on how the two happened to be
            // scheduled.
            if (n % kPerRound == kPerRound - 1) settings->WaitForBackgroundCheckpoint();
        }
        // The captured log lives in the child's own memory and the parent cannot see it, so a
        // logged problem has to travel back as an exit status.
        if (!pf::CapturedLog().empty()) _exit(2);  // a failed write, say
        // SIGKILL cannot be caught, so no destructor or exit handler gets a chance to tidy up the
        // database.
        raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // Requires death by the signal, which separates a completed run from the early exits with 1 or
    // 2. The number printed is the raw wait status, not the decoded exit code.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "exit status " << status;

    // Kept whole, the log would hold a page for every change: about 49 MB.
    EXPECT_LT(fs::file_size(path + "-wal"), 2u << 20);
    auto settings = OpenOk();
    for (int k = 0; k < kKeys; ++k) {
        // The largest n below kChanges with n % kKeys == k. For k = 36, (12036 - 36) / 50 = 240,
        // giving 12036; for k = 37, 11999 / 50 rounds down to 239, giving 11987.
        const int last = (kChanges - 1 - k) / kKeys * kKeys + k;
        EXPECT_EQ(settings->GetInt("key" + std::to_string(k)), last) << k;
    }
    EXPECT_EQ(settings->All().size(), size_t(kKeys));
}

// One store at a time on a file: a second open, in this process or in another while the
// first runs, fails at once with one message and changes nothing; once the holder is gone,
// closed or killed, the file opens again with everything it wrote.
TEST_F(StoredSettingsTest, AFileInUseIsRefusedUntilItsHolderIsGone) {
    const std::string inUse =
        "Cannot open stored settings file " + path + ": it is in use by another running game";
    std::string error;
    {
        // The inner scope ends this store's life before the fork, so the child finds the file
        // free.
        auto first = OpenOk();
        first->SetInt("Money", 5);
        EXPECT_EQ(StoredSettings::Open(path, &error), nullptr);
        EXPECT_EQ(error, inUse);
        first->SetInt("Money", 6);  // the first store carries on
    }

    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_NE(child, -1);
    if (child == 0) {
        auto settings = StoredSettings::Open(path, &error);
        if (!settings) _exit(1);
        // Written before the ready byte is sent, so the value is already stored when the parent
        // tries to open the file and later kills this process.
        settings->SetInt("Level", 3);
        if (write(ready[1], "r", 1) != 1) _exit(1);
        pause();  // until killed
        _exit(0);
    }
    // With the parent's copy of the write end closed, a child that dies before reporting makes the
    // read below return 0 instead of blocking forever.
    close(ready[1]);
    char signal = 0;
    const bool started = read(ready[0], &signal, 1) == 1;
    close(ready[0]);
    // The string still holds the same message from the refusal above; without clearing it, the
    // later comparison could pass on old text.
    error.clear();
    const bool refused = started && StoredSettings::Open(path, &error) == nullptr;
    // The results are kept in variables and asserted after the kill, so a failure cannot leave the
    // child paused forever. Waiting for the child also makes sure it has ended, and its hold on
    // the file with it, before the reopen.
    kill(child, SIGKILL);
    waitpid(child, nullptr, 0);
    ASSERT_TRUE(started);
    EXPECT_TRUE(refused);
    EXPECT_EQ(error, inUse);

    auto settings = OpenOk();
    EXPECT_EQ(settings->GetInt("Money"), 6);
    EXPECT_EQ(settings->GetInt("Level"), 3);
    // A refusal is reported through the error string alone; it adds no line to the log.
    EXPECT_TRUE(pf::CapturedLog().empty());
}

// Two games started at the same moment on a file that does not exist yet: one opens it,
// the other is told it is in use, every time; neither meets a half-made database.
TEST_F(StoredSettingsTest, OfTwoGamesStartedTogetherOneRunsAndTheOtherIsToldTheFileIsInUse) {
    const std::string inUse =
        "Cannot open stored settings file " + path + ": it is in use by another running game";
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        // Every round must begin with no database. The children exit without closing their stores,
        // so the companion files may still be there from the round before.
        for (const char* suffix : {"", "-wal", "-shm"}) fs::remove(path + suffix);
        // Three pipes steer the race: closing start releases both children at once, results
        // carries one byte back from each, and closing hold lets them exit.
        int start[2], results[2], hold[2];
        ASSERT_EQ(pipe(start), 0);
        ASSERT_EQ(pipe(results), 0);
        ASSERT_EQ(pipe(hold), 0);
        pid_t children[2];
        for (pid_t& child : children) {
            child = fork();
            ASSERT_NE(child, -1);
            if (child != 0) continue;
            // A read reports end of file once every copy of the write end is closed. Each child
            // inherited copies of these two, and keeping them would leave it waiting on itself.
            close(start[1]);
            close(hold[1]);
            char byte;
            if (read(start[0], &byte, 1) != 0) _exit(1);  // both go when the pipe closes
            std::string error;
            auto settings = StoredSettings::Open(path, &error);
            if (settings) settings->SetInt("Money", 1);
            // 'o' means opened, 'u' means refused with exactly the in-use message, and 'e' means
            // any other error, such as one from a half-made database.
            const char result = settings ? 'o' : error == inUse ? 'u' : 'e';
            if (write(results[1], &result, 1) != 1) _exit(1);
            // Keeps the winner's store open until both answers are in. If it left early, the
            // slower child could open the file too and the round would give "oo".
            while (read(hold[0], &byte, 1) > 0) {
            }
            _exit(0);
        }
        close(start[1]);
        close(results[1]);
        std::string seen(2, ' ');
        const bool bothAnswered =
            read(results[0], &seen[0], 1) == 1 && read(results[0], &seen[1], 1) == 1;
        // Must come before the waits below, since the children do not exit until this end is
        // closed.
        close(hold[1]);
        for (pid_t child : children) waitpid(child, nullptr, 0);
        for (int fd : {start[0], results[0], hold[0]}) close(fd);
        ASSERT_TRUE(bothAnswered);
        // Either child may win or answer first, so the two letters are sorted before comparing.
        std::sort(seen.begin(), seen.end());
        EXPECT_EQ(seen, "ou");
    }
    EXPECT_EQ(OpenOk()->GetInt("Money"), 1);
}

// The default 7 lies inside the range and differs from both limits, so each result shows whether
// the value was clamped or replaced by the default.
TEST_F(StoredSettingsTest, ClampedReadsLogAValueOutsideTheirRangeOnce) {
    struct Case {
        const char* stored;  // "missing", "float" or an int
        int want;
        const char* line;  // the log line, or none
    };
    const Case cases[] = {
        {"-100", 0, "key \"Money\" holds -100, outside 0..999; read as 0"},
        {"1000", 999, "key \"Money\" holds 1000, outside 0..999; read as 999"},
        {"-2147483648", 0, "key \"Money\" holds -2147483648, outside 0..999; read as 0"},
        {"0", 0, nullptr},
        {"999", 999, nullptr},
        {"missing", 7, nullptr},  // the default, as for GetInt
        {"float", 7, nullptr},
    };
    // An in-memory store appears in log lines under the name ":memory:", which is why the expected
    // prefix below has two colons in a row.
    auto settings = StoredSettings::InMemory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        pf::ClearLog();
        settings->DeleteAll();
        const std::string stored = c.stored;
        // As a number -5 is below the range, but a float is not an int: the read gives the default
        // 7, not the limit 0, and logs nothing.
        if (stored == "float") settings->SetFloat("Money", -5.0f);
        if (stored != "float" && stored != "missing") settings->SetInt("Money", std::stoi(stored));
        EXPECT_EQ(settings->GetClampedInt("Money", 0, 999, 7), c.want);
        if (c.line) {
            EXPECT_EQ(pf::LogCount(std::string("Stored settings :memory:: ") + c.line), 1);
            // Together with the count above, this shows that the expected line is the whole log.
            EXPECT_EQ(pf::CapturedLog().size(), 1u);
        } else {
            EXPECT_TRUE(pf::CapturedLog().empty());
        }
    }
}

TEST_F(StoredSettingsTest, TypedReadOfAnotherTypeGivesTheDefault) {
    struct Case {
        const char* stored;  // how the key was set
        int asInt;
        float asFloat;
        std::string asString;
    };
    // The defaults passed below are -1, -1.0 and "default", and no case stores any of them. An int
    // 7 read as a float must give -1.0, not a converted 7.0.
    const Case cases[] = {
        {"int", 7, -1.0f, "default"},        {"float", -1, 2.5f, "default"},
        {"string", -1, -1.0f, "abc"},        {"missing", -1, -1.0f, "default"},
        {"int then string", -1, -1.0f, "x"},  // the last write decides the type
    };
    auto settings = StoredSettings::InMemory();
    ASSERT_NE(settings, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        settings->DeleteAll();
        std::string kind = c.stored;
        if (kind == "int") settings->SetInt("k", 7);
        if (kind == "float") settings->SetFloat("k", 2.5f);
        if (kind == "string") settings->SetString("k", "abc");
        if (kind == "int then string") {
            settings->SetInt("k", 1);
            settings->SetString("k", "x");
        }
        EXPECT_EQ(settings->GetInt("k", -1), c.asInt);
        EXPECT_EQ(settings->GetFloat("k", -1.0f), c.asFloat);
        EXPECT_EQ(settings->GetString("k", "default"), c.asString);
        // HasKey ignores the type: a key whose typed read fell back to the default still counts as
        // present.
        EXPECT_EQ(settings->HasKey("k"), kind != "missing");
    }
}

TEST_F(StoredSettingsTest, FloatsKeepEveryValueIncludingNaNAndInfinity) {
    auto settings = StoredSettings::InMemory();
    // Covers a fraction with no exact binary form, negative zero, a value near the float maximum,
    // the smallest denormal and both infinities. The default 42 is none of them, so a value that
    // was not stored shows up.
    for (float v : {0.1f, -0.0f, 3.4e38f, 1e-45f, INFINITY, -INFINITY}) {
        settings->SetFloat("f", v);
        EXPECT_EQ(settings->GetFloat("f", 42.0f), v);
    }
    // SQLite turns a NaN bound as a real number into NULL, so NaN needs its own check. It equals
    // nothing, itself included, hence isnan.
    settings->SetFloat("f", NAN);
    EXPECT_TRUE(std::isnan(settings->GetFloat("f", 42.0f)));
    EXPECT_EQ(settings->GetInt("f", 5), 5);
}

TEST_F(StoredSettingsTest, DeleteKeyAndDeleteAll) {
    auto settings = OpenOk();
    settings->SetInt("Money", 1);
    // Shares its beginning with Money, to show that deletion matches the whole key and not a
    // prefix.
    settings->SetInt("MoneyOverAll", 2);
    settings->SetString("Task", "3");

    settings->DeleteKey("Money");
    EXPECT_FALSE(settings->HasKey("Money"));
    EXPECT_EQ(settings->GetInt("Money", -1), -1);
    EXPECT_EQ(settings->GetInt("MoneyOverAll"), 2);
    settings->DeleteKey("Money");  // deleting a missing key is no error

    settings->DeleteAll();
    EXPECT_TRUE(settings->All().empty());
    settings->SetInt("Money", 9);
    settings.reset();
    EXPECT_EQ(OpenOk()->GetInt("Money"), 9);
    EXPECT_TRUE(pf::CapturedLog().empty());
}

TEST_F(StoredSettingsTest, KeysAndValuesWithSqlCharactersAreStoredVerbatim) {
    // Quotes and a statement, LIKE wildcards, a parameter marker, UTF-8 bytes and an embedded nul.
    // The nul key is built with its length, 10, because a plain C string would end after "nul".
    const std::string keys[] = {
        "Money'; DROP TABLE settings; --", "a\"b",         "%",  "_", "",
        std::string("nul\0inside", 10),    "M\xc3\xbcnze", "?1",
    };
    auto settings = OpenOk();
    // Each value contains its own key, so the same characters are tested as values and a mix-up
    // between keys would show.
    for (const auto& key : keys) settings->SetString(key, key + "|" + key);
    settings->SetInt("plain", 1);
    settings.reset();

    settings = OpenOk();
    for (const auto& key : keys) EXPECT_EQ(settings->GetString(key), key + "|" + key) << key;
    // Shows that the key with the embedded nul was not cut down to its first three characters.
    EXPECT_FALSE(settings->HasKey("nul"));
    EXPECT_EQ(settings->GetInt("plain"), 1);
    auto all = settings->All();
    ASSERT_EQ(all.size(), std::size(keys) + 1);
    // Strictly less, so the listing is in ascending byte order and holds no key twice.
    for (size_t i = 1; i < all.size(); ++i) EXPECT_LT(all[i - 1].key, all[i].key);
}

TEST_F(StoredSettingsTest, ZeroLengthFileIsAnEmptyDatabase) {
    WriteBytes(path, "");
    auto settings = OpenOk();
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->All().empty());
    settings->SetInt("Level", 2);
    EXPECT_EQ(settings->GetInt("Level"), 2);
    EXPECT_TRUE(DamagedFiles().empty());
    EXPECT_TRUE(pf::CapturedLog().empty());
}

// Both kinds of damage: bytes that are no database at all, and a database whose table page
// was overwritten. Opening twice in a row also shows that a second damaged file gets its own
// name rather than replacing the first.
TEST_F(StoredSettingsTest, DamagedFileIsMovedAsideWithItsCompanions) {
    const std::string kinds[] = {"garbage", "overwritten page"};
    for (const std::string& kind : kinds) {
        SCOPED_TRACE(kind);
        if (kind == "garbage") {
            WriteBytes(path, std::string(5000, '\x5a') + "not a database");
        } else {
            auto settings = OpenOk();
            // Enough rows to make the file at least two 4096-byte blocks long, which the overwrite
            // below needs.
            for (int i = 0; i < 200; ++i) settings->SetInt("key" + std::to_string(i), i);
            settings.reset();
            std::string bytes = ReadBytes(path);
            ASSERT_GE(bytes.size(), 8192u);
            // Replaces bytes 4096 to 8191 and leaves the first block, with SQLite's file header,
            // intact. Looking at the header alone would not reveal this damage.
            std::fill(bytes.begin() + 4096, bytes.begin() + 8192, '\xab');
            WriteBytes(path, bytes);
        }
        // The companions are written after the store above was closed, since closing a SQLite
        // database can remove files with these names.
        WriteBytes(path + "-wal", "fake wal");
        WriteBytes(path + "-shm", "fake shm");
        const std::string original = ReadBytes(path);
        // In the second pass the folder already holds the three files moved in the first, so new
        // ones are found by difference.
        const auto before = DamagedFiles();
        pf::ClearLog();

        auto settings = OpenOk();
        ASSERT_NE(settings, nullptr);

        auto after = DamagedFiles();
        std::vector<std::string> added;
        std::set_difference(after.begin(), after.end(), before.begin(), before.end(),
                            std::back_inserter(added));
        ASSERT_EQ(added.size(), 3u);  // the file, its -wal and its -shm
        const std::string moved = (dir / added[0]).string();
        // Sorted order puts the bare name first, as it is a prefix of the others, then -shm before
        // -wal.
        EXPECT_EQ(added[1], added[0] + "-shm");
        EXPECT_EQ(added[2], added[0] + "-wal");
        EXPECT_EQ(ReadBytes(moved), original);
        EXPECT_EQ(ReadBytes(moved + "-wal"), "fake wal");

        ASSERT_EQ(pf::CapturedLog().size(), 1u);
        const std::string& line = pf::CapturedLog()[0].text;
        EXPECT_EQ(line.find('\n'), std::string::npos) << line;
        // Only the start and the end of the line are fixed; the reason in the parentheses is left
        // open.
        EXPECT_TRUE(
            line.starts_with("Stored settings file " + path + " is not a readable database ("))
            << line;
        EXPECT_TRUE(line.ends_with("; moved it to " + moved + " and started with empty settings"))
            << line;

        EXPECT_TRUE(settings->All().empty());
        settings->SetInt("Money", 5);
        settings.reset();
        EXPECT_EQ(OpenOk()->GetInt("Money"), 5);
    }
}

TEST_F(StoredSettingsTest, UnopenablePathGivesNullAndAnErrorNamingIt) {
    const std::string paths[] = {
        (dir / "no-such-folder" / "settings.db").string(),
        dir.string(),  // a folder, not a file
    };
    for (const std::string& bad : paths) {
        std::string error;
        EXPECT_EQ(StoredSettings::Open(bad, &error), nullptr) << bad;
        EXPECT_NE(error.find(bad), std::string::npos) << error;
    }
    // A failed open must not create the missing folder as a side effect.
    EXPECT_FALSE(fs::exists(dir / "no-such-folder"));
    EXPECT_TRUE(fs::is_directory(dir));
    EXPECT_TRUE(DamagedFiles().empty());
}

TEST_F(StoredSettingsTest, DefaultPathFollowsTheDataHomeAndItsFolderIsCreated) {
    const char* oldXdg = std::getenv("XDG_DATA_HOME");
    const char* oldHome = std::getenv("HOME");
    const bool hadXdg = oldXdg != nullptr, hadHome = oldHome != nullptr;
    // Copied at once, because setenv may invalidate the pointers getenv returned. The flags keep
    // an unset variable apart from an empty one.
    const std::string savedXdg = hadXdg ? oldXdg : "", savedHome = hadHome ? oldHome : "";

    setenv("HOME", (dir / "home").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
    EXPECT_EQ(StoredSettings::DefaultPath(), (dir / "data/idle-defence/settings.db").string());
    // The XDG rules call for absolute paths, so a relative one counts as unset and the path under
    // HOME is used.
    setenv("XDG_DATA_HOME", "relative/is/ignored", 1);
    EXPECT_EQ(StoredSettings::DefaultPath(),
              (dir / "home/.local/share/idle-defence/settings.db").string());
    unsetenv("XDG_DATA_HOME");
    std::string defaultPath = StoredSettings::DefaultPath();
    EXPECT_EQ(defaultPath, (dir / "home/.local/share/idle-defence/settings.db").string());

    std::string error;
    auto settings = StoredSettings::Open(defaultPath, &error);
    // Nothing in this test makes the folder, so a successful open shows that DefaultPath or Open
    // did.
    EXPECT_NE(settings, nullptr) << error;
    EXPECT_TRUE(fs::exists(defaultPath));

    // The environment belongs to the whole process and must be put back for later tests. The
    // checks above are all EXPECT, so a failing one still reaches these lines.
    hadXdg ? setenv("XDG_DATA_HOME", savedXdg.c_str(), 1) : unsetenv("XDG_DATA_HOME");
    hadHome ? setenv("HOME", savedHome.c_str(), 1) : unsetenv("HOME");
}

}  // namespace
