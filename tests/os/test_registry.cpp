/*
 * Checks the registry against real files in a fresh directory per test. The fixture points two
 * environment variables at a user and a system file there, and Registry and the helper processes
 * find the files through them. Tests work in both directions: they write through Registry and
 * inspect the raw bytes, or plant raw bytes and read them through Registry. Between them they
 * cover name matching, damaged input, preservation of foreign content, concurrent writers and
 * files that must be refused.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <vector>

#include "childprocess.h"
#include "os/registry.h"

namespace st = os::status;
using os::Hive;
using os::Registry;

namespace {
// The trailing backslash is deliberate input: lookups without it must reach the same key, and the
// section header in the file is written without it.
const char* kGuiKey = "Software\\Zynetra, Inc.\\SDKGUILib\\";

class RegistryFiles : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = makeTempDir("registry");
        ASSERT_FALSE(dir_.empty());
        // Neither parent directory exists yet, so the first write through Registry has to create
        // them; a test that plants a file uses write(), which makes them itself.
        user_ = dir_ + "/config/zynvistrel/user.reg";
        system_ = dir_ + "/etc/system.reg";
        ::setenv("ZYN_REGISTRY_USER", user_.c_str(), 1);
        ::setenv("ZYN_REGISTRY_SYSTEM", system_.c_str(), 1);
    }
    void write(const std::string& path, const std::string& text) {
        std::string dir = path.substr(0, path.rfind('/'));
        // Creates the parents from the top down, since mkdir makes one level at a time. Starting
        // at 1 skips the root slash: for "/tmp/a/config" the loop makes "/tmp" and "/tmp/a", and
        // the call after it makes the last level. Levels that exist just fail with no effect.
        for (std::size_t i = 1; (i = dir.find('/', i)) != std::string::npos; ++i)
            ::mkdir(dir.substr(0, i).c_str(), 0700);
        ::mkdir(dir.c_str(), 0700);
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before Registry opens it. Binary mode and the string's own length keep NULs and
        // CRLF as given.
        std::ofstream(path, std::ios::binary) << text;
    }
    // A file that cannot be opened reads as an empty string, so a check that some text is absent
    // also passes when the file is missing.
    std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    std::string dir_, user_, system_;
};
}  // namespace

TEST_F(RegistryFiles, ValuesRoundTripWithKeysAndNamesComparedWithoutCase) {
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, kGuiKey));
    ASSERT_EQ(Registry::setString(Hive::CurrentUser, kGuiKey, "WatermarkOverride", "plain"), st::Success);
    ASSERT_EQ(
        Registry::setDword(Hive::LocalMachine, "Software\\Zynetra, Inc.", "EnhancedHaltStateDisable", 0x2a),
        st::Success);

    std::string text;
    EXPECT_EQ(Registry::getString(Hive::CurrentUser, "software\\zynetra, inc.\\sdkguilib",
                                  "watermarkoverride", text),
              st::Success);
    EXPECT_EQ(text, "plain");
    std::uint32_t n = 0;
    EXPECT_EQ(
        Registry::getDword(Hive::LocalMachine, "SOFTWARE\\ZYNETRA, INC.", "EnhancedHaltStateDisable", n),
        st::Success);
    EXPECT_EQ(n, 0x2au);
    // The hives are separate files.
    EXPECT_EQ(Registry::getDword(Hive::CurrentUser, "Software\\Zynetra, Inc.", "EnhancedHaltStateDisable", n),
              st::FileNotFound);
    // A value of the wrong type is told apart from a missing one: the string read as a dword gives
    // UnsupportedType, an unknown name FileNotFound.
    EXPECT_EQ(Registry::getDword(Hive::CurrentUser, kGuiKey, "WatermarkOverride", n), st::UnsupportedType);
    EXPECT_EQ(Registry::getString(Hive::CurrentUser, kGuiKey, "SupportURLOverride", text), st::FileNotFound);

    // No call created these two keys by themselves; they exist as parents of the GUI key. The
    // third name is only the beginning of a path component, which must not match.
    EXPECT_TRUE(Registry::keyExists(Hive::CurrentUser, "Software"));
    EXPECT_TRUE(Registry::keyExists(Hive::CurrentUser, "software\\zynetra, inc."));
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, "Software\\Zynetra"));

    // Overwriting keeps the name as first written; a changed type replaces the value.
    ASSERT_EQ(Registry::setDword(Hive::CurrentUser, kGuiKey, "WATERMARKOVERRIDE", 7), st::Success);
    EXPECT_EQ(Registry::getDword(Hive::CurrentUser, kGuiKey, "WatermarkOverride", n), st::Success);
    EXPECT_EQ(n, 7u);
    // The last write spelled the name in capitals, yet the file keeps the first spelling. A dword
    // is stored as eight hex digits, so 7 becomes 00000007.
    EXPECT_NE(read(user_).find("\"WatermarkOverride\"=dword:00000007"), std::string::npos);

    EXPECT_EQ(Registry::deleteValue(Hive::CurrentUser, kGuiKey, "watermarkoverride"), st::Success);
    EXPECT_EQ(Registry::deleteValue(Hive::CurrentUser, kGuiKey, "watermarkoverride"), st::FileNotFound);
    // Deleting the last value leaves its key in place, while deleting a key, as next, takes the
    // keys below it too.
    EXPECT_TRUE(Registry::keyExists(Hive::CurrentUser, kGuiKey));
    EXPECT_EQ(Registry::deleteKey(Hive::CurrentUser, "Software\\Zynetra, Inc."), st::Success);
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, kGuiKey));
    EXPECT_EQ(Registry::createKey(Hive::CurrentUser, "Software\\Empty"), st::Success);
    EXPECT_TRUE(Registry::keyExists(Hive::CurrentUser, "software\\empty"));
}

TEST_F(RegistryFiles, FileIsRegStyleTextPrivateToTheUserAndStringsKeepEveryCharacter) {
    // Holds the characters that would break a quoted one-line value if stored raw: backslash,
    // quote and newline, with a tab besides.
    const std::string tricky = "C:\\path \"quoted\"\nnext line\ttab";
    ASSERT_EQ(Registry::setString(Hive::CurrentUser, kGuiKey, "SupportURLOverride", tricky), st::Success);
    ASSERT_EQ(Registry::setString(Hive::CurrentUser, kGuiKey, "", "default value"), st::Success);
    std::string text;
    ASSERT_EQ(Registry::getString(Hive::CurrentUser, kGuiKey, "SupportURLOverride", text), st::Success);
    EXPECT_EQ(text, tricky);
    ASSERT_EQ(Registry::getString(Hive::CurrentUser, kGuiKey, "", text), st::Success);
    EXPECT_EQ(text, "default value");

    std::string file = read(user_);
    EXPECT_NE(file.find("[HKEY_CURRENT_USER\\Software\\Zynetra, Inc.\\SDKGUILib]\n"), std::string::npos);
    EXPECT_NE(file.find("@=\"default value\"\n"), std::string::npos);
    struct stat s {};
    ASSERT_EQ(::stat(user_.c_str(), &s), 0);
    EXPECT_EQ(s.st_mode & 0777, 0600u);
    // No temporary file is left beside it.
    std::unique_ptr<DIR, int (*)(DIR*)> d(::opendir((dir_ + "/config/zynvistrel").c_str()), ::closedir);
    std::vector<std::string> names;
    while (dirent* e = ::readdir(d.get())) {
        if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    }
    // readdir returns entries in no fixed order. The lock file is expected to remain after the
    // write.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"user.reg", "user.reg.lock"}));
}

TEST_F(RegistryFiles, MalformedFilesAreReadAsFarAsTheyAreValid) {
    struct Case {
        const char* what;
        std::string content;
    };
    const std::string good =
        "[HKEY_CURRENT_USER\\Software\\Zynetra, Inc.\\SDKGUILib]\n\"DownloadURLOverride\"=\"ok\"\n";
    // Each content surrounds or follows one good value with damage. In "bad value lines", b has
    // nine hex digits where a dword takes eight, and c is not hex. "Other root" names the same key
    // under the wrong hive, whose "no" must not win over "ok". The NUL case passes its length, 4,
    // because a plain literal would end at the first NUL.
    const Case cases[] = {
        {"garbage around", "\x01\x02 garbage\n" + good + "@@@\n\"x\"=\n[unclosed\n"},
        {"bad value lines", good + "\"a\"=\"unterminated\n\"b\"=dword:123456789\n\"c\"=dword:xyz\n\"d\"=\n"},
        {"truncated mid value", good + "\"TooShort\"=\"abc"},
        {"other root",
         "[HKEY_LOCAL_MACHINE\\Software\\Zynetra, Inc.\\SDKGUILib]\n\"DownloadURLOverride\"=\"no\"\n" + good},
        {"nul bytes and CRLF", std::string("\0\0\0\n", 4) +
                                   "[HKEY_CURRENT_USER\\Software\\Zynetra, Inc.\\SDKGUILib]\r\n"
                                   "\"DownloadURLOverride\"=\"ok\"\r\n"},
        {"bad escape", good + "\"e\"=\"bad \\q escape\"\n"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        write(user_, c.content);
        std::string text;
        os::Status s = Registry::getString(Hive::CurrentUser, kGuiKey, "DownloadURLOverride", text);
        // Empty content has no key to find, and the checks below do not apply to it.
        if (c.content.empty()) {
            EXPECT_EQ(s, st::FileNotFound) << c.what;
            continue;
        }
        EXPECT_EQ(s, st::Success) << c.what;
        EXPECT_EQ(text, "ok") << c.what;
        // The names of all cases are tried in each one; those a case does not contain are simply
        // missing, and those it does contain must have been dropped as invalid.
        for (const char* bad : {"a", "b", "c", "d", "e", "TooShort", "x"}) {
            EXPECT_EQ(Registry::getString(Hive::CurrentUser, kGuiKey, bad, text), st::FileNotFound)
                << c.what << bad;
        }
        // A write keeps what was valid.
        ASSERT_EQ(Registry::setDword(Hive::CurrentUser, kGuiKey, "Added", 1), st::Success) << c.what;
        EXPECT_EQ(Registry::getString(Hive::CurrentUser, kGuiKey, "DownloadURLOverride", text), st::Success)
            << c.what;
    }
    // Long random bytes never crash the reader.
    std::string noise;
    // A fixed seed gives the same noise on each run. The multiplication wraps, and the index comes
    // from the upper bits, since the low bits of such a generator repeat quickly. The literal has
    // 28 characters, so % 28 reaches each of them and never the terminating NUL. The results below
    // are ignored: returning at all is the test.
    std::uint32_t x = 12345;
    for (int i = 0; i < 200000; ++i) {
        x = x * 1103515245 + 12345;
        noise += static_cast<char>("[]\"\\=@\n:dwoHKEY_CURRENT_USER"[(x >> 16) % 28]);
    }
    write(user_, noise);
    std::string text;
    (void)Registry::getString(Hive::CurrentUser, kGuiKey, "x", text);
    (void)Registry::keyExists(Hive::CurrentUser, "Software");
}

TEST_F(RegistryFiles, ValuesOfOtherTypesAreKeptAcrossRewritesButNotRead) {
    write(user_,
          "[HKEY_CURRENT_USER\\Software\\Zynetra, Inc.\\SDKGUILib]\n\"Blob\"=hex:01,02\n"
          "\"Expand\"=hex(2):41,00\n");
    std::string text;
    std::uint32_t n = 0;
    // Either getter reports a type it does not handle as UnsupportedType, so a caller can tell
    // that the value exists.
    EXPECT_EQ(Registry::getString(Hive::CurrentUser, kGuiKey, "Blob", text), st::UnsupportedType);
    EXPECT_EQ(Registry::getDword(Hive::CurrentUser, kGuiKey, "Expand", n), st::UnsupportedType);
    // Forces a rewrite of the file, through which the two hex values must come out character for
    // character.
    ASSERT_EQ(Registry::setDword(Hive::CurrentUser, kGuiKey, "Other", 1), st::Success);
    std::string file = read(user_);
    EXPECT_NE(file.find("\"Blob\"=hex:01,02\n"), std::string::npos);
    EXPECT_NE(file.find("\"Expand\"=hex(2):41,00\n"), std::string::npos);
    ASSERT_EQ(Registry::setString(Hive::CurrentUser, kGuiKey, "Blob", "now text"), st::Success);
    EXPECT_EQ(Registry::getString(Hive::CurrentUser, kGuiKey, "Blob", text), st::Success);
    EXPECT_EQ(text, "now text");
}

TEST_F(RegistryFiles, ConcurrentWritersInSeveralProcessesLoseNothing) {
    constexpr int kWriters = 4, kEach = 40;
    std::vector<std::unique_ptr<ChildProcess>> writers;
    for (int i = 0; i < kWriters; ++i) {
        // All helpers start before any is waited for, so their writes overlap. They inherit the
        // user file's path from SetUp and share one key, with prefixes such as "w2_" keeping the
        // names apart. Each write updates the same file, so two that both began from the same old
        // content would lose a value.
        writers.push_back(std::make_unique<ChildProcess>(
            std::vector<std::string>{helperPath(), "reg-set", "Software\\Test", "w" + std::to_string(i) + "_",
                                     std::to_string(kEach)}));
    }
    // A helper prints "done" only after every write succeeded; on a failure it exits silently and
    // readLine returns nothing, which does not compare equal.
    for (auto& w : writers) EXPECT_EQ(w->readLine(), "done");
    for (int i = 0; i < kWriters; ++i) {
        for (int j = 0; j < kEach; ++j) {
            // No writer stores 999, as the values run from 0 to 39, so a read that leaves v
            // untouched shows up.
            std::uint32_t v = 999;
            ASSERT_EQ(Registry::getDword(Hive::CurrentUser, "Software\\Test",
                                         "w" + std::to_string(i) + "_" + std::to_string(j), v),
                      st::Success);
            EXPECT_EQ(v, static_cast<std::uint32_t>(j));
        }
    }
}

TEST_F(RegistryFiles, DefaultPathsFollowTheConfigHome) {
    ::unsetenv("ZYN_REGISTRY_USER");
    ::unsetenv("ZYN_REGISTRY_SYSTEM");
    ::setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
    EXPECT_EQ(Registry::filePath(Hive::CurrentUser), dir_ + "/zynvistrel/user.reg");
    // Only the computed path is compared; nothing is opened there. The next SetUp sets the two
    // file variables again, but HOME stays changed for the process.
    EXPECT_EQ(Registry::filePath(Hive::LocalMachine), "/etc/zynvistrel/system.reg");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", dir_.c_str(), 1);
    EXPECT_EQ(Registry::filePath(Hive::CurrentUser), dir_ + "/.config/zynvistrel/user.reg");
}

TEST_F(RegistryFiles, AFileThatCannotBeReadIsAnErrorAndIsNeverReplaced) {
    // A directory where the file should be (also what a stray mkdir of the default path leaves).
    ASSERT_EQ(::mkdir((dir_ + "/config").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((dir_ + "/config/zynvistrel").c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(user_.c_str(), 0700), 0);
    std::string text;
    std::uint32_t n = 0;
    const os::Status got = Registry::getString(Hive::CurrentUser, kGuiKey, "WatermarkOverride", text);
    EXPECT_NE(got, st::Success);
    // An unreadable file must not look like an absent one: a writer that took it for absent would
    // start from empty content and replace it.
    EXPECT_NE(got, st::FileNotFound);
    EXPECT_NE(Registry::getDword(Hive::CurrentUser, kGuiKey, "x", n), st::Success);
    // A plain bool has no room for the error, so unreadable counts as no key.
    EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, "Software"));
    EXPECT_NE(Registry::setDword(Hive::CurrentUser, kGuiKey, "x", 1), st::Success);
    EXPECT_NE(Registry::createKey(Hive::CurrentUser, "Software\\New"), st::Success);
    struct stat s {};
    ASSERT_EQ(::stat(user_.c_str(), &s), 0);
    EXPECT_TRUE(S_ISDIR(s.st_mode));

    // A file without read permission (root reads it anyway, so only checked for other users).
    if (::geteuid() != 0) {
        write(system_, "[HKEY_LOCAL_MACHINE\\Software]\n\"Kept\"=dword:00000001\n");
        // Write-only for the owner: a write could go through without the old content having been
        // read, which is how "Kept" would be lost.
        ASSERT_EQ(::chmod(system_.c_str(), 0200), 0);
        EXPECT_EQ(Registry::getDword(Hive::LocalMachine, "Software", "Kept", n), st::AccessDenied);
        EXPECT_NE(Registry::setDword(Hive::LocalMachine, "Software", "Other", 2), st::Success);
        ::chmod(system_.c_str(), 0600);
        // Permissions are restored first, because read() would otherwise return an empty string.
        EXPECT_NE(read(system_).find("\"Kept\"=dword:00000001"), std::string::npos);
    }
}

// A fifo in the file's place would block every read; a huge (or sparse) file would take minutes and
// gigabytes. Each is refused at once, and never replaced by a write.
TEST_F(RegistryFiles, AFifoOrAnOversizedFileIsRefusedWithoutWaitingOrReadingIt) {
    // Creates the parent directories and a file for the first plant to unlink.
    write(user_, "");
    struct Case {
        const char* what;
        void (*plant)(const std::string&);
        os::Status status;
    };
    const Case cases[] = {
        {"fifo", [](const std::string& f) { ASSERT_EQ(::unlink(f.c_str()) == 0 && ::mkfifo(f.c_str(), 0600) == 0, true); },
         st::AccessDenied},
        {"sparse file past the limit",
         [](const std::string& f) {
             ::unlink(f.c_str());
             // The unlink before this matters: the path still holds the fifo of the previous case,
             // and opening a fifo for writing blocks until a reader comes.
             std::ofstream(f) << "[HKEY_CURRENT_USER\\Software]\n\"x\"=dword:00000001\n";
             // Extends the file with a hole to one byte past the limit. The valid value at its
             // start would be found if the reader parsed the beginning before checking the size.
             ASSERT_EQ(::truncate(f.c_str(), static_cast<off_t>(Registry::kMaxFileBytes) + 1), 0);
         },
         st::InvalidData},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.plant(user_);
        std::uint32_t n = 0;
        EXPECT_EQ(Registry::getDword(Hive::CurrentUser, "Software", "x", n), c.status);
        EXPECT_FALSE(Registry::keyExists(Hive::CurrentUser, "Software"));
        EXPECT_EQ(Registry::setDword(Hive::CurrentUser, "Software", "y", 2), c.status);
        struct stat s {};
        ASSERT_EQ(::lstat(user_.c_str(), &s), 0);
        // The file type shows that the refused write did not put a regular file where the fifo
        // was.
        EXPECT_EQ(S_ISFIFO(s.st_mode), std::string(c.what) == "fifo");
    }
}

// The last of many keys and values is found, and a value written twice reads as its last line.
TEST_F(RegistryFiles, ManyKeysAndValuesAreFoundByNameWhateverTheirCase) {
    std::string text = "[HKEY_CURRENT_USER\\Software\\Big]\n";
    for (int i = 0; i < 20000; ++i) text += "\"Value" + std::to_string(i) + "\"=dword:" + std::to_string(i % 10) + "\n";
    for (int i = 0; i < 20000; ++i) text += "[HKEY_CURRENT_USER\\Software\\K" + std::to_string(i) + "]\n";
    // Opens the first key again under another case. Value19999 was 19999 % 10 = 9 in the first
    // section, so reading 7 proves that the later line wins, while Value0 proves that the sections
    // are merged and not replaced.
    text += "[HKEY_CURRENT_USER\\Software\\big]\n\"VALUE19999\"=dword:00000007\n";
    write(user_, text);
    std::uint32_t n = 0;
    EXPECT_EQ(Registry::getDword(Hive::CurrentUser, "software\\BIG", "value19999", n), st::Success);
    EXPECT_EQ(n, 7u);
    EXPECT_EQ(Registry::getDword(Hive::CurrentUser, "Software\\Big", "Value0", n), st::Success);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(Registry::keyExists(Hive::CurrentUser, "Software\\k19999"));
    EXPECT_EQ(Registry::getDword(Hive::CurrentUser, "Software\\Big", "Value20000", n), st::FileNotFound);
}

TEST_F(RegistryFiles, WritesChangeOnlyTheLinesOfWhatTheyWrite) {
    const std::string before =
        "Windows Registry Editor Version 5.00\n"
        "; kept: a comment\n"
        "\n"
        "[HKEY_LOCAL_MACHINE\\Software\\Other root]\n"
        "\"Theirs\"=dword:00000005\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Zynetra, Inc.\\SDKGUILib]\n"
        "\"Blob\"=hex:01,02,03,\\\n"
        "  04,05,06\n"
        "# a line the reader skips\n"
        "\"Old\"=\"one\"\n"
        "\"Gone\"=dword:00000001\n"
        "\n"
        "[HKEY_CURRENT_USER\\Software\\Other]\n"
        "\"Kept\"=\"x\"\n";
    write(user_, before);
    // The four writes cover the four kinds of edit: replace a line, add one to an existing
    // section, remove one, and add a whole section.
    ASSERT_EQ(Registry::setString(Hive::CurrentUser, kGuiKey, "old", "two"), st::Success);
    ASSERT_EQ(Registry::setDword(Hive::CurrentUser, kGuiKey, "New", 0x10), st::Success);
    ASSERT_EQ(Registry::deleteValue(Hive::CurrentUser, kGuiKey, "Gone"), st::Success);
    ASSERT_EQ(Registry::setDword(Hive::CurrentUser, "Software\\Added", "A", 1), st::Success);
    // "Old" keeps its spelling and place although it was set as "old". "New" goes after the
    // section's last value, ahead of the blank line, and the new key goes to the end with a blank
    // line before it. The comments, the other root and the continued hex value are untouched.
    EXPECT_EQ(read(user_),
              "Windows Registry Editor Version 5.00\n"
              "; kept: a comment\n"
              "\n"
              "[HKEY_LOCAL_MACHINE\\Software\\Other root]\n"
              "\"Theirs\"=dword:00000005\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Zynetra, Inc.\\SDKGUILib]\n"
              "\"Blob\"=hex:01,02,03,\\\n"
              "  04,05,06\n"
              "# a line the reader skips\n"
              "\"Old\"=\"two\"\n"
              "\"New\"=dword:00000010\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Other]\n"
              "\"Kept\"=\"x\"\n"
              "\n"
              "[HKEY_CURRENT_USER\\Software\\Added]\n"
              "\"A\"=dword:00000001\n");
    // The continued hex value is one value, not a broken one and a stray line.
    std::string text;
    EXPECT_EQ(Registry::getString(Hive::CurrentUser, kGuiKey, "Blob", text), st::UnsupportedType);
    // Replacing it takes all its lines.
    ASSERT_EQ(Registry::setDword(Hive::CurrentUser, kGuiKey, "Blob", 3), st::Success);
    // A leftover continuation line would show that only the first line of the old value was
    // replaced.
    EXPECT_EQ(read(user_).find("04,05,06"), std::string::npos);
    ASSERT_EQ(Registry::deleteKey(Hive::CurrentUser, "Software\\Zynetra, Inc."), st::Success);
    const std::string after = read(user_);
    EXPECT_NE(after.find("\"Theirs\"=dword:00000005"), std::string::npos);
    EXPECT_NE(after.find("; kept: a comment"), std::string::npos);
    EXPECT_EQ(after.find("SDKGUILib"), std::string::npos);
}

TEST_F(RegistryFiles, Utf16FilesAreReadAndStayUtf16) {
    // Builds little-endian UTF-16 with its byte order mark by adding a zero byte after each
    // character, which is right only for ASCII input.
    auto utf16 = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) {
            out += c;
            out += '\0';
        }
        return out;
    };
    write(user_, utf16("Windows Registry Editor Version 5.00\r\n\r\n"
                       "[HKEY_CURRENT_USER\\Software\\Zynetra, Inc.\\SDKGUILib]\r\n"
                       "\"DownloadURLOverride\"=\"ok\"\r\n"));
    std::string text;
    ASSERT_EQ(Registry::getString(Hive::CurrentUser, kGuiKey, "DownloadURLOverride", text), st::Success);
    EXPECT_EQ(text, "ok");
    ASSERT_EQ(Registry::setDword(Hive::CurrentUser, kGuiKey, "Added", 1), st::Success);
    // Byte equality shows that the added line follows the file's encoding and its CRLF endings,
    // with a single byte order mark at the front.
    EXPECT_EQ(read(user_), utf16("Windows Registry Editor Version 5.00\r\n\r\n"
                                 "[HKEY_CURRENT_USER\\Software\\Zynetra, Inc.\\SDKGUILib]\r\n"
                                 "\"DownloadURLOverride\"=\"ok\"\r\n"
                                 "\"Added\"=dword:00000001\r\n"));
    // One that could not be written back byte for byte is read but refused for writing.
    const std::string odd = utf16("[HKEY_CURRENT_USER\\Software]\r\n\"A\"=\"b\"\r\n") + "\x41";
    write(user_, odd);
    ASSERT_EQ(Registry::getString(Hive::CurrentUser, "Software", "A", text), st::Success);
    EXPECT_EQ(Registry::setDword(Hive::CurrentUser, "Software", "B", 2), st::InvalidData);
    EXPECT_EQ(read(user_), odd);
}
