#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

namespace kelto::app {

// A text field and an "Add" button that add one entry (a look, a language).
// The text is trimmed of horizontal white space; the Return key and the
// button both hand the trimmed text to `add`, never an empty one, and the
// button is disabled while there is none. The field empties when `add`
// accepted the entry and keeps the text for correction when it refused it.
// Ctrl+Z and Ctrl+Shift+Z in the field are the window's Undo and Redo, as in
// the other fields, not the field's own history.
class AddField final : public QWidget {
    Q_OBJECT

public:
    // True when the entry was added.
    using AddAction = std::function<bool(const std::string& entry)>;

    AddField(const QString& placeholder, AddAction add, QWidget* parent = nullptr);

    // What adding the text does: the Return key and the button.
    void submit();

    // The text without the tabs and Unicode space separators at its ends;
    // line breaks are content and stay.
    static QString trimmedEntry(const QString& text);

    QLineEdit& field() const { return *field_; }
    QPushButton& addButton() const { return *button_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void updateButton();

    AddAction add_;
    QLineEdit* field_;
    QPushButton* button_;
};

}  // namespace kelto::app
