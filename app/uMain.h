// The settings window: the program's only ordinary window.
#pragma once

#include <QWidget>
#include <string>

// Registry key below HKEY_CURRENT_USER that holds the five stored settings.
extern const std::string SettingsKeyPath;
// The program's value name under the Run key.
extern const std::string AutoStartValueName;

class TfmMain : public QWidget {
    Q_OBJECT
public:
    explicit TfmMain(QWidget *parent = nullptr);
    ~TfmMain() override;
};
