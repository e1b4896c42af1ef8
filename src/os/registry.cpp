/*
 * Stores string and 32-bit values under backslash paths in .reg-style text files, one file per
 * hive. A read loads the whole file into a Document, looks the value up and drops the Document;
 * nothing is cached between calls. A write goes through update(), which holds a lock file, loads,
 * lets a callback edit the lines, and renames a new file into place. The lines are the truth and
 * the keys and values are only an index over them, so a callback that edits lines must call scan()
 * before it relies on the index again.
 */
#include "os/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace os {

namespace {

// An empty name is the key's default value, written as '@'. With raw set, text and dword hold
// nothing read from the file, and the getters answer UnsupportedType.
struct Value {
    std::string name;
    bool isDword = false;
    std::string text;
    std::uint32_t dword = 0;
    // A value of a type we do not read ("hex:...", "hex(2):..."): never rewritten, only read as such.
    bool raw = false;
    std::size_t first = 0, last = 0;  // the file lines it stands on (hex values continue with '\')
};

// One "[root\key]" header and the lines after it, up to the next header.
struct Section {
    std::size_t header = 0, end = 0;
};

// One key may stand under several headers in the file; they share this entry, and sections lists
// them in file order.
struct Key {
    std::string path;  // components joined by '\', without the root, case as first written
    std::vector<Value> values;
    std::vector<Section> sections;
    std::unordered_map<std::string, std::size_t> byName;  // lower-case value name -> index in values
};

// The file as lines, so a write changes only the lines of the values and keys it touches: comments,
// the other root's keys, values of other types and lines we cannot read all stay as they were.
struct Document {
    std::vector<std::string> lines;  // without '\n'; a '\r' before it stays on the line
    enum class Encoding { Utf8, Utf8Bom, Utf16Le, Utf16Be } encoding = Encoding::Utf8;
    std::vector<Key> keys;  // what the lines say, for our root
    // Indexes rather than pointers, because keys grows while scan() runs and a reallocation would
    // leave pointers dangling.
    std::unordered_map<std::string, std::size_t> byPath;  // lower-case path -> index in keys
    // False when the lines do not give the file back byte for byte (a UTF-16 file of an odd length or
    // with a lone surrogate): such a file is read but never rewritten.
    bool exact = true;

