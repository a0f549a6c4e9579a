#include "Uregistryhive.h"

#include <algorithm>
#include <cstdio>

#include "Ublanks.h"
#include "Uregistry.h"

const char *const HiveRootName = "HKEY_CURRENT_USER";

namespace {

unsigned char Fold(char c) {
    unsigned char u = static_cast<unsigned char>(c);
    return (u >= 'A' && u <= 'Z') ? static_cast<unsigned char>(u + 32) : u;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool StartsWithNoCase(const std::string &s, size_t at, const char *prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (at + i >= s.size() || Fold(s[at + i]) != Fold(prefix[i])) return false;
    return true;
}

// A quoted text starting at s[i] == '"': \\ and \" are escapes, any other
// backslash stands for itself. i ends after the closing quote.
bool ParseQuoted(const std::string &s, size_t &i, std::string &out) {
    out.clear();
    ++i;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            ++i;
            return true;
        }
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out += s[i + 1];
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    return false;
}

// "01,ff, 2a" (blanks allowed around the bytes); an empty list is no bytes.
bool ParseHexBytes(const std::string &s, std::string &out) {
    out.clear();
    const std::string t = Trim(s);
    if (t.empty()) return true;
    size_t i = 0;
    for (;;) {
        while (i < t.size() && IsBlank(t[i])) ++i;
        int value = 0, digits = 0;
        while (i < t.size() && HexDigit(t[i]) >= 0) {
            if (++digits > 2) return false;  // before a long run could overflow value
            value = value * 16 + HexDigit(t[i]);
            ++i;
        }
        if (digits < 1) return false;
        out += static_cast<char>(value);
        while (i < t.size() && IsBlank(t[i])) ++i;
        if (i == t.size()) return true;
        if (t[i] != ',') return false;
        ++i;
    }
}

// Everything after "=" in a value line.
bool ParseData(const std::string &s, uint32_t &type, std::string &data) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i < s.size() && s[i] == '"') {
        if (!ParseQuoted(s, i, data)) return false;
        type = REG_SZ;
        return Trim(s.substr(i)).empty();
    }
    if (StartsWithNoCase(s, i, "dword:")) {
        const std::string digits = Trim(s.substr(i + 6));
        if (digits.empty() || digits.size() > 8) return false;
        uint32_t v = 0;
        for (char c : digits) {
            if (HexDigit(c) < 0) return false;
            v = v * 16 + uint32_t(HexDigit(c));
        }
        type = REG_DWORD;
        data.assign({char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)});
        return true;
    }
    if (StartsWithNoCase(s, i, "hex")) {
        i += 3;
        type = REG_BINARY;
        if (i < s.size() && s[i] == '(') {
            const size_t close = s.find(')', i);
            if (close == std::string::npos || close == i + 1 || close - i - 1 > 8) return false;
            uint32_t t = 0;
            for (size_t k = i + 1; k < close; ++k) {
                if (HexDigit(s[k]) < 0) return false;
                t = t * 16 + uint32_t(HexDigit(s[k]));
            }
            type = t;
            i = close + 1;
        }
        if (i >= s.size() || s[i] != ':') return false;
        if (!ParseHexBytes(s.substr(i + 1), data)) return false;
        // Strings in hex form carry their terminating NUL.
        if ((type == REG_SZ || type == REG_EXPAND_SZ) && !data.empty() && data.back() == '\0')
            data.pop_back();
        return true;
    }
    return false;
}

