/*
 * Turns REGEDIT4 text into a tree of keys and values and back. ParseHive walks the lines, makes
 * each section's key in a THive and stores the values below it; FormatHive walks the tree and
 * writes it out whole. Lines that make no sense do not stop the reading: they are skipped and set
 * lossy, which tells a caller that writing the hive back would drop something. Names match without
 * regard to ASCII case but keep their first spelling. Paths given to THive are relative to the
 * root key and should have gone through NormaliseKeyPath first.
 */
#include "Uregistryhive.h"

#include <algorithm>
#include <cstdio>
#include <string_view>
#include <unordered_map>

#include "Ublanks.h"
#include "Uregistry.h"

// Used by reader and writer alike, so the sections FormatHive writes are ones ParseHive accepts.
const char *const HiveRootName = "HKEY_CURRENT_USER";

namespace {

// Lowers A to Z only, 'R' (82) to 'r' (114). Bytes from 128 up stay as they are, so accented
// letters differ by case, whatever the locale.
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

// A text that ends before the prefix does is no match, so callers need not check the length first.
bool StartsWithNoCase(std::string_view s, size_t at, const char *prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (at + i >= s.size() || Fold(s[at + i]) != Fold(prefix[i])) return false;
    return true;
}

// A quoted text starting at s[i] == '"': \\ and \" are escapes, any other
// backslash stands for itself. i ends after the closing quote.
bool ParseQuoted(std::string_view s, size_t &i, std::string &out) {
    out.clear();
    ++i;
    while (i < s.size()) {
        const char c = s[i];
        if (c == '"') {
            ++i;
            return true;
        }
        // Only these two pairs are escapes: C:\\a gives C:\a, while C:\a, written by hand with one
        // backslash, gives the same.
        if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
            out += s[i + 1];
            i += 2;
            continue;
        }
        out += c;
        ++i;
    }
    // The text ended without a closing quote. out then holds a partial result that callers must
    // not use.
    return false;
}

// "01,ff, 2a" (blanks allowed around the bytes); an empty list is no bytes.
bool ParseHexBytes(std::string_view s, std::string &out) {
    out.clear();
    const std::string_view t = TrimView(s);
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
        // A comma must be followed by a byte, so "01," and "01,,02" fail, while "1,2" is read as
        // the bytes 01 and 02.
        if (digits < 1) return false;
        out += static_cast<char>(value);
        while (i < t.size() && IsBlank(t[i])) ++i;
        if (i == t.size()) return true;
        if (t[i] != ',') return false;
        ++i;
    }
}

