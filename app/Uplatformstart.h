// Qt ends the program with an abort when it cannot start a platform plugin for
// the display: one that is not installed, or one that does not load. While a
// watch lives (around the making of the application object), the program says
// instead what is missing, and ends with status 1.
#pragma once

#include <QtGlobal>
#include <string>
#include <vector>

class TPlatformStartWatch {
public:
    TPlatformStartWatch();
    ~TPlatformStartWatch();
    TPlatformStartWatch(const TPlatformStartWatch &) = delete;
    TPlatformStartWatch &operator=(const TPlatformStartWatch &) = delete;

    // One thing Qt said on the way: its category ("qt.qpa.plugin") and text.
    struct TSaid {
        std::string category;
        std::string text;
        QtMsgType type = QtWarningMsg;
    };
    // The sentence for what Qt said about its platform plugins before it gave up
    // with fatal.
    static std::string Text(const std::vector<TSaid> &said, const std::string &fatal);

private:
    QtMessageHandler FPrevious;
};
