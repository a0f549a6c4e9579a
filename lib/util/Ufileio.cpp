/*
 * Reads and writes text files with every line break brought to CR LF, beside small helpers for
 * paths, handles and sizes. Text is split into lines and joined again in both directions. Writing
 * ends the last line with a break and reading leaves it off, so "a\nb" is stored as "a\r\nb\r\n"
 * and comes back as "a\r\nb".
 */
#include "Ufileio.h"

#include <limits>
#include <vector>

namespace {

// CR LF, lone CR and lone LF each end a line; a break at the very end adds no line.
std::vector<std::string> SplitLines(const std::string &text) {
    std::vector<std::string> lines;
    size_t start = 0;
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.emplace_back(text, start, i - start);
            // A CR LF pair is stepped over whole; taken singly, its LF would add an empty line.
            i += (c == '\r' && i + 1 < n && text[i + 1] == '\n') ? 2 : 1;
            start = i;
        } else {
            ++i;
        }
    }
    if (start < n) lines.emplace_back(text, start, n - start);
    return lines;
}

std::string JoinCrLf(const std::vector<std::string> &lines, bool trailingBreak) {
    size_t total = 0;
    for (const auto &l : lines) total += l.size() + 2;
    std::string out;
    out.reserve(total);
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i];
        if (trailingBreak || i + 1 < lines.size()) out += "\r\n";
    }
    return out;
}

bool IsDelimiter(char c) {
#ifdef _WIN32
    return c == '\\' || c == ':' || c == '/';
#else
    return c == '/';
#endif
}

}  // namespace

std::string ExtractFileName(std::string_view path) {
    for (size_t i = path.size(); i > 0; --i)
        if (IsDelimiter(path[i - 1])) return std::string(path.substr(i));
    return std::string(path);
}

// The delimiter stays with the directory part: "a/b.txt" gives "a/" here and "b.txt" from
// ExtractFileName, so the two join back to the path.
std::string ExtractFilePath(const std::string &path) {
    for (size_t i = path.size(); i > 0; --i)
        if (IsDelimiter(path[i - 1])) return path.substr(0, i);
    return std::string();
}

TFileHandle OpenFileHandle(const std::string &fileName, bool readOnly, bool overwrite) {
    // With readOnly set, overwrite has no effect.
    if (readOnly) return OpenFile(fileName, TOpenMode::ReadExisting);
    return OpenFile(fileName, overwrite ? TOpenMode::ReadWriteTruncate : TOpenMode::ReadWrite);
}

bool WriteTextFile(const std::string &fileName, const std::string &text) {
    // Empty text splits into no lines, so the file is written empty, without a break.
    return ReplaceFileContents(fileName, JoinCrLf(SplitLines(text), true));
}

bool ReadTextFile(const std::string &fileName, std::string &text) {
    text.clear();
    std::string raw;
    switch (ReadWholeFile(fileName, raw, std::numeric_limits<int64_t>::max())) {
    // A missing file counts as success with empty text, so callers cannot tell it from an empty
    // one.
    case TReadResult::Missing: return true;
    case TReadResult::Read: text = JoinCrLf(SplitLines(raw), false); return true;
    default: return false;
    }
}

std::string GetAppDirectory() { return ExtractFilePath(ProgramFilePath()); }

int32_t FileSizeOf(const std::string &fileName) {
    const TFileHandle h = OpenFileHandle(fileName, true, true);
    const int64_t size = HandleFileSize(h);
    return size < 0 ? 0 : int32_t(uint32_t(uint64_t(size) & 0xffffffffu));
}
