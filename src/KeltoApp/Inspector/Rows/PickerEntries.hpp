#pragma once

#include <QString>
#include <functional>
#include <vector>

namespace kelto::app {

class PopupPicker;

// One entry of a pop-up picker, as a block lists them before filling it.
struct PickerEntry {
    enum class Kind { choice, header, divider, action };

    Kind kind = Kind::choice;
    QString text;
    QString value;  // an action's reserved value

    static PickerEntry choice(QString text, QString value) {
        return {Kind::choice, std::move(text), std::move(value)};
    }
    static PickerEntry header(QString text) { return {Kind::header, std::move(text), {}}; }
    static PickerEntry divider() { return {Kind::divider, {}, {}}; }
    static PickerEntry action(QString text, QString reservedValue) {
        return {Kind::action, std::move(text), std::move(reservedValue)};
    }

    bool operator==(const PickerEntry&) const = default;
};

// Fills the picker with `entries` unless it already lists exactly them
// (`listed`, updated), so that an update that changes nothing leaves an
// open list alone. An action entry runs `action` with its reserved value.
void fillPicker(PopupPicker& picker, std::vector<PickerEntry>& listed,
                std::vector<PickerEntry> entries, const std::function<void(QString)>& action);

}  // namespace kelto::app
