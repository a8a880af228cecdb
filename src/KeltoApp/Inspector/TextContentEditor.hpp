#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "KeltoKit/Render/Layout/ElementLayout.hpp"

#include "KeltoApp/Inspector/SecondaryLabel.hpp"

class QLabel;
class QToolButton;

namespace kelto::app {

class MarkupTextEdit;
class MenuButton;
class ModelBridge;

// Tells, while a look is shown, whether a text is shared by every look or
// is the shown look's own, and offers to move it from one to the other.
// Nothing shows while the base is shown.
class LookTextChip final : public QWidget {
    Q_OBJECT

public:
    using ElementSource = std::function<std::optional<ElementLayout>()>;

    LookTextChip(ModelBridge& bridge, ElementSource element, QWidget* parent = nullptr);

    void refresh();
    // The face: "All looks" or "This look", with its menu when it has one.
    MenuButton& face() const { return *face_; }

protected:
    // The dot is drawn in the palette of the moment.
    void changeEvent(QEvent* event) override;

private:
    ModelBridge& bridge_;
    ElementSource element_;
    MenuButton* face_;
};

// The inspector's editor for the words of one text element, markup
// included, in the current locale: every keystroke reaches the project, and
// the model merges one element's keystrokes into one undo step, the same
// step the canvas's inline editor continues. Under it: the accent toggle,
// the look chip and the name of the language being edited.
class TextContentEditor final : public QWidget {
    Q_OBJECT

public:
    using ElementSource = LookTextChip::ElementSource;

    // `element` gives the text's current layout; none once it has gone.
    TextContentEditor(ModelBridge& bridge, ElementSource element, QWidget* parent = nullptr);

    // Reads the model again; a field with the focus keeps its caret.
    void refresh();

    MarkupTextEdit& field() const { return *field_; }
    QToolButton& accentButton() const { return *accent_; }
    LookTextChip& chip() const { return *chip_; }
    SecondaryLabel& languageLabel() const { return *language_; }
    // The colour of the field's border: magenta while it has the focus.
    QColor borderColor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    // The field's border is drawn in the palette of the moment.
    void changeEvent(QEvent* event) override;

private:
    void applyBorder();
    void takeRequestedFocus();

    ModelBridge& bridge_;
    ElementSource element_;
    MarkupTextEdit* field_;
    QToolButton* accent_;
    LookTextChip* chip_;
    SecondaryLabel* language_;
    bool focusPending_ = false;
};

}  // namespace kelto::app
