/*
 * Builds the list of a font picker as plain data from the project's families, the installed ones
 * and the stored choice. The order of the pushes is the order of the list.
 */
#include "KeltoApp/Inspector/Rows/FontEntries.hpp"

#include <QCoreApplication>
#include <algorithm>

namespace kelto::app {
namespace {

// Compares names exactly, so two that differ in case count as two families.
bool fontListHolds(const std::vector<std::string>& families, const std::string& family) {
    return std::ranges::find(families, family) != families.end();
}

PickerEntry familyEntry(const std::string& family) {
    const QString name = QString::fromStdString(family);
    return PickerEntry::choice(name, name);
}

}  // namespace

std::vector<PickerEntry> fontEntries(const QString& first, const std::vector<std::string>& fonts,
                                     const std::vector<std::string>& installed,
                                     const std::string& stored) {
    std::vector<PickerEntry> entries;
    // An empty stored name needs no entry of its own, as `first` has the empty value. With fonts
    // {A}, installed {A, B} and C stored, the families come out as C, `first`, A, B.
    if (!stored.empty() && !fontListHolds(fonts, stored) && !fontListHolds(installed, stored)) {
        entries.push_back(familyEntry(stored));
    }
    entries.push_back(PickerEntry::choice(first, QString()));
    if (!fonts.empty()) {
        entries.push_back(PickerEntry::divider());
        entries.push_back(
            PickerEntry::header(QCoreApplication::translate("FontEntries", "In this project")));
        for (const std::string& family : fonts) {
            entries.push_back(familyEntry(family));
        }
    }
    // This heading is added even when no installed family follows it.
    entries.push_back(PickerEntry::divider());
    entries.push_back(PickerEntry::header(QCoreApplication::translate("FontEntries", "Installed")));
    for (const std::string& family : installed) {
        if (!fontListHolds(fonts, family)) {
            entries.push_back(familyEntry(family));
        }
    }
    return entries;
}

}  // namespace kelto::app
