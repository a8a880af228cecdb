/*
 * Turns a list of entries into calls on a pop-up picker, and skips the work when the list is the
 * one already shown.
 */
#include "KeltoApp/Inspector/Rows/PickerEntries.hpp"

#include "KeltoApp/UIKit/PopupPicker.hpp"

namespace kelto::app {

void fillPicker(PopupPicker& picker, std::vector<PickerEntry>& listed,
                std::vector<PickerEntry> entries, const std::function<void(QString)>& action) {
    // The comparison covers the entries only: a different `action` with equal entries is not taken
    // up. `listed` must stay paired with this one picker.
    if (entries == listed) {
        return;
    }
    picker.clear();
    for (const PickerEntry& entry : entries) {
        switch (entry.kind) {
            case PickerEntry::Kind::choice:
                picker.addChoice(entry.text, entry.value);
                break;
            case PickerEntry::Kind::header:
                picker.addHeader(entry.text);
                break;
            case PickerEntry::Kind::divider:
                picker.addDivider();
                break;
            case PickerEntry::Kind::action:
                // The callback runs after this function has returned, so it holds copies of the
                // action and the value.
                picker.addActionEntry(entry.text, entry.value,
                                      [action, value = entry.value] { action(value); });
                break;
        }
    }
    listed = std::move(entries);
}

}  // namespace kelto::app
