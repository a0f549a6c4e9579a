#include "Ufileio.h"

#include <cerrno>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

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

#ifndef _WIN32
bool WriteAll(int fd, const std::string &data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(w);
    }
    return true;
}

bool ReadAll(int fd, std::string &out) {
    char buffer[65536];
    for (;;) {
        const ssize_t r = ::read(fd, buffer, sizeof buffer);
        if (r < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (r == 0) return true;
        out.append(buffer, size_t(r));
    }
}
#endif

}  // namespace

TFileHandle OpenFileHandle(const std::string &fileName, bool readOnly, bool overwrite) {
    return OpenNativeFile(fileName, readOnly, overwrite);
}

std::string GetAppDirectory() { return ExtractFilePath(ProgramFilePath()); }

std::string ExtractFileName(const std::string &path) {
    for (size_t i = path.size(); i > 0; --i)
        if (IsDelimiter(path[i - 1])) return path.substr(i);
    return path;
}

std::string ExtractFilePath(const std::string &path) {
    for (size_t i = path.size(); i > 0; --i)
        if (IsDelimiter(path[i - 1])) return path.substr(0, i);
    return std::string();
}

#ifdef _WIN32


bool WriteTextFile(const std::string &fileName, const std::string &text) {
    const std::string data = JoinCrLf(SplitLines(text), true);
    const std::string temp = fileName + ".tmp";
    HANDLE h = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = data.empty() ||
              (WriteFile(h, data.data(), DWORD(data.size()), &written, nullptr) &&
               written == data.size());
    ok = FlushFileBuffers(h) && ok;
    CloseHandle(h);
    if (ok) ok = MoveFileExA(temp.c_str(), fileName.c_str(), MOVEFILE_REPLACE_EXISTING);
    if (!ok) DeleteFileA(temp.c_str());
    return ok;
}

bool ReadTextFile(const std::string &fileName, std::string &text) {
    text.clear();
    const DWORD attributes = GetFileAttributesA(fileName.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;
    TFileHandle h = OpenFileHandle(fileName, true, false);
    if (!h) return false;
    std::string raw;
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(reinterpret_cast<HANDLE>(h.Native()), buffer, sizeof buffer, &got, nullptr) &&
           got > 0)
        raw.append(buffer, got);
    text = JoinCrLf(SplitLines(raw), false);
    return true;
}

int32_t FileSizeOf(const std::string &fileName) {
    const DWORD attributes = GetFileAttributesA(fileName.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    TFileHandle h = OpenFileHandle(fileName, true, true);
    if (!h) return 0;
    return int32_t(GetFileSize(reinterpret_cast<HANDLE>(h.Native()), nullptr));
}

#else


bool WriteTextFile(const std::string &fileName, const std::string &text) {
    const std::string data = JoinCrLf(SplitLines(text), true);

    // Keep the mode of the file being replaced; a new file gets the umask's default.
    mode_t mode = 0666;
    struct stat old {};
    const bool existed = ::stat(fileName.c_str(), &old) == 0;
    if (existed) {
        if (!S_ISREG(old.st_mode)) return false;
        mode = old.st_mode & 07777;
    }

    std::string temp = ExtractFilePath(fileName) + "." + ExtractFileName(fileName) + ".XXXXXX";
    std::vector<char> templ(temp.begin(), temp.end());
    templ.push_back('\0');
    const int fd = ::mkstemp(templ.data());
    if (fd < 0) return false;
    const std::string tempName(templ.data());

    bool ok = WriteAll(fd, data);
    if (ok) {
        if (existed) {
            ok = ::fchmod(fd, mode) == 0;
        } else {
            const mode_t mask = ::umask(0);
            ::umask(mask);
            ok = ::fchmod(fd, mode & ~mask) == 0;
        }
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    ok = ok && ::rename(tempName.c_str(), fileName.c_str()) == 0;
    if (!ok) ::unlink(tempName.c_str());
    return ok;
}

bool ReadTextFile(const std::string &fileName, std::string &text) {
    text.clear();
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR;
    if (S_ISDIR(st.st_mode)) return false;
    TFileHandle h = OpenFileHandle(fileName, true, false);
    if (!h) return false;
    std::string raw;
    if (!ReadAll(int(h.Native()), raw)) return false;
    text = JoinCrLf(SplitLines(raw), false);
    return true;
}

int32_t FileSizeOf(const std::string &fileName) {
    struct stat st {};
    if (::stat(fileName.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    TFileHandle h = OpenFileHandle(fileName, true, true);
    if (!h) return 0;
    if (::fstat(int(h.Native()), &st) != 0) return 0;
    return int32_t(uint32_t(uint64_t(st.st_size) & 0xffffffffu));
}

#endif
