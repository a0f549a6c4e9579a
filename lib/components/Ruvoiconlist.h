// The icons a window's menus, buttons and tray icon take their pictures from,
// by index. A QObject, so the components that borrow it learn when it goes.
#pragma once

#include <QIcon>
#include <QObject>
#include <vector>

class TRuvoIconList : public QObject {
    Q_OBJECT
public:
    explicit TRuvoIconList(QObject *owner = nullptr) : QObject(owner) {}

    int Count() const { return int(FIcons.size()); }
    // Appends an icon and returns its index.
    int Add(const QIcon &icon) {
        FIcons.push_back(icon);
        return Count() - 1;
    }
    // The icon at index; a null icon outside 0 .. Count() - 1.
    QIcon GetIcon(int index) const {
        return index >= 0 && index < Count() ? FIcons[size_t(index)] : QIcon();
    }

private:
    std::vector<QIcon> FIcons;
};