    Key* find(std::string_view path);
    bool exists(std::string_view path) const;
    // The first line decides for the whole file; line() then gives new lines the same ending,
    // while serialise() adds the '\n'.
    bool crlf() const { return !lines.empty() && !lines[0].empty() && lines[0].back() == '\r'; }
    std::string line(std::string text) const { return crlf() ? text + '\r' : text; }
};
// ASCII only and independent of the locale: bytes of a multi-byte UTF-8 character pass unchanged,
// so accented letters still differ by case.
char lower(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool sameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// "A\\B\\" and "\\A\\\\B" both name A\B.
std::string normalise(std::string_view path) {
    std::string out;
    std::size_t i = 0;
    while (i < path.size()) {
        std::size_t j = path.find('\\', i);
        if (j == std::string_view::npos) j = path.size();
        if (j > i) {
            if (!out.empty()) out += '\\';
            out.append(path.substr(i, j - i));
        }
        i = j + 1;
    }
    return out;
}

// The character after the prefix must be a backslash: with key A\B, the path A\B\C is below it and
// A\BC is not. The empty key is the root, and everything is below it.
bool isBelow(std::string_view path, std::string_view key) {
    return key.empty() || sameText(path, key) ||
           (path.size() > key.size() && path[key.size()] == '\\' &&
            sameText(path.substr(0, key.size()), key));
}

// A quoted text with .reg escapes, starting at s[i] == '"'; i ends past the closing quote.
std::optional<std::string> parseQuoted(std::string_view s, std::size_t& i) {
    if (i >= s.size() || s[i] != '"') return std::nullopt;
    std::string out;
    for (++i; i < s.size(); ++i) {
        char c = s[i];
        if (c == '"') {
            ++i;
            return out;
        }
        if (c != '\\') {
            out += c;
            continue;
        }
        // A backslash as the last character has nothing to escape, and an unknown escape also
        // fails the whole text instead of being guessed at.
        if (++i >= s.size()) return std::nullopt;
        switch (s[i]) {
            case '\\':
                out += '\\';
                break;
            case '"':
                out += '"';
                break;
            case 'n':
                out += '\n';
                break;
            case 'r':
                out += '\r';
                break;
            case 't':
                out += '\t';
                break;
            case '0':
                out += '\0';
                break;
            default:
                return std::nullopt;
        }
    }
    return std::nullopt;
}

// The inverse of parseQuoted(). Line breaks must be escaped because a raw one would split the
// value over two entries of Document::lines; C:\a becomes "C:\\a".
std::string quote(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        switch (c) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\0':
                out += "\\0";
                break;
            default:
                out += c;
        }
    }
    return out + "\"";
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

// The line must not be empty, since line[0] is read at once; scan() checks that. Null means the
// line is malformed and is skipped. No blank is accepted between the name and '='.
std::optional<Value> parseValueLine(std::string_view line) {
    Value v;
    std::size_t i = 0;
    if (line[0] == '@') {
        i = 1;
    } else {
        auto name = parseQuoted(line, i);
        if (!name) return std::nullopt;
        v.name = *name;
    }
    if (i >= line.size() || line[i] != '=') return std::nullopt;
    std::string_view data = trim(line.substr(i + 1));
    if (!data.empty() && data[0] == '"') {
        std::size_t j = 0;
        auto text = parseQuoted(data, j);
        if (!text || j != data.size()) return std::nullopt;
        v.text = *text;
        return v;
    }
    constexpr std::string_view kDword = "dword:";
    // Strictly longer, so "dword:" without digits does not match here; it falls through to the
    // test for other types below and becomes raw.
    if (data.size() > kDword.size() && sameText(data.substr(0, kDword.size()), kDword)) {
        std::string_view hex = data.substr(kDword.size());
        // Eight hex digits fill the 32 bits exactly; a ninth would shift the first one out.
        if (hex.size() > 8) return std::nullopt;
        std::uint32_t n = 0;
        for (char c : hex) {
            int d = (c >= '0' && c <= '9')                 ? c - '0'
                    : (lower(c) >= 'a' && lower(c) <= 'f') ? lower(c) - 'a' + 10
                                                           : -1;
            if (d < 0) return std::nullopt;
            // Each digit moves the earlier ones up four bits: "1f" gives 1, then 1 << 4 | 15 = 31.
            n = n << 4 | static_cast<std::uint32_t>(d);
        }
        v.isDword = true;
        v.dword = n;
        return v;
    }
    std::size_t colon = data.find(':');
    if (colon != std::string_view::npos && colon > 0 &&
        data.substr(0, colon).find_first_not_of(
            "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789()") == std::string_view::npos) {
        v.raw = true;
        return v;
    }
    return std::nullopt;
}


// Names and paths compare without case: the indexes hold them lower-cased.
std::string folded(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower(c);
    return out;
}

Value* findValue(Key& key, std::string_view name) {
    const auto it = key.byName.find(folded(name));
    return it == key.byName.end() ? nullptr : &key.values[it->second];
}

Key* Document::find(std::string_view path) {
    const auto it = byPath.find(folded(path));
    return it == byPath.end() ? nullptr : &keys[it->second];
}

// Matches keys below the path too, so A exists when the file has only a header for A\B, although
// find() would return null for A. The root always exists.
bool Document::exists(std::string_view path) const {
    for (const Key& k : keys) {
        if (isBelow(k.path, path)) return true;
    }
    return path.empty();
}

// Where a value line continues: a value that is not a quoted string ends its line with '\' when it
// goes on ("hex:01,02,\" then "  03,04").
bool continues(std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return false;
    std::string_view data = trim(line.substr(eq + 1));
    return !data.empty() && data[0] != '"' && data.back() == '\\';
}

// A continuation is never a header or a value of its own, so a value written after a line that ends
// in '\' is not taken into it.
bool isContinuation(std::string_view line) {
    line = trim(line);
    return line.empty() || (line[0] != '[' && line[0] != '"' && line[0] != '@');
}

// Reads the lines again into keys and values; called after every change of the lines.
void scan(Document& doc, std::string_view root) {
    // Pointers and line numbers taken from the old index end here. An edit of the lines without
    // this call leaves first, last and the sections pointing at the wrong lines.
    doc.keys.clear();
    doc.byPath.clear();
    Key* current = nullptr;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        std::string_view line = trim(doc.lines[i]);
        if (!line.empty() && line[0] == '[') {
            // Any header closes the section before it, even one for another root or one without
            // its ']'; the values under such a header are then skipped because current stays null.
            if (current) current->sections.back().end = i;
            current = nullptr;
            if (line.back() != ']') continue;
            std::string_view name = line.substr(1, line.size() - 2);
            if (name.size() < root.size() || !sameText(name.substr(0, root.size()), root)) continue;
            std::string_view rest = name.substr(root.size());
            // What follows the root name must be empty or start a path, so HKEY_CURRENT_USERS is
            // not taken for HKEY_CURRENT_USER.
            if (!rest.empty() && rest[0] != '\\') continue;
            const std::string path = normalise(rest);
            current = doc.find(path);
            if (!current) {
                doc.byPath.emplace(folded(path), doc.keys.size());
                doc.keys.push_back(Key{path, {}, {}, {}});
                current = &doc.keys.back();
            }
            current->sections.push_back(Section{i, doc.lines.size()});
            continue;
        }
        if (!current || line.empty() || (line[0] != '"' && line[0] != '@')) continue;
        const std::size_t first = i;
        std::string joined(line);
        // Each round drops the trailing backslash and appends the next trimmed line, so "hex:01,\"
        // and "  02" join as "hex:01,02" and i stops on the value's last line.
        while (continues(joined) && i + 1 < doc.lines.size() && isContinuation(doc.lines[i + 1])) {
            joined.pop_back();
            joined += trim(doc.lines[++i]);
        }
        // A line that does not parse gets no entry but stays in lines, so a later write gives it
        // back.
        if (auto v = parseValueLine(joined)) {
            v->first = first;
            v->last = i;
            // When a name repeats, the later line wins and takes over the slot, so first and last
            // describe that line only; the earlier one is no longer indexed.
            if (Value* old = findValue(*current, v->name)) {
                *old = std::move(*v);
            } else {
                current->byName.emplace(folded(v->name), current->values.size());
                current->values.push_back(std::move(*v));
            }
        }
    }
}

