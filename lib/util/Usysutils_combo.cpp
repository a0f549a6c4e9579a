// The combo box helpers need Qt Widgets, so they are built into the GUI library.
#include <QComboBox>
#include <QSignalBlocker>

#include "Usysutils_combo.h"

// Qt selects the first entry put into an empty box; here adding leaves the
// selection as it was (none for a fresh box), so GetComboValue gives the caller's
// default until something is selected. Nobody is told of the passing selection.
void AddComboItem(QComboBox *combo, const QString &text, int32_t value) {
    const int selected = combo->currentIndex();
    const QSignalBlocker quiet(combo);
    combo->addItem(text, QVariant::fromValue<qint32>(value));
    combo->setCurrentIndex(selected);
}

int32_t GetComboValue(const QComboBox *combo, int32_t defaultValue) {
    const int index = combo->currentIndex();
    if (index < 0) return defaultValue;
    return combo->itemData(index).value<qint32>();
}

int SelectComboValue(QComboBox *combo, int32_t value, bool selectFirst) {
    int found = -1;
    for (int i = 0; i < combo->count(); ++i) {
        if (combo->itemData(i).value<qint32>() == value) {
            found = i;
            break;
        }
    }
    combo->setCurrentIndex(found);
    if (combo->currentIndex() < 0 && selectFirst && combo->count() > 0) combo->setCurrentIndex(0);
    return combo->currentIndex();
}
