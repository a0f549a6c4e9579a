/*
 * Turns a Windows-style command line into the text of a desktop entry and back. Both directions
 * meet at an argument vector whose first element is the program: formatting splits the command,
 * quotes it for Exec, then escapes the value, and parsing undoes those layers in reverse order.
 * Splitting an unquoted command looks at the disk, so the same text can split differently once
 * files appear or vanish. Apart from that there is no shared state; the functions work on strings
 * alone.
 */
#include "Uautostartentry.h"

#include <cstdint>

#include "Ublanks.h"
#include "Ufilesystem.h"

namespace {

bool IsRegularFile(const std::string &path) { return FileKindOf(path) == TFileKind::Regular; }

// Windows command-line rules for the arguments after the program: blanks
// separate, double quotes group, backslashes count only before a quote.
std::vector<std::string> SplitWindowsArguments(const std::string &s) {
    std::vector<std::string> args;
    size_t i = 0;
    const size_t n = s.size();
    // Each pass takes one argument. A pair of quotes with nothing between them still reaches
    // push_back, so "" gives an empty argument rather than none.
    for (;;) {
        while (i < n && IsBlank(s[i])) ++i;
        if (i >= n) break;
        std::string arg;
        bool quoted = false;
        while (i < n && (quoted || !IsBlank(s[i]))) {
            if (s[i] == '\\') {
                size_t k = 0;
                while (i < n && s[i] == '\\') ++k, ++i;
                // 2k backslashes before a quote give k of them and leave the quote to open or
                // close a group; 2k+1 give k and a literal quote. So \\\" reads as \" and the
                // group state stays as it was.
                if (i < n && s[i] == '"') {
                    arg.append(k / 2, '\\');
                    if (k % 2) {
                        arg += '"';
                        ++i;
                    }
                } else {
                    arg.append(k, '\\');
                }
            } else if (s[i] == '"') {
                // Inside a group a doubled quote is one literal quote, and the group stays open.
                if (quoted && i + 1 < n && s[i + 1] == '"') {
                    arg += '"';
                    i += 2;
                } else {
                    quoted = !quoted;
                    ++i;
                }
            } else {
                arg += s[i++];
            }
        }
        args.push_back(arg);
    }
    return args;
}

// Writes what SplitWindowsArguments reads back unchanged. An empty argument has to be quoted or it
// would vanish between the blanks.
std::string QuoteWindowsArgument(const std::string &arg) {
    if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
    std::string out = "\"";
    size_t backslashes = 0;
    for (char c : arg) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // A run of backslashes is held back until the next character shows whether it counts.
        // Before a quote it is doubled plus one to escape the quote, so a\"b becomes "a\\\"b";
        // before anything else it goes out as it is.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // Doubled because the closing quote follows: a single trailing backslash would otherwise
    // escape it and the argument would run on.
    out.append(backslashes * 2, '\\');
    out += '"';
    return out;
}

// Escapes of the Desktop Entry string type.
std::string EscapeDesktopString(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        const char c = s[i];
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '\r': out += "\\r"; break;
        // The parser trims the value, so a bare space at its start would be lost.
        case ' ': out += i == 0 ? "\\s" : " "; break;
        default: out += c;
        }
    }
    return out;
}

std::string UnescapeDesktopString(const std::string &s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        // A lone backslash at the very end has nothing to escape and is kept.
        if (s[i] != '\\' || i + 1 == s.size()) {
            out += s[i];
            continue;
        }
        switch (s[i + 1]) {
        case 's': out += ' '; break;
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case '\\': out += '\\'; break;
        default:
            // Not a string escape: left for the Exec quoting to read.
            out += '\\';
            out += s[i + 1];
        }
        ++i;
    }
    return out;
}