std::string valueLine(const Value& v) {
    std::string out = (v.name.empty() ? std::string("@") : quote(v.name)) + '=';
    if (v.isDword) {
        char hex[16];
        std::snprintf(hex, sizeof hex, "dword:%08x", v.dword);
        return out + hex;
    }
    return out + quote(v.text);
}

void appendUtf8(std::string& out, std::uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | c >> 6);
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | c >> 12);
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | c >> 18);
        out += static_cast<char>(0x80 | (c >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (c >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// A UTF-16 file (as another system's registry editor exports it) is read as UTF-8 and written back
// in UTF-16 with its byte order mark. A lone surrogate reads as U+FFFD and makes the file inexact.
std::string fromUtf16(std::string_view bytes, bool bigEndian, bool& exact) {
    std::string out;
    // An odd length leaves half a unit that the loop below cannot read, so the text loses it and
    // the file is marked inexact.
    exact = bytes.size() % 2 == 0;
    auto unit = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return bigEndian ? std::uint32_t{a} << 8 | b : std::uint32_t{b} << 8 | a;
    };
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        std::uint32_t c = unit(i);
        // A high surrogate needs a complete low one after it, hence i + 3. D83D DE00 gives 10000 +
        // (3D << 10) + 200 = 1F600 in hex, and i skips the second unit.
        if (c >= 0xD800 && c < 0xDC00 && i + 3 < bytes.size() && unit(i + 2) >= 0xDC00 && unit(i + 2) < 0xE000) {
            c = 0x10000 + ((c - 0xD800) << 10) + (unit(i + 2) - 0xDC00);
            i += 2;
        } else if (c >= 0xD800 && c < 0xE000) {
            c = 0xFFFD;
            exact = false;
        }
        appendUtf8(out, c);
    }
    return out;
}

std::string toUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    auto put = [&](std::uint32_t u) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        out += bigEndian ? hi : lo;
        out += bigEndian ? lo : hi;
    };
    // The mark goes first because parse() cut it off; put() orders its bytes, giving FF FE for
    // little-endian and FE FF for big-endian.
    put(0xFEFF);
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        // The top bits of the lead byte give the length: E2 >> 4 is 14, so three bytes. A stray
        // continuation byte matches no pattern and gives 0.
        const int n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        std::uint32_t c = n == 1 ? b : n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
        bool ok = n > 0 && i + static_cast<std::size_t>(n) <= text.size();
        for (int k = 1; ok && k < n; ++k) {
            const auto t = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            ok = (t >> 6) == 2;
            c = c << 6 | (t & 0x3F);
        }
        if (!ok) c = 0xFFFD;
        // After a bad sequence only one byte is skipped, so decoding picks up again at the next
        // valid lead byte.
        i += ok ? static_cast<std::size_t>(n) : 1;
        if (c >= 0x10000) {
            // The reverse of the sum in fromUtf16(): 1F600 - 10000 = F600, whose top ten bits 3D
            // give D83D and whose low ten bits 200 give DE00.
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

Document parse(std::string content, std::string_view root) {
    Document doc;
    using E = Document::Encoding;
    // The byte order mark alone picks the encoding; without one the bytes are taken as UTF-8. It
    // is removed here so that it cannot hide a '[' at the start of the first line.
    if (content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0xFF &&
        static_cast<unsigned char>(content[1]) == 0xFE) {
        doc.encoding = E::Utf16Le;
        content = fromUtf16(std::string_view(content).substr(2), false, doc.exact);
    } else if (content.size() >= 2 && static_cast<unsigned char>(content[0]) == 0xFE &&
               static_cast<unsigned char>(content[1]) == 0xFF) {
        doc.encoding = E::Utf16Be;
        content = fromUtf16(std::string_view(content).substr(2), true, doc.exact);
    } else if (content.rfind("\xEF\xBB\xBF", 0) == 0) {
        doc.encoding = E::Utf8Bom;
        content.erase(0, 3);
    }
    for (std::size_t pos = 0; pos < content.size();) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        doc.lines.push_back(content.substr(pos, end - pos));
        pos = end + 1;
    }
    scan(doc, root);
    return doc;
}

