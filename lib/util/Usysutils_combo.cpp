// The combo box helpers need Qt Widgets, so they are built into the GUI library.
#include <QComboBox>

#include "Usysutils_combo.h"

void AddComboItem(QComboBox *combo, const QString &text, int32_t value) {
    combo->addItem(text, QVariant::fromValue<qint32>(value));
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
