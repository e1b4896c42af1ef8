#include "os/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <thread>
#include <vector>

namespace os {

namespace {

struct Value {
    std::string name;
    bool isDword = false;
    std::string text;
    std::uint32_t dword = 0;
    // A value of a type we do not read ("hex:...", "hex(2):..."): kept as written, so a rewrite
    // of the file does not lose it.
    std::optional<std::string> raw;
};

struct Key {
    std::string path;  // components joined by '\', without the root, case as first written
    std::vector<Value> values;
};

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

bool isBelow(std::string_view path, std::string_view key) {
    return key.empty() || sameText(path, key) ||
           (path.size() > key.size() && path[key.size()] == '\\' &&
            sameText(path.substr(0, key.size()), key));
}

struct Document {
    std::vector<Key> keys;

    Key* find(std::string_view path) {
        for (Key& k : keys) {
            if (sameText(k.path, path)) return &k;
        }
        return nullptr;
    }
    Key& ensure(std::string_view path) {
        if (Key* k = find(path)) return *k;
        keys.push_back(Key{std::string(path), {}});
        return keys.back();
    }
    bool exists(std::string_view path) const {
        for (const Key& k : keys) {
            if (isBelow(k.path, path)) return true;
        }
        return path.empty();
    }
};

Value* findValue(Key& key, std::string_view name) {
    for (Value& v : key.values) {
        if (sameText(v.name, name)) return &v;
    }
    return nullptr;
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
    if (data.size() > kDword.size() && sameText(data.substr(0, kDword.size()), kDword)) {
        std::string_view hex = data.substr(kDword.size());
        if (hex.size() > 8) return std::nullopt;
        std::uint32_t n = 0;
        for (char c : hex) {
            int d = (c >= '0' && c <= '9')                 ? c - '0'
                    : (lower(c) >= 'a' && lower(c) <= 'f') ? lower(c) - 'a' + 10
                                                           : -1;
            if (d < 0) return std::nullopt;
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
        v.raw = std::string(data);
        return v;
    }
    return std::nullopt;
}

Document parse(const std::string& content, std::string_view root) {
    Document doc;
    Key* current = nullptr;
    std::size_t pos = 0;
    while (pos < content.size()) {
        std::size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string_view line = trim(std::string_view(content).substr(pos, end - pos));
        pos = end + 1;
        if (line.empty() || line[0] == ';' || line[0] == '#') continue;
        if (line[0] == '[') {
            current = nullptr;
            if (line.back() != ']') continue;
            std::string_view name = line.substr(1, line.size() - 2);
            if (name.size() < root.size() || !sameText(name.substr(0, root.size()), root)) continue;
            std::string_view rest = name.substr(root.size());
            if (!rest.empty() && rest[0] != '\\') continue;
            current = &doc.ensure(normalise(rest));
            continue;
        }
        if (!current || (line[0] != '"' && line[0] != '@')) continue;
        if (auto v = parseValueLine(line)) {
            if (Value* old = findValue(*current, v->name)) {
                *old = std::move(*v);
            } else {
                current->values.push_back(std::move(*v));
            }
        }
    }
    return doc;
}

std::string serialise(const Document& doc, std::string_view root) {
    std::ostringstream out;
    out << "; zynvistrel registry\n";
    for (const Key& k : doc.keys) {
        out << "\n[" << root << (k.path.empty() ? "" : "\\") << k.path << "]\n";
        for (const Value& v : k.values) {
            out << (v.name.empty() ? std::string("@") : quote(v.name)) << '=';
            if (v.raw) {
                out << *v.raw << '\n';
            } else if (v.isDword) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "dword:%08x", v.dword);
                out << hex << '\n';
            } else {
                out << quote(v.text) << '\n';
            }
        }
    }
    return out.str();
}

Document load(Hive hive) {
    std::ifstream in(Registry::filePath(hive), std::ios::binary);
    if (!in) return {};
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return parse(content, Registry::rootName(hive));
}

Status errnoStatus() {
    return errno == EACCES || errno == EPERM || errno == EROFS ? status::AccessDenied : status::GenFailure;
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
    int lockFd = ::open((path + ".lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0) return errnoStatus();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (::flock(lockFd, LOCK_EX | LOCK_NB) != 0) {
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
            ::close(lockFd);
            return status::SemTimeout;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    Document doc = load(hive);
    Status s = change(doc);
    if (s == status::Success) {
        static std::atomic<unsigned> counter{0};
        std::string temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(counter++);
        struct stat st {};
        mode_t mode = ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : (user ? 0600 : 0644);
        int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0) {
            s = errnoStatus();
        } else {
            std::string text = serialise(doc, Registry::rootName(hive));
            std::size_t done = 0;
            while (done < text.size()) {
                ssize_t n = ::write(fd, text.data() + done, text.size() - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) break;
                done += static_cast<std::size_t>(n);
            }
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

Status setValue(Hive hive, std::string_view key, Value value) {
    return update(hive, [&](Document& doc) {
        Key& k = doc.ensure(normalise(key));
        if (Value* old = findValue(k, value.name)) {
            value.name = old->name;
            *old = std::move(value);
        } else {
            k.values.push_back(std::move(value));
        }
        return status::Success;
    });
}

std::optional<Value> getValue(Hive hive, std::string_view key, std::string_view name) {
    Document doc = load(hive);
    Key* k = doc.find(normalise(key));
    if (!k) return std::nullopt;
    Value* v = findValue(*k, name);
    if (!v) return std::nullopt;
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
    if (const char* p = std::getenv("XDG_CONFIG_HOME"); p && *p == '/')
        return std::string(p) + "/zynvistrel/user.reg";
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : "/tmp") + "/.config/zynvistrel/user.reg";
}

Status Registry::getString(Hive hive, std::string_view key, std::string_view name, std::string& out) {
    auto v = getValue(hive, key, name);
    if (!v) return status::FileNotFound;
    if (v->isDword || v->raw) return status::UnsupportedType;
    out = v->text;
    return status::Success;
}

Status Registry::getDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t& out) {
    auto v = getValue(hive, key, name);
    if (!v) return status::FileNotFound;
    if (!v->isDword || v->raw) return status::UnsupportedType;
    out = v->dword;
    return status::Success;
}

Status Registry::setString(Hive hive, std::string_view key, std::string_view name, std::string_view value) {
    return setValue(hive, key, Value{std::string(name), false, std::string(value), 0, std::nullopt});
}

Status Registry::setDword(Hive hive, std::string_view key, std::string_view name, std::uint32_t value) {
    return setValue(hive, key, Value{std::string(name), true, {}, value, std::nullopt});
}

Status Registry::deleteValue(Hive hive, std::string_view key, std::string_view name) {
    return update(hive, [&](Document& doc) {
        Key* k = doc.find(normalise(key));
        if (!k) return status::FileNotFound;
        for (auto it = k->values.begin(); it != k->values.end(); ++it) {
            if (sameText(it->name, name)) {
                k->values.erase(it);
                return status::Success;
            }
        }
        return status::FileNotFound;
    });
}

Status Registry::createKey(Hive hive, std::string_view key) {
    std::string path = normalise(key);
    if (path.empty()) return status::Success;
    return update(hive, [&](Document& doc) {
        doc.ensure(path);
        return status::Success;
    });
}

Status Registry::deleteKey(Hive hive, std::string_view key) {
    std::string path = normalise(key);
    if (path.empty()) return status::AccessDenied;
    return update(hive, [&](Document& doc) {
        auto before = doc.keys.size();
        std::erase_if(doc.keys, [&](const Key& k) { return isBelow(k.path, path); });
        return doc.keys.size() == before ? status::FileNotFound : status::Success;
    });
}

bool Registry::keyExists(Hive hive, std::string_view key) {
    return load(hive).exists(normalise(key));
}

}  // namespace os