std::string serialise(const Document& doc) {
    std::string text;
    for (const std::string& l : doc.lines) text += l + '\n';
    using E = Document::Encoding;
    switch (doc.encoding) {
        case E::Utf8:
            return text;
        case E::Utf8Bom:
            return "\xEF\xBB\xBF" + text;
        case E::Utf16Le:
            return toUtf16(text, false);
        case E::Utf16Be:
            return toUtf16(text, true);
    }
    return text;
}

// The default argument is evaluated at each call, so errno is read there; callers that run another
// system call first must save it, as load() does around close().
Status errnoStatus(int error = errno) {
    return error == EACCES || error == EPERM || error == EROFS ? status::AccessDenied : status::GenFailure;
}

// Said once per file and problem on standard error: the status alone would not tell which file or why.
void complain(const std::string& path, const std::string& what) {
    static std::mutex said;
    static std::set<std::string> already;
    std::lock_guard lock(said);
    if (already.insert(path + what).second) std::fprintf(stderr, "zynvistrel: registry %s: %s\n", path.c_str(), what.c_str());
}

// A missing file is an empty hive; any other failure to read it (no permission, a directory in its
// place, not a plain file, larger than kMaxFileBytes) is an error, so a read reports it and a write
// never replaces a file it could not read. Opening never waits (a fifo in its place).
Status load(Hive hive, Document& doc) {
    doc = Document{};
    const std::string path = Registry::filePath(hive);
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return errno == ENOENT ? status::Success : errnoStatus();
    struct stat st {};
    // The open descriptor is examined rather than the path, so the checks concern the very file
    // that is read below. Opening a directory for reading succeeds, and it is this test that turns
    // it away.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        complain(path, "is not a regular file, so it is not read");
        return status::AccessDenied;
    }
    if (st.st_size > static_cast<off_t>(Registry::kMaxFileBytes)) {
        ::close(fd);
        complain(path, "is larger than the limit of " + std::to_string(Registry::kMaxFileBytes >> 20) +
                           " MiB, so it is not read");
        return status::InvalidData;
    }
    std::string content;
    char buffer[65536];
    for (;;) {
        // The size can change after fstat(), so it is checked again as the data arrives; content
        // overshoots the limit by at most one buffer.
        if (content.size() > Registry::kMaxFileBytes) {
            ::close(fd);
            complain(path, "grew past the limit of " + std::to_string(Registry::kMaxFileBytes >> 20) +
                               " MiB while it was read, so it is not read");
            return status::InvalidData;
        }
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            const int error = errno;
            ::close(fd);
            return errnoStatus(error);
        }
        if (n == 0) break;
        content.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    doc = parse(std::move(content), Registry::rootName(hive));
    return status::Success;
}

Status makeParents(const std::string& file, mode_t mode) {
    for (std::size_t i = 1; (i = file.find('/', i)) != std::string::npos; ++i) {
        std::string dir = file.substr(0, i);
        if (::mkdir(dir.c_str(), mode) != 0 && errno != EEXIST) return errnoStatus();
    }
    return status::Success;
}

