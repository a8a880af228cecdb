/*
 * Builds the form rows for a project's looks and connects them to the model's look operations.
 * refresh() pulls the state back out of the model: it fills the picker, then shows or hides rows
 * depending on whether the shown look still exists. The handlers that rename, delete or promote a
 * look first go through shownLook(), which checks the model's current id against the base's list.
 * The section keeps no look of its own apart from the one waiting for its promotion to be
 * confirmed.
 */
#include "KeltoApp/Inspector/ProjectLooksSection.hpp"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <algorithm>

#include "KeltoKit/Model/Project.hpp"

#include "KeltoApp/Document/LookPromotion.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/UiHooks.hpp"
#include "KeltoApp/Inspector/AddField.hpp"
#include "KeltoApp/Inspector/LookChoices.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/UIKit/FormLineEdit.hpp"
#include "KeltoApp/UIKit/FormScroll.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"
#include "KeltoApp/UIKit/SymbolButton.hpp"

namespace kelto::app {
namespace {

constexpr int lookNameRowSpacing = 6;

QString looksQtText(const std::string& text) {
    return QString::fromStdString(text);
}

// Falls back to the id when the name is absent or empty, so a question about the look has
// something to call it: id "poster" with name "" gives "poster".
std::string lookDisplayName(const Variant& look) {
    return look.name && !look.name->empty() ? *look.name : look.id;
}

}  // namespace

ProjectLooksSection::ProjectLooksSection(ProjectModel& model, FormScroll& form, QObject* parent)
    : QObject(parent),
      model_(model),
      section_(new FormSection(tr("Looks"))),
      picker_(new PopupPicker),
      nameRow_(new QWidget),
      name_(new FormLineEdit),
      delete_(symbolOnlyButton("trash", tr("Delete this look; the base and other looks stay"))),
      summary_(new SecondaryLabel),
      makeBase_(new QPushButton(tr("Make This Look the Base\u2026"))),
      newLook_(new AddField(tr("New look, e.g. Poster"),
                            [this](const std::string& name) { return addLook(name); })),
      compare_(new QPushButton(tr("Compare Looks"))) {
    section_->addRow(tr("Showing"), picker_);
    connect(picker_, &PopupPicker::chosen, this,
            [this](const QString& value) { LookChoices::chooseLook(model_, value); });

    auto* nameParts = new QHBoxLayout(nameRow_);
    nameParts->setContentsMargins(0, 0, 0, 0);
    nameParts->setSpacing(lookNameRowSpacing);
    name_->setAccessibleName(tr("Name"));
    nameParts->addWidget(name_, 1);
    nameParts->addWidget(delete_);
    section_->addRow(tr("Name"), nameRow_);
    // Every keystroke renames: the model saves the name shortly after the
    // last one, so nothing typed is lost and no save runs per key.
    connect(name_, &QLineEdit::textEdited, this, [this](const QString& text) {
        // With the base shown, or a look that is gone from the base, there is nothing to rename
        // and the typed text is dropped.
        if (const auto look = shownLook()) {
            model_.renameVariant(look->id, text.toStdString());
        }
    });
    connect(delete_, &QToolButton::clicked, this, &ProjectLooksSection::deleteShownLook);

    summary_->setWordWrap(true);
    section_->addRow(summary_);
    makeBase_->setToolTip(
        tr("Make this look your main screenshots, e.g. after it won a store "
           "test. The current base is kept as a look."));
    section_->addRow(makeBase_);
    connect(makeBase_, &QPushButton::clicked, this, &ProjectLooksSection::promoteShownLook);

    section_->addRow(newLook_);
    // The looks view's key in the Slide menu.
    compare_->setToolTip(tr("Every look side by side (Ctrl+Shift+E)"));
    section_->addRow(compare_);
    connect(compare_, &QPushButton::clicked, this, &ProjectLooksSection::compareLooks);

    form.addSection(section_);
    // Comes last because it writes to the rows created above.
    refresh();
}

// While a look is shown the list is read from the base project, otherwise from the project itself.
// The result refers to the model's own list, so don't hold it across a call that may change the
// looks.
const std::vector<Variant>& ProjectLooksSection::baseLooks() const {
    return (model_.variantID() ? model_.baseProject() : model_.project()).variants;
}

// Empty in two cases: the base is shown, or the shown id is no longer among the base's looks. The
// result holds copies of id and name, so it stays usable while a dialog is open or the look is
// being removed.
std::optional<ProjectLooksSection::Promotion> ProjectLooksSection::shownLook() const {
    const std::optional<std::string>& id = model_.variantID();
    if (!id) {
        return std::nullopt;
    }
    const std::vector<Variant>& looks = baseLooks();
    const auto look = std::ranges::find(looks, *id, &Variant::id);
    if (look == looks.end()) {
        return std::nullopt;
    }
    return Promotion{look->id, lookDisplayName(*look)};
}

void ProjectLooksSection::refresh() {
    const std::vector<Variant>& looks = baseLooks();
    // The entries are filled before the value is set, so the shown look is selected from the
    // current list.
    fillPicker(*picker_, lookEntries_, LookChoices::lookEntries(model_), [](const QString&) {});
    picker_->setModelValue(LookChoices::shownLook(model_));

    const std::optional<Promotion> shown = shownLook();
    // A look the agent deleted while it was shown keeps only what still
    // makes sense: the picker, the new-look field and the footer.
    section_->setRowVisible(nameRow_, shown.has_value());
    section_->setRowVisible(summary_, shown.has_value());
    section_->setRowVisible(makeBase_, shown.has_value());
    if (shown) {
        // The result needs no check against end(): shownLook() has just found this id in the same
        // list.
        const auto look = std::ranges::find(looks, shown->id, &Variant::id);
        // The field gets the stored name and not the display name. A look without a name shows an
        // empty field, so its id is not offered as text to edit.
        const QString name = looksQtText(look->name.value_or(""));
        name_->showText(name);
        summary_->setText(looksQtText(model_.changesSummary(shown->id)));
    }
    section_->setRowVisible(compare_, !looks.empty());
    // The caption depends on the id alone, so a shown look that was deleted from the base keeps
    // the look wording although its rows are hidden.
    section_->setCaption(
        model_.variantID()
            ? tr("Colors, fonts and layout you change here are this look's own. Text every look "
                 "shares stays shared: a fix reaches every look. To test other words, set a "
                 "text to This look in its editor.")
            : tr("A look starts as a copy of what's on screen. Change anything in it: only the "
                 "differences are stored, so captures and translations stay shared. Export one "
                 "or all."));
}

bool ProjectLooksSection::addLook(const std::string& name) {
    // Success is judged by the count, taken as a number before the call: two looks before and
    // three after gives true, still two gives false. baseLooks() is asked again because creating a
    // look may change which project it reads.
    const std::size_t before = baseLooks().size();
    model_.createVariant(name);
    return baseLooks().size() > before;
}

void ProjectLooksSection::deleteShownLook() {
    const std::optional<Promotion> look = shownLook();
    if (!look) {
        return;
    }
    // The model keeps no undo step for a deleted look: a slip of the mouse
    // would lose the look and all its changes.
    const Question question{.title = "Delete " + look->name + "?",
                            .informativeText =
                                "This look and its changes are removed. The base "
                                "and the other looks stay.",
                            .buttons = {"Delete", "Cancel"}};
    // The answer is the index of a button, so 0 is "Delete"; any other answer leaves the look
    // alone.
    if (model_.ui().ask(question) == 0) {
        model_.deleteVariant(look->id);
    }
}

void ProjectLooksSection::promoteShownLook() {
    const std::optional<Promotion> look = shownLook();
    if (!look) {
        return;
    }
    // Set before the call and cleared after it, so confirmPromote() names the look for as long as
    // confirmLookPromotion() runs.
    confirmPromote_ = look;
    confirmLookPromotion(model_, look->id, look->name);
    confirmPromote_.reset();
}

void ProjectLooksSection::compareLooks() {
    // The mode is set only when it differs, so pressing again in the comparison does nothing.
    if (model_.mode() != ProjectModel::Mode::looks) {
        model_.setMode(ProjectModel::Mode::looks);
    }
}

}  // namespace kelto::app