// Everything after "=" in a value line.
bool ParseData(std::string_view s, uint32_t &type, std::string &data) {
    size_t i = 0;
    while (i < s.size() && IsBlank(s[i])) ++i;
    if (i < s.size() && s[i] == '"') {
        if (!ParseQuoted(s, i, data)) return false;
        type = REG_SZ;
        // Only blanks may follow the closing quote; anything else makes the whole line invalid.
        return TrimView(s.substr(i)).empty();
    }
    if (StartsWithNoCase(s, i, "dword:")) {
        const std::string_view digits = TrimView(s.substr(i + 6));
        // Eight digits fill 32 bits, so the sum below cannot overflow. Fewer are fine: "dword:a"
        // is 10.
        if (digits.empty() || digits.size() > 8) return false;
        uint32_t v = 0;
        for (char c : digits) {
            if (HexDigit(c) < 0) return false;
            v = v * 16 + uint32_t(HexDigit(c));
        }
        type = REG_DWORD;
        // Kept lowest byte first whatever the machine: 0000010a becomes the bytes 0a 01 00 00.
        // AppendValue puts them together in the same order.
        data.assign({char(v & 0xff), char((v >> 8) & 0xff), char((v >> 16) & 0xff), char(v >> 24)});
        return true;
    }
    if (StartsWithNoCase(s, i, "hex")) {
        i += 3;
        type = REG_BINARY;
        if (i < s.size() && s[i] == '(') {
            const size_t close = s.find(')', i);
            // The type in brackets needs one to eight hex digits, which again keeps t within 32
            // bits. "hex(2):" gives type 2, and plain "hex:" stays REG_BINARY.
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

// The reverse of ParseQuoted. Line breaks are not escaped, so the caller has to keep them out.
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
    // Two digits and a comma for each byte.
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

// Writes one line in a form that ParseData reads back to the same type and bytes. The name goes
// out quoted with no check, so it must hold no line break; an empty name is written as "@".
void AppendValue(std::string &out, const THiveValue &v) {
    out += v.name.empty() ? std::string("@") : QuoteText(v.name);
    out += '=';
    // A line break would end the line in the middle of the text, so such a string goes out as
    // bytes: "a", newline, "b" becomes hex(1):61,0a,62,00.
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
        // ParseData takes one NUL off these two types, so one is added here. Without it, text that
        // itself ends in NUL would lose a byte on each round trip.
        if (v.type == REG_SZ || v.type == REG_EXPAND_SZ) bytes += '\0';
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", unsigned(v.type));
        out += buf + HexList(bytes);
    }
    out += '\n';
}

// A value line whose data is in hex form: the name, "=", then "hex".
bool IsHexValueLine(std::string_view s) {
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

}  // namespace

// Has to agree with FoldedRegistryName: some lookups compare with this one and others by folded
// name, and both must find the same entry.
bool SameRegistryName(const std::string &a, const std::string &b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Fold(a[i]) != Fold(b[i])) return false;
    return true;
}

std::string FoldedRegistryName(std::string_view name) {
    std::string out(name.size(), '\0');
    for (size_t i = 0; i < name.size(); ++i) out[i] = char(Fold(name[i]));
    return out;
}

// Checks each part's length in bytes and the number of parts; "a\b\c" has a depth of 3. It expects
// a normalised path, as an empty part would count as a level too.
bool KeyPathFits(const std::string &path) {
    if (path.empty()) return true;
    size_t depth = 0, start = 0;
    for (;;) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        if (end - start > MaxKeyNameLength || ++depth > MaxKeyDepth) return false;
        if (end == path.size()) return true;
        start = end + 1;
    }
}

// Drops empty parts, so leading, trailing and doubled backslashes vanish: "\a\\b\" becomes "a\b",
// and "\" becomes the empty path, which stands for the root.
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

THive::THive() : FTop(std::make_unique<TKey>()) {}
THive::~THive() = default;
// A hive that was moved from has no top key. Find then gives null, but Root and Ensure need one,
// so assign to it before using it again.
THive::THive(THive &&) noexcept = default;
THive &THive::operator=(THive &&) noexcept = default;

// Taken apart level by level, so no chain of keys is destroyed by recursion.
THive::TKey::~TKey() {
    std::vector<std::unique_ptr<TKey>> pending;
    const auto release = [&](TKey &key) {
        for (auto &child : key.children) pending.push_back(std::move(child.second));
        key.children.clear();
    };
    release(*this);
    while (!pending.empty()) {
        std::unique_ptr<TKey> key = std::move(pending.back());
        pending.pop_back();
        // Empties the key before it dies at the end of this round, so its own destructor finds no
        // children and the call depth stays the same for a chain of any length.
        release(*key);
    }
}

THive::TValues &THive::Root() { return FTop->values; }
const THive::TValues &THive::Root() const { return FTop->values; }

// Goes down one folded part at a time and gives null at the first that is missing. The empty path
// gives the top key.
const THive::TKey *THive::FindKey(const std::string &path) const {
    const TKey *key = FTop.get();
    size_t start = 0;
    while (key && start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        const auto it = key->children.find(FoldedRegistryName(std::string_view(path).substr(start, end - start)));
        key = it == key->children.end() ? nullptr : it->second.get();
        start = end + 1;
    }
    return key;
}

const THive::TValues *THive::Find(const std::string &path) const {
    const TKey *key = FindKey(path);
    return key ? &key->values : nullptr;
}

THive::TValues *THive::Find(const std::string &path) {
    return const_cast<TValues *>(static_cast<const THive *>(this)->Find(path));
}

