#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QString>
#include <string>
#include <vector>

#include "KeltoApp/UIKit/PopupPicker.hpp"

namespace kelto::testing {

// The picker's entries as their texts, "—" for a divider.
inline std::vector<std::string> pickerEntries(const app::PopupPicker& picker) {
    std::vector<std::string> texts;
    for (int index = 0; index < picker.count(); ++index) {
        const bool divider =
            picker.itemData(index, Qt::AccessibleDescriptionRole).toString() == "separator";
        texts.push_back(divider ? "—" : picker.itemText(index).toStdString());
    }
    return texts;
}

// Picks the entry with the value as the user does; an action entry's
// action, which runs queued, has run on return.
inline void pickValue(app::PopupPicker& picker, const QString& value) {
    const int index = picker.indexOfValue(value);
    ASSERT_GE(index, 0) << value.toStdString();
    picker.setCurrentIndex(index);
    emit picker.activated(index);
    QCoreApplication::processEvents();
}

}  // namespace kelto::testing
