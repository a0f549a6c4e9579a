#include "uMain.h"

#include <QGuiApplication>
#include <QScreen>

const std::string SettingsKeyPath = "Software\\Ruvo\\Glarin";
const std::string AutoStartValueName = "Vizirodu";

TfmMain::TfmMain(QWidget *parent) : QWidget(parent) {
    setObjectName("fmMain");
    setWindowTitle("Halvorix");
    setFixedSize(534, 541);
    if (QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.center() - rect().center());
    }
    show();
}

TfmMain::~TfmMain() = default;