// Read-modify-write under the file's lock, so concurrent writers in other processes never lose
// each other's changes; the new file replaces the old in one rename.
template <class Change>
Status update(Hive hive, Change change) {
    const std::string path = Registry::filePath(hive);
    const bool user = hive == Hive::CurrentUser;
    if (Status s = makeParents(path, user ? 0700 : 0755); s != status::Success) return s;
    // The lock sits on a file of its own because rename() puts a new inode at path: a lock on the
    // old file would not exclude a writer that opens the new one.
    int lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return errnoStatus();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    // Polled every 2 ms instead of blocking, so a stuck holder costs about five seconds and then
    // SemTimeout. Each call has its own descriptor, so threads of one process exclude each other
    // as well.
    while (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(lockFd);
            return status::SemTimeout;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Document doc;
    // Loaded only now, under the lock; a copy read earlier could miss another writer's change and
    // undo it.
    Status s = load(hive, doc);
    if (s == status::Success && !doc.exact) s = status::InvalidData;
    if (s == status::Success && doc.lines.empty()) doc.lines.push_back("; zynvistrel registry");
    // Any status other than Success leaves the file untouched; deleteValue() and deleteKey()
    // answer FileNotFound this way.
    if (s == status::Success) s = change(doc);
    if (s == status::Success) {
        static std::atomic<unsigned> counter{0};
        // Beside the target, since rename() works only within one filesystem. Process id and
        // counter keep the names of concurrent writers apart, and O_EXCL refuses a leftover of the
        // same name.
        std::string temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        struct stat st {};
        // Taken from the file being replaced, because the rename would otherwise reset its
        // permissions; a first write asks for 0600 or 0644.
        mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : (user ? 0600 : 0644);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            s = errnoStatus();
        } else {
            std::string text = serialise(doc);
            std::size_t done = 0;
            while (done < text.size()) {
                ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
            // The data must reach the disk before the rename, or a crash could leave the name on
            // an incomplete file.
            bool ok = done == text.size() && ::fsync(fd) == 0;
            ::close(fd);
            if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
                s = ok ? errnoStatus() : status::GenFailure;
                ::unlink(temp.c_str());
            }
        }
    }
    ::flock(lockFd, LOCK_UN);
    ::close(lockFd);
    return s;
}

void eraseLines(Document& doc, std::size_t first, std::size_t endExclusive) {
    doc.lines.erase(doc.lines.begin() + static_cast<std::ptrdiff_t>(first),
                    doc.lines.begin() + static_cast<std::ptrdiff_t>(endExclusive));
}

// A new key goes at the end of the file, after a blank line.
Key& appendKey(Document& doc, Hive hive, const std::string& path) {
    if (!doc.lines.empty() && !trim(doc.lines.back()).empty()) doc.lines.push_back(doc.line(""));
    std::string header = "[" + std::string(Registry::rootName(hive)) + (path.empty() ? "" : "\\") + path + "]";
    doc.lines.push_back(doc.line(std::move(header)));
    // Rebuilds the index, so pointers to keys that the caller holds from before are invalid; the
    // returned reference belongs to the new one.
    scan(doc, Registry::rootName(hive));
    return *doc.find(path);
}

Status setValue(Hive hive, std::string_view key, Value value) {
    return update(hive, [&](Document& doc) {
        const std::string path = normalise(key);
        Key* k = doc.find(path);
        if (!k) k = &appendKey(doc, hive, path);
        if (Value* old = findValue(*k, value.name)) {
            // The value's line(s) are replaced in place; the name keeps its case as first written.
            value.name = old->name;
            const std::size_t at = old->first;
            eraseLines(doc, at, old->last + 1);
            doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), doc.line(valueLine(value)));
        } else {
            // A new value goes after the last line of the key's last section that is not blank.
            const Section s = k->sections.back();
            // With the header at 3, end at 7 and blank lines at 5 and 6, the value goes in at 5.
            // The bound keeps it below the header when the section is empty.
            std::size_t at = s.end;
            while (at > s.header + 1 && trim(doc.lines[at - 1]).empty()) --at;
            doc.lines.insert(doc.lines.begin() + static_cast<std::ptrdiff_t>(at), doc.line(valueLine(value)));
        }
        scan(doc, Registry::rootName(hive));
        return status::Success;
    });
}