// %% is a literal percent; the field codes stand for files and URLs the
// desktop would hand over, and a command read back has none.
std::string ResolveFieldCodes(const std::string &arg, bool &onlyCodes) {
    std::string out;
    // An argument made of field codes alone, such as %f, is dropped by the caller, while --x=%u
    // stays as --x=. An empty argument starts as false here, so a quoted "" survives.
    onlyCodes = !arg.empty();
    for (size_t i = 0; i < arg.size(); ++i) {
        if (arg[i] == '%' && i + 1 < arg.size()) {
            ++i;
            if (arg[i] == '%') {
                out += '%';
                onlyCodes = false;
            }
            continue;
        }
        out += arg[i];
        onlyCodes = false;
    }
    return out;
}

// Well-formed UTF-8: no stray continuation bytes, no overlong forms, no
// surrogates, nothing past U+10FFFF.
bool IsUtf8(const std::string &s) {
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        size_t extra;
        uint32_t code;
        if (c < 0x80) {
            ++i;
            continue;
        }
        // 0xc0 and 0xc1 are left out because they could only begin overlong forms.
        if (c >= 0xc2 && c <= 0xdf) {
            extra = 1;
            code = c & 0x1f;
        } else if (c >= 0xe0 && c <= 0xef) {
            extra = 2;
            code = c & 0x0f;
        } else if (c >= 0xf0 && c <= 0xf4) {
            extra = 3;
            code = c & 0x07;
        } else {
            return false;
        }
        // The sequence is cut off by the end of the text.
        if (i + extra >= s.size()) return false;
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char d = static_cast<unsigned char>(s[i + k]);
            if ((d & 0xc0) != 0x80) return false;
            // Six bits from each continuation byte: e2 82 ac starts as 0x2, becomes 0x82, then
            // 0x20ac.
            code = code << 6 | (d & 0x3f);
        }
        // The lead byte alone does not settle the range: e0 80 80 decodes to 0, which is overlong,
        // and f4 90 80 80 to 0x110000, which is past the end.
        if ((extra == 2 && code < 0x800) || (extra == 3 && code < 0x10000) || code > 0x10ffff ||
            (code >= 0xd800 && code <= 0xdfff))
            return false;
        i += extra + 1;
    }
    return true;
}

}  // namespace

bool AutostartCommandStorable(const std::string &command) {
    if (command.empty() || !IsUtf8(command)) return false;
    for (char c : command) {
        // Unsigned, since a signed char would make UTF-8 bytes from 0x80 up negative and refuse
        // them as control characters.
        const unsigned char u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return false;
    }
    // Only the program is checked; a percent sign or backslash in the arguments is fine. Index 0
    // exists for whatever text is passed, as the split puts the program first even when it is
    // empty.
    return SplitRunCommand(command)[0].find_first_of("%\\") == std::string::npos;
}

std::vector<std::string> SplitRunCommand(const std::string &command) {
    std::string program, rest;
    if (!command.empty() && command[0] == '"') {
        const size_t close = command.find('"', 1);
        // Without a closing quote all the remaining text is the program and there are no
        // arguments.
        program = command.substr(1, close == std::string::npos ? std::string::npos : close - 1);
        if (close != std::string::npos) rest = command.substr(close + 1);
    } else {
        // Longest first, so "/opt/My App/prog" wins over a file "/opt/My".
        program = command;
        if (!IsRegularFile(command)) {
            // Cuts at each space from the right, never at a tab. Stopping at 0 avoids an empty
            // prefix and keeps at - 1 from wrapping round.
            for (size_t at = command.rfind(' '); at != std::string::npos && at > 0;
                 at = command.rfind(' ', at - 1)) {
                if (IsRegularFile(command.substr(0, at))) {
                    program = command.substr(0, at);
                    rest = command.substr(at + 1);
                    break;
                }
            }
        }
    }
    std::vector<std::string> argv{program};
    for (auto &a : SplitWindowsArguments(rest)) argv.push_back(std::move(a));
    return argv;
}

std::string JoinRunCommand(const std::vector<std::string> &argv) {
    std::string out;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i) out += ' ';
        // The program stays unquoted even with blanks; SplitRunCommand finds its end again only
        // while that file exists.
        out += i == 0 ? argv[0] : QuoteWindowsArgument(argv[i]);
    }
    return out;
}

