#pragma once

#include <QLabel>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "KeltoKit/Model/RGBColor.hpp"

#include "KeltoApp/UIKit/ColorTarget.hpp"

class QToolButton;

namespace kelto::app {

class ColorWell;

// The inspector's editor of an optional colour: the colour in effect in a
// well, and a reset button that gives up the object's own colour for the
// inherited one. It edits nothing: it reports a pick or a reset through
// `set` (none: the reset), and its owner applies the change with its own undo
// label and passes the new values back.
//
// A pick is reported opaque and only when its "#RRGGBB" differs from the
// shown colour's hex, so the dialog echoing the shown colour makes no edit;
// a translucent shown colour has an eight-digit hex, so any pick replaces it.
class ColorRow final : public QWidget {
    Q_OBJECT

public:
    struct Values {
        QString title;
        RGBColor shown;
        bool isCustom = false;  // the object has a colour of its own
        QString resetHelp;

        bool operator==(const Values&) const = default;
    };
    using SetAction = std::function<void(const std::optional<RGBColor>&)>;

    ColorRow(ColorTarget target, SetAction set, QWidget* parent = nullptr);
    ~ColorRow() override;

    // Updates only what differs, so a rebuild of the panel around the row
    // does not disturb it.
    void setValues(const Values& values);
    const Values& values() const { return values_; }

    // The title, for the label column of a form (FormSection::addRow).
    QLabel* label() const { return label_; }
    ColorWell& well() const { return *well_; }
    QToolButton& resetButton() const { return *reset_; }

private:
    void wellPicked(const QColor& color);

    SetAction set_;
    Values values_;
    QPointer<QLabel> label_;
    ColorWell* well_;
    QToolButton* reset_;
};

}  // namespace kelto::app