std::optional<Value> getValue(Hive hive, std::string_view key, std::string_view name, Status& s) {
    Document doc;
    s = load(hive, doc);
    if (s != status::Success) return std::nullopt;
    s = status::FileNotFound;
    Key* k = doc.find(normalise(key));
    if (!k) return std::nullopt;
    Value* v = findValue(*k, name);
    if (!v) return std::nullopt;
    s = status::Success;
    return *v;
}

}  // namespace

std::string_view Registry::rootName(Hive hive) {
    return hive == Hive::CurrentUser ? "HKEY_CURRENT_USER" : "HKEY_LOCAL_MACHINE";
}

std::string Registry::filePath(Hive hive) {
    if (hive == Hive::LocalMachine) {
        const char* p = std::getenv("ZYN_REGISTRY_SYSTEM");
        return p && *p ? p : "/etc/zynvistrel/system.reg";
    }
    if (const char* p = std::getenv("ZYN_REGISTRY_USER"); p && *p) return p;
    // A relative XDG_CONFIG_HOME is ignored, as the result would depend on the working directory.
    if (const char* p = std::getenv("XDG_CONFIG_HOME"); p && *p == '/')
        return std::string(p) + "/zynvistrel/user.reg";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/zynvistrel/user.reg";
}

Status Registry::getString(Hive hive, std::string_view key, std::string_view name, std::string& out) {
    Status s = status::Success;
    auto v = getValue(hive, key, name, s);
    if (!v) return s;
    if (v->isDword || v->raw) return status::UnsupportedType;
    out = v->text;
    return status::Success;
}

Status Registry::getDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t& out) {
    Status s = status::Success;
    auto v = getValue(hive, key, name, s);
    if (!v) return s;
    if (!v->isDword || v->raw) return status::UnsupportedType;
    out = v->dword;
    return status::Success;
}

Status Registry::setString(Hive hive, std::string_view key, std::string_view name, std::string_view value) {
    Value v;
    v.name = std::string(name);
    v.text = std::string(value);
    return setValue(hive, key, std::move(v));
}

Status Registry::setDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value) {
    Value v;
    v.name = std::string(name);
    v.isDword = true;
    v.dword = value;
    return setValue(hive, key, std::move(v));
}

Status Registry::deleteValue(Hive hive, std::string_view key, std::string_view name) {
    return update(hive, [&](Document& doc) {
        const std::string path = normalise(key);
        Status s = status::FileNotFound;
        // A value written twice in the file is removed everywhere, so an older line does not reappear.
        for (Key* k = doc.find(path); k;) {
            // scan() indexes only the last of several equal names, so with copies at 4 and 9 the
            // first round erases 9, the second finds and erases 4, and the third stops. One hit is
            // enough for Success.
            Value* v = findValue(*k, name);
            if (!v) break;
            eraseLines(doc, v->first, v->last + 1);
            scan(doc, Registry::rootName(hive));
            k = doc.find(path);
            s = status::Success;
        }
        return s;
    });
}

Status Registry::createKey(Hive hive, std::string_view key) {
    std::string path = normalise(key);
    // The root needs no header, so neither file nor lock is touched.
    if (path.empty()) return status::Success;
    return update(hive, [&](Document& doc) {
        if (!doc.find(path)) appendKey(doc, hive, path);
        return status::Success;
    });
}

Status Registry::deleteKey(Hive hive, std::string_view key) {
    std::string path = normalise(key);
    // An empty path would match every key of the hive, so it is refused.
    if (path.empty()) return status::AccessDenied;
    return update(hive, [&](Document& doc) {
        std::vector<Section> doomed;
        for (const Key& k : doc.keys) {
            if (isBelow(k.path, path)) doomed.insert(doomed.end(), k.sections.begin(), k.sections.end());
        }
        if (doomed.empty()) return status::FileNotFound;
        // Erased from the bottom up, so the line numbers of the sections still to go stay right:
        // with [2, 5) and [8, 10), erasing the first one first would move the second to 5.
        std::sort(doomed.begin(), doomed.end(), [](const Section& a, const Section& b) { return a.header > b.header; });
        for (const Section& s : doomed) eraseLines(doc, s.header, s.end);
        scan(doc, Registry::rootName(hive));
        return status::Success;
    });
}

bool Registry::keyExists(Hive hive, std::string_view key) {
    Document doc;
    // A file that cannot be read gives false too, so false does not prove that the key is absent.
    return load(hive, doc) == status::Success && doc.exists(normalise(key));
}

}  // namespace os