// Makes whatever is missing along the path, parents included. Keys already there keep their
// spelling: after "Software\A", asking for "SOFTWARE\B" adds B to the existing Software.
THive::TValues &THive::Ensure(const std::string &path) {
    TKey *key = FTop.get();
    size_t start = 0;
    while (start < path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        const std::string_view name = std::string_view(path).substr(start, end - start);
        std::string folded = FoldedRegistryName(name);
        auto it = key->children.find(folded);
        if (it == key->children.end()) {
            auto child = std::make_unique<TKey>();
            // The map is keyed by the folded name; this is the spelling that gets listed and
            // written.
            child->name = name;
            it = key->children.emplace(std::move(folded), std::move(child)).first;
        }
        key = it->second.get();
        start = end + 1;
    }
    return key->values;
}

// Erases the entry from its parent, and the whole subtree goes with it. For "a\b\c" the parent is
// "a\b"; for "a" it is the top key. The top key itself cannot be removed, and a missing key gives
// false.
bool THive::Remove(const std::string &path) {
    if (path.empty()) return false;
    const size_t slash = path.rfind('\\');
    const std::string parentPath = slash == std::string::npos ? std::string() : path.substr(0, slash);
    TKey *parent = const_cast<TKey *>(FindKey(parentPath));
    return parent &&
           parent->children.erase(FoldedRegistryName(path.substr(slash == std::string::npos ? 0 : slash + 1))) > 0;
}

// A missing key gives an empty list, just like a key without subkeys.
std::vector<std::string> THive::SubKeyNames(const std::string &path) const {
    std::vector<std::string> names;
    if (const TKey *key = FindKey(path))
        for (const auto &child : key->children) names.push_back(child.second->name);
    return names;
}

// The pointer leads into the list itself, so do not keep it across SetValue or RemoveValue.
const THiveValue *THive::FindValue(const TValues &values, const std::string &name) {
    for (const auto &v : values)
        if (SameRegistryName(v.name, name)) return &v;
    return nullptr;
}

