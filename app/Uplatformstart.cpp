#include "Uplatformstart.h"

#include <QMessageLogContext>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
std::vector<TPlatformStartWatch::TSaid> &Said() {
    static std::vector<TPlatformStartWatch::TSaid> said;
    return said;
}

QtMessageHandler &Previous() {
    static QtMessageHandler previous = nullptr;
    return previous;
}

std::string EnvValue(const char *name) {
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The plugin named in quotes after start in one of Qt's lines; empty when the
// line does not begin so.
std::string QuotedAfter(const std::string &line, const std::string &start) {
    if (line.compare(0, start.size(), start) != 0) return "";
    const size_t open = line.find('"', start.size());
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    return close == std::string::npos ? "" : line.substr(open + 1, close - open - 1);
}

// The display a platform plugin was to open, as the environment names it.
std::string DisplayOf(const std::string &plugin) {
    if (plugin == "xcb" && !EnvValue("DISPLAY").empty()) return " (for the X server at DISPLAY=" + EnvValue("DISPLAY") + ")";
    if (plugin.rfind("wayland", 0) == 0 && !EnvValue("WAYLAND_DISPLAY").empty())
        return " (for the Wayland compositor at WAYLAND_DISPLAY=" + EnvValue("WAYLAND_DISPLAY") + ")";
    return "";
}

void Watch(QtMsgType type, const QMessageLogContext &context, const QString &message) {
    const std::string category = context.category ? context.category : "";
    if (type == QtFatalMsg) {
        const std::string text = TPlatformStartWatch::Text(Said(), message.toStdString());
        std::fprintf(stderr, "%s\n", text.c_str());
        std::fflush(stderr);
        // Half made, the application object must not be torn down: no destructor runs.
        std::_Exit(1);
    }
    if (category.rfind("qt.qpa", 0) == 0) {
        // Said once, in the sentence at the end, should Qt give up.
        Said().push_back({category, message.toStdString(), type});
        return;
    }
    Previous()(type, context, message);
}
}  // namespace

TPlatformStartWatch::TPlatformStartWatch() : FPrevious(qInstallMessageHandler(Watch)) {
    Previous() = FPrevious;
    Said().clear();
}

TPlatformStartWatch::~TPlatformStartWatch() {
    qInstallMessageHandler(FPrevious);
    // What Qt said on a start that went well (a plugin tried before the one
    // that opened) goes out as Qt would have said it.
    std::vector<TSaid> said = std::move(Said());
    Said().clear();
    for (const TSaid &each : said) {
        const QByteArray category = QByteArray::fromStdString(each.category);
        const QMessageLogContext context(nullptr, 0, nullptr, category.constData());
        qt_message_output(each.type, context, QString::fromStdString(each.text));
    }
}

std::string TPlatformStartWatch::Text(const std::vector<TSaid> &said, const std::string &fatal) {
    std::vector<std::string> plugins;
    std::vector<std::string> details;
    for (const TSaid &each : said) {
        const std::string missing = QuotedAfter(each.text, "Could not find the Qt platform plugin");
        const std::string failing = QuotedAfter(each.text, "Could not load the Qt platform plugin");
        if (!missing.empty())
            plugins.push_back("Qt's platform plugin \"" + missing + "\"" + DisplayOf(missing) + " is not installed");
        else if (!failing.empty())
            plugins.push_back("Qt's platform plugin \"" + failing + "\"" + DisplayOf(failing) + " does not start");
        else if (!each.text.empty())
            details.push_back(each.category + ": " + each.text.substr(0, each.text.find_last_not_of(". ") + 1));
    }
    if (plugins.empty()) return "Halvorix cannot start: " + fatal.substr(0, fatal.find('\n'));
    std::string text = "Halvorix needs a graphical desktop, but Qt cannot open it: ";
    for (size_t i = 0; i < plugins.size(); ++i) text += (i ? ", and " : "") + plugins[i];
    for (size_t i = 0; i < details.size(); ++i) text += (i ? "; " : " (") + details[i];
    return text + (details.empty() ? "." : ").");
}