std::string QuoteText(const std::string &s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

std::string HexList(const std::string &bytes) {
    std::string out;
    out.reserve(bytes.size() * 3);
    static const char digits[] = "0123456789abcdef";
    for (size_t i = 0; i < bytes.size(); ++i) {
        if (i) out += ',';
        const unsigned char b = static_cast<unsigned char>(bytes[i]);
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

void AppendValue(std::string &out, const THiveValue &v) {
    out += v.name.empty() ? std::string("@") : QuoteText(v.name);
    out += '=';
    const bool plainText = v.data.find_first_of(std::string("\r\n\0", 3)) == std::string::npos;
    if (v.type == REG_SZ && plainText) {
        out += QuoteText(v.data);
    } else if (v.type == REG_DWORD && v.data.size() == 4) {
        const auto b = [&](int k) { return uint32_t(static_cast<unsigned char>(v.data[size_t(k)])); };
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", b(0) | b(1) << 8 | b(2) << 16 | b(3) << 24);
        out += buf;
    } else if (v.type == REG_BINARY) {
        out += "hex:" + HexList(v.data);
    } else {
        // Other types, and texts a quoted form cannot hold, go as bytes.
        std::string bytes = v.data;
        if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) bytes += '\0';
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", unsigned(v.type));
        out += buf + HexList(bytes);
    }
    out += '\n';
}

// A value line whose data is in hex form: the name, "=", then "hex".
bool IsHexValueLine(const std::string &s) {
    size_t i = 0;
    std::string name;
    if (s[0] == '@')
        i = 1;
    else if (!ParseQuoted(s, i, name))
        return false;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i >= s.size() || s[i] != '=') return false;
    ++i;
    while (i < s.size() && IsBlank(s[i])) ++i;
    return StartsWithNoCase(s, i, "hex");
}

std::string ParentOf(const std::string &path) {
    const size_t slash = path.rfind('\\');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

}  // namespace

bool SameRegistryName(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

bool THivePathLess::operator()(const std::string &a, const std::string &b) const {
    const size_t n = std::min(a.size(), b.size());
    for (size_t i = 0; i < n; ++i) {
        // The separator sorts first, so a key's children follow it directly.
        const unsigned ca = a[i] == '\\' ? 0u : unsigned(Fold(a[i])) + 1;
        const unsigned cb = b[i] == '\\' ? 0u : unsigned(Fold(b[i])) + 1;
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

std::string NormaliseKeyPath(const std::string &path) {
    std::string out;
    size_t start = 0;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end > start) {
            if (!out.empty()) out += '\\';
            out.append(path, start, end - start);
        }
        start = end + 1;
    }
    return out;
}

const THive::TValues *THive::Find(const std::string &path) const {
    if (path.empty()) return &FRoot;
    auto it = FKeys.find(path);
    return it == FKeys.end() ? nullptr : &it->second;
}

THive::TValues *THive::Find(const std::string &path) {
    return const_cast<TValues *>(static_cast<const THive *>(this)->Find(path));
}

THive::TValues &THive::Ensure(const std::string &path) {
    if (path.empty()) return FRoot;
    if (TValues *v = Find(path)) return *v;
    // Spelt as the parent already is, so one key never shows two spellings.
    const std::string parent = ParentOf(path);
    Ensure(parent);
    const auto it = FKeys.find(parent);
    const std::string name = it == FKeys.end() ? path : it->first + path.substr(parent.size());
    return FKeys[name];
}

bool THive::Remove(const std::string &path) {
    if (path.empty()) return false;
    auto it = FKeys.find(path);
    if (it == FKeys.end()) return false;
    const std::string prefix = it->first + '\\';
    auto last = it;
    ++last;
    while (last != FKeys.end() && last->first.size() > prefix.size() &&
           SameRegistryName(last->first.substr(0, prefix.size()), prefix))
        ++last;
    FKeys.erase(it, last);
    return true;
}

std::vector<std::string> THive::SubKeyNames(const std::string &path) const {
    std::vector<std::string> names;
    const std::string prefix = path.empty() ? std::string() : path + '\\';
    for (const auto &[key, values] : FKeys) {
        (void)values;
        if (key.size() <= prefix.size() || !SameRegistryName(key.substr(0, prefix.size()), prefix))
            continue;
        const std::string rest = key.substr(prefix.size());
        if (rest.find('\\') == std::string::npos) names.push_back(rest);
    }
    return names;
}

const THiveValue *THive::FindValue(const TValues &values, const std::string &name) {
    for (const auto &v : values)
        if (SameRegistryName(v.name, name)) return &v;
    return nullptr;
}

void THive::SetValue(TValues &values, THiveValue value) {
    for (auto &v : values)
        if (SameRegistryName(v.name, value.name)) {
            v.type = value.type;
            v.data = std::move(value.data);
            return;
        }
    values.push_back(std::move(value));
}

bool THive::RemoveValue(TValues &values, const std::string &name) {
    for (auto it = values.begin(); it != values.end(); ++it)
        if (SameRegistryName(it->name, name)) {
            values.erase(it);
            return true;
        }
    return false;
}

THiveParse ParseHive(const std::string &text) {
    THiveParse result;
    THive::TValues *current = nullptr;
    bool sawHeader = false;
    size_t pos = 0;
    const auto nextLine = [&](std::string &line) {
        if (pos >= text.size()) return false;
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        line.assign(text, pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        pos = end + 1;
        return true;
    };

    std::string line;
    while (nextLine(line)) {
        const std::string t = Trim(line);
        if (t.empty()) continue;
        if (!sawHeader) {
            sawHeader = true;
            if (t == "REGEDIT4") continue;
            result.lossy = true;  // no header: read on, as far as the lines make sense
        }
        if (t[0] == '[') {
            current = nullptr;
            const size_t close = t.rfind(']');
            if (close == std::string::npos) {
                result.lossy = true;
                continue;
            }
            const std::string name = t.substr(1, close - 1);
            const size_t rootLen = std::string(HiveRootName).size();
            if (!StartsWithNoCase(name, 0, HiveRootName) ||
                (name.size() > rootLen && name[rootLen] != '\\')) {
                result.lossy = true;  // another root, or a deletion entry "[-...]"
                continue;
            }
            current = &result.hive.Ensure(NormaliseKeyPath(name.substr(rootLen)));
            continue;
        }
        if (t[0] != '"' && t[0] != '@') {
            result.lossy = true;
            continue;
        }
        // Hex data may go on over several lines, each but the last ending in "\".
        std::string full = t;
        while (full.back() == '\\' && IsHexValueLine(full)) {
            full.pop_back();
            std::string more;
            if (!nextLine(more)) break;
            full += Trim(more);
        }
        THiveValue value;
        size_t i = 0;
        if (full[0] == '@') {
            i = 1;
        } else if (!ParseQuoted(full, i, value.name)) {
            result.lossy = true;
            continue;
        }
        while (i < full.size() && IsBlank(full[i])) ++i;
        if (i >= full.size() || full[i] != '=' || !current ||
            !ParseData(full.substr(i + 1), value.type, value.data)) {
            result.lossy = true;
            continue;
        }
        if (THive::FindValue(*current, value.name)) result.lossy = true;  // the later one wins
        THive::SetValue(*current, std::move(value));
    }
    return result;
}

std::string FormatHive(const THive &hive) {
    std::string out = "REGEDIT4\n\n";
    const auto section = [&](const std::string &path, const THive::TValues &values) {
        out += '[';
        out += HiveRootName;
        if (!path.empty()) out += '\\' + path;
        out += "]\n";
        for (const auto &v : values) AppendValue(out, v);
        out += '\n';
    };
    if (!hive.Root().empty()) section(std::string(), hive.Root());
    for (const auto &[path, values] : hive.Keys()) section(path, values);
    return out;
}