// An existing value keeps its place and the spelling of its name; only type and data change.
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
    // A key of many values gets an index of them by folded name, kept for
    // when its section comes again, so even one very wide key reads in time
    // in proportion to it; a few values are looked through.
    constexpr size_t kIndexFrom = 8;
    using TIndex = std::unordered_map<std::string, size_t>;
    // Keyed by the address of a key's value list. That works because each key has its own
    // allocation, so adding other keys does not move it.
    std::unordered_map<const THive::TValues *, TIndex> indexes;
    const auto place = [&](THiveValue value) {
        TIndex *index = nullptr;
        if (current->size() >= kIndexFrom) {
            // Built once, when the key already holds 8 values, at positions 0 to 7. From then on
            // each new value is entered as it is added, and since nothing is removed during
            // parsing the positions stay right.
            index = &indexes[current];
            if (index->empty())
                for (size_t k = 0; k < current->size(); ++k) index->emplace(FoldedRegistryName((*current)[k].name), k);
        }
        THiveValue *same = nullptr;
        if (index) {
            // The size before the push is the position the new value will get. If the name is
            // already known, nothing is inserted and the entry leads to the earlier value.
            const auto [at, added] = index->emplace(FoldedRegistryName(value.name), current->size());
            if (!added) same = &(*current)[at->second];
        } else {
            for (auto &v : *current)
                if (SameRegistryName(v.name, value.name)) same = &v;
        }
        if (!same) {
            current->push_back(std::move(value));
            return;
        }
        result.lossy = true;  // the later one wins
        same->type = value.type;
        same->data = std::move(value.data);
    };
    bool sawHeader = false;
    size_t pos = 0;
    const auto nextLine = [&](std::string_view &line) {
        if (pos >= text.size()) return false;
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        line = std::string_view(text).substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        // For a last line without a newline this goes one past the end, which the check at the top
        // treats as finished.
        pos = end + 1;
        return true;
    };

    std::string_view line;
    // Declared outside the loop body because full may be a view into it.
    std::string joined;  // a value continued over lines
    while (nextLine(line)) {
        const std::string_view t = TrimView(line);
        if (t.empty()) continue;
        if (!sawHeader) {
            sawHeader = true;
            if (t == "REGEDIT4") continue;
            result.lossy = true;  // no header: read on, as far as the lines make sense
        }
        if (t[0] == '[') {
            // Cleared before the section is checked, so the values under a rejected header are
            // dropped and do not land in the key before it.
            current = nullptr;
            // The last bracket is taken, so a key name may hold "]" itself:
            // "[HKEY_CURRENT_USER\a]b]" names the key "a]b".
            const size_t close = t.rfind(']');
            if (close == std::string::npos) {
                result.lossy = true;
                continue;
            }
            const std::string_view name = t.substr(1, close - 1);
            const size_t rootLen = std::string_view(HiveRootName).size();
            if (!StartsWithNoCase(name, 0, HiveRootName) ||
                (name.size() > rootLen && name[rootLen] != '\\')) {
                result.lossy = true;  // another root, or a deletion entry "[-...]"
                continue;
            }
            const std::string path = NormaliseKeyPath(std::string(name.substr(rootLen)));
            if (!KeyPathFits(path)) {
                result.lossy = true;  // a key Windows could not hold either
                continue;
            }
            current = &result.hive.Ensure(path);
            continue;
        }
        if (t[0] != '"' && t[0] != '@') {
            result.lossy = true;
            continue;
        }
        // Hex data may go on over several lines, each but the last ending in "\".
        std::string_view full = t;
        // Limited to hex lines, so a broken quoted text that ends in a backslash does not swallow
        // the line after it.
        if (full.back() == '\\' && IsHexValueLine(full)) {
            // The pieces are joined without their backslashes: "hex:01,\" and "  02" become
            // "hex:01,02".
            joined.assign(full.substr(0, full.size() - 1));
            std::string_view more;
            while (nextLine(more)) {
                const std::string_view part = TrimView(more);
                if (part.empty() || part.back() != '\\') {
                    joined += part;
                    break;
                }
                joined += part.substr(0, part.size() - 1);
            }
            full = joined;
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
        // A value with no valid section above it is dropped too; current is tested here so that
        // place never sees null.
        if (i >= full.size() || full[i] != '=' || !current ||
            !ParseData(full.substr(i + 1), value.type, value.data)) {
            result.lossy = true;
            continue;
        }
        place(std::move(value));
    }
    return result;
}

// Walked with a stack of its own, however deep the keys go.
std::string FormatHive(const THive &hive) {
    std::string out = "REGEDIT4\n\n";
    std::string path;
    const auto section = [&](const THive::TValues &values) {
        out += '[';
        out += HiveRootName;
        if (!path.empty()) out += '\\' + path;
        out += "]\n";
        for (const auto &v : values) AppendValue(out, v);
        out += '\n';
    };
    // The root gets a section only when it has values, so an empty hive is written as just the
    // header and a blank line.
    if (!hive.Root().empty()) section(hive.Root());
    using TChildren = decltype(THive::TKey::children);
    // One level of the walk: the children still to visit, and the length of their parent's path
    // within the shared path string.
    struct TLevel {
        TChildren::const_iterator next, end;
        size_t pathLength;
    };
    std::vector<TLevel> stack{{hive.Top().children.begin(), hive.Top().children.end(), 0}};
    while (!stack.empty()) {
        TLevel &level = stack.back();
        if (level.next == level.end) {
            stack.pop_back();
            continue;
        }
        // The iterator moves on before the push below, which may reallocate the stack and leave
        // level dangling.
        const THive::TKey &key = *(level.next++)->second;
        // Cuts off what the previous sibling and the keys below it added: after "a\b\c", a level
        // of length 1 goes back to "a", and the next child d makes "a\d".
        path.resize(level.pathLength);
        if (!path.empty()) path += '\\';
        path += key.name;
        // A key below says that this one exists.
        if (!key.values.empty() || key.children.empty()) section(key.values);
        stack.push_back({key.children.begin(), key.children.end(), path.size()});
    }
    return out;
}
