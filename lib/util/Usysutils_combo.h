// Combo boxes whose entries carry integer values as item data.
#pragma once

#include <cstdint>

class QComboBox;
class QString;

void AddComboItem(QComboBox *combo, const QString &text, int32_t value);
int32_t GetComboValue(const QComboBox *combo, int32_t defaultValue);
// Selects the first entry carrying value; when none does, clears the selection,
// and then selects entry 0 if selectFirst is set. Returns the selected index.
int SelectComboValue(QComboBox *combo, int32_t value, bool selectFirst);