std::string BuildExecLine(const std::vector<std::string> &argv) {
    static const std::string reserved = std::string(" \t\n\"'\\><~|&;$*?#()`");
    std::string out;
    for (size_t i = 0; i < argv.size(); ++i) {
        if (i) out += ' ';
        const std::string &arg = argv[i];
        const bool quote = arg.empty() || arg.find_first_of(reserved) != std::string::npos;
        if (quote) out += '"';
        for (char c : arg) {
            // Only these four take a backslash, and only within quotes. The percent sign is
            // doubled either way, so the argument 50% becomes 50%%.
            if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
            out += c;
            if (c == '%') out += '%';
        }
        if (quote) out += '"';
    }
    return out;
}

std::vector<std::string> ParseExecLine(const std::string &exec) {
    std::vector<std::string> argv;
    size_t i = 0;
    const size_t n = exec.size();
    for (;;) {
        while (i < n && IsBlank(exec[i])) ++i;
        if (i >= n) break;
        std::string arg;
        if (exec[i] == '"') {
            ++i;
            while (i < n && exec[i] != '"') {
                // Before any other character the backslash is literal, and outside quotes it is
                // literal throughout.
                if (exec[i] == '\\' && i + 1 < n &&
                    (exec[i + 1] == '"' || exec[i + 1] == '`' || exec[i + 1] == '$' ||
                     exec[i + 1] == '\\'))
                    ++i;
                arg += exec[i++];
            }
            if (i < n) ++i;
            // Text glued to the closing quote belongs to the same argument.
            while (i < n && !IsBlank(exec[i])) arg += exec[i++];
        } else {
            while (i < n && !IsBlank(exec[i])) arg += exec[i++];
        }
        bool onlyCodes = false;
        // Codes are resolved after the splitting, so removing one cannot join or divide arguments.
        std::string resolved = ResolveFieldCodes(arg, onlyCodes);
        if (!onlyCodes) argv.push_back(std::move(resolved));
    }
    return argv;
}

std::string FormatAutostartEntry(const std::string &command) {
    return "[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Halvorix\n"
           "Comment=Flash a picture from your list onto the screen now and then\n"
           "Icon=org.halvorix.Halvorix\n"
           "Exec=" +
           EscapeDesktopString(BuildExecLine(SplitRunCommand(command))) +
           "\n"
           "X-GNOME-Autostart-enabled=true\n";
}

bool ParseAutostartEntry(const std::string &content, std::string &command) {
    command.clear();
    bool inEntry = false, sawEntry = false;
    std::string exec;
    size_t pos = 0;
    // The last line needs no newline: its end is the content's size, which moves pos past it and
    // ends the loop.
    while (pos <= content.size()) {
        size_t end = content.find('\n', pos);
        if (end == std::string::npos) end = content.size();
        std::string line = content.substr(pos, end - pos);
        pos = end + 1;
        // Lines may end in CR LF; what is left after the CR is blank or nothing.
        while (!line.empty() && (line.back() == '\r' || IsBlank(line.back()))) line.pop_back();
        line = Trim(line);
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            // Keys in other groups, such as desktop actions, are skipped, their Exec lines
            // included.
            inEntry = line == "[Desktop Entry]";
            sawEntry = sawEntry || inEntry;
            continue;
        }
        if (!inEntry) continue;
        const size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        const std::string key = Trim(line.substr(0, eq));
        const std::string value = Trim(line.substr(eq + 1));
        if (key == "Hidden" && value == "true") return false;
        if (key == "X-GNOME-Autostart-enabled" && value == "false") return false;
        // A later Exec replaces an earlier one.
        if (key == "Exec") exec = value;
    }
    if (!sawEntry) return false;
    const std::vector<std::string> argv = ParseExecLine(UnescapeDesktopString(exec));
    // With Exec missing or empty the result is still true, and command stays empty.
    if (!argv.empty()) command = JoinRunCommand(argv);
    return true;
}

// The leading dot rule also shuts out "." and "..", which would name folders.
bool IsAutostartName(const std::string &name) {
    return !name.empty() && name[0] != '.' && name.find('/') == std::string::npos &&
           name.find('\0') == std::string::npos;
}
