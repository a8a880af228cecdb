/*
 * Builds two form sections from the model's project and turns clicks in them into model edits. A
 * click reaches setTargetOn, removeLocale or addLocale, which edits the project through the model
 * and then calls refresh, so the controls show what the model holds rather than what was clicked.
 * If the window's edited target or locale is gone after a change, the first remaining entry takes
 * its place. The store switches are created once; the locale rows are rebuilt, and shownLocales_
 * records the list they were built from.
 */
#include "KeltoApp/Inspector/ProjectStoresSection.hpp"

#include <QCheckBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Store/FileName.hpp"

#include "KeltoApp/Document/DisplayNames.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Inspector/AddField.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/UIKit/FormScroll.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/SymbolButton.hpp"
#include "KeltoApp/UIKit/Toggle.hpp"

namespace kelto::app {
namespace {

constexpr int storeLabelLineSpacing = 1;
constexpr int localeRowSpacing = 6;
// The label size of FormSection's rows, which these rows stand among.
constexpr int storesRowTextPixels = 12;

QString storesQtText(const std::string& text) {
    return QString::fromStdString(text);
}

// A code or a pixel size, in the caption size with digits of one width.
QLabel* monospacedCaption(const QString& text) {
    auto* caption = new SecondaryLabel(text);
    QFont digits = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    digits.setPixelSize(SecondaryLabel::captionPixels);
    caption->setFont(digits);
    return caption;
}

QLabel* storesRowText(const QString& text) {
    auto* label = new QLabel(text);
    QFont font = label->font();
    font.setPixelSize(storesRowTextPixels);
    label->setFont(font);
    return label;
}

// Compares exactly, case included: with de-DE in the list, de-de counts as a new entry.
bool storesListHolds(const std::vector<std::string>& list, const std::string& entry) {
    return std::ranges::find(list, entry) != list.end();
}

// The target's name over its pixel size in monospaced digits.
QWidget* storeSwitchLabel(const StoreTarget& target) {
    auto* label = new QWidget;
    auto* lines = new QVBoxLayout(label);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(storeLabelLineSpacing);
    lines->addWidget(storesRowText(storesQtText(target.name)));
    lines->addWidget(
        monospacedCaption(QStringLiteral("%1 \u00d7 %2").arg(target.width).arg(target.height)));
    return label;
}

}  // namespace

ProjectStoresSection::ProjectStoresSection(ProjectModel& model, FormScroll& form, QObject* parent)
    : QObject(parent),
      model_(model),
      stores_(new FormSection(tr("Stores"))),
      languages_(new FormSection(tr("Languages"))),
      localeList_(new QWidget),
      localeRows_(new QVBoxLayout(localeList_)),
      addLanguage_(new AddField(tr("Add language, e.g. de-DE"),
                                [this](const std::string& code) { return addLocale(code); })) {
    for (const StoreTarget& target : StoreTarget::all()) {
        auto* toggle = new Toggle;
        toggle->setAccessibleName(storesQtText(target.name));
        stores_->addRow(storeSwitchLabel(target), toggle);
        // clicked fires for the user's presses but not for setChecked, so refresh can set the
        // switches without starting another edit. The id is copied because the slot runs long
        // after this loop.
        connect(toggle, &QCheckBox::clicked, this,
                [this, id = target.id](bool on) { setTargetOn(id, on); });
        switches_[target.id] = toggle;
    }
    localeRows_->setContentsMargins(0, 0, 0, 0);
    localeRows_->setSpacing(localeRowSpacing);
    languages_->addRow(localeList_);
    languages_->addRow(addLanguage_);
    form.addSection(stores_);
    form.addSection(languages_);
    refresh();
}

void ProjectStoresSection::refresh() {
    const Project& project = model_.project();
    for (const auto& [id, toggle] : switches_) {
        toggle->setChecked(storesListHolds(project.targets, id));
    }
    // Unchanged locales keep their row widgets. The count test forces a build while the layout is
    // empty, even if the lists already match, as two empty lists do on the first call.
    if (project.locales != shownLocales_ || localeRows_->count() == 0) {
        rebuildLocaleRows(project.locales);
    }
}

void ProjectStoresSection::rebuildLocaleRows(const std::vector<std::string>& locales) {
    // The clicked remove button may be among the rows: they go once its
    // click is over.
    while (QLayoutItem* item = localeRows_->takeAt(0)) {
        // takeAt hands over the layout item but leaves the widget with its parent, so both are
        // disposed of here. Hiding takes the old row off the screen at once, since deleteLater
        // waits for the event loop.
        if (QWidget* row = item->widget()) {
            row->hide();
            row->deleteLater();
        }
        delete item;
    }
    removeButtons_.clear();
    const bool removable = locales.size() > 1;
    for (const std::string& code : locales) {
        auto* row = new QWidget;
        auto* parts = new QHBoxLayout(row);
        parts->setContentsMargins(0, 0, 0, 0);
        parts->setSpacing(localeRowSpacing);
        QLabel* name = storesRowText(storesQtText(localeDisplayName(code)));
        // A long name ("Chinese (Traditional, Taiwan)") takes a second line
        // rather than pushing the remove button out of the pane.
        name->setWordWrap(true);
        parts->addWidget(name, 1);
        parts->addWidget(monospacedCaption(storesQtText(code)));
        parts->addStretch();
        QToolButton* remove = nullptr;
        if (removable) {
            remove = symbolOnlyButton("minus.circle", {});
            remove->setAccessibleName(tr("Remove %1").arg(storesQtText(code)));
            // Captures a copy of the code, since the string in the project's list goes away with
            // the edit that removes it. removeLocale still needs its argument after that edit, to
            // compare it with the edited locale.
            connect(remove, &QToolButton::clicked, this, [this, code] { removeLocale(code); });
            parts->addWidget(remove);
        }
        // Null entries are kept so that the index here matches the row: a single locale gives one
        // row and one null.
        removeButtons_.push_back(remove);
        localeRows_->addWidget(row);
    }
    shownLocales_ = locales;
}

// Checks the id against the store table before editing; an unknown id changes no targets but still
// ends in the refresh. The edit runs first, then the edited target is checked against the new
// list, and only then are the switches redrawn.
void ProjectStoresSection::setTargetOn(const std::string& targetID, bool on) {
    const auto target = std::ranges::find(StoreTarget::all(), targetID, &StoreTarget::id);
    if (target != StoreTarget::all().end()) {
        const std::string name = shortName(*target);
        if (on) {
            model_.edit("Add " + name, std::nullopt, [&](Project& project) {
                if (!storesListHolds(project.targets, targetID)) {
                    project.targets.push_back(targetID);
                }
            });
        } else if (model_.project().targets.size() >= 2) {
            model_.edit("Remove " + name, std::nullopt,
                        [&](Project& project) { std::erase(project.targets, targetID); });
        }
    }
    keepEditedTargetValid();
    // A refused change (the last target) shows the switch as the model has it.
    refresh();
}

void ProjectStoresSection::keepEditedTargetValid() {
    const std::vector<std::string>& targets = model_.project().targets;
    // A list emptied by removing a repeated entry has nothing to fall back
    // on: the edited target stays.
    if (!targets.empty() && !storesListHolds(targets, model_.targetID())) {
        model_.setTargetID(targets.front());
    }
}

void ProjectStoresSection::removeLocale(const std::string& code) {
    model_.edit("Remove " + localeDisplayName(code), std::nullopt,
                [&](Project& project) { std::erase(project.locales, code); });
    // Read after the edit, so front() is the first locale that remains: removing the edited en-US
    // from en-US, de-DE moves the window to de-DE. Removing another locale leaves the edited one
    // alone.
    const std::vector<std::string>& locales = model_.project().locales;
    if (model_.locale() == code && !locales.empty()) {
        model_.setLocale(locales.front());
    }
    refresh();
}

bool ProjectStoresSection::addLocale(const std::string& code) {
    // Empty and repeated codes are refused without a toast; only a code unfit as a folder name
    // gets a message.
    if (code.empty() || storesListHolds(model_.project().locales, code)) {
        return false;
    }
    if (!FileName::isSafeComponent(code)) {
        model_.showToast(code + " can't be a folder name. Use a store code like de-DE.", false);
        return false;
    }
    model_.edit("Add " + localeDisplayName(code), std::nullopt,
                [&](Project& project) { project.locales.push_back(code); });
    refresh();
    // Asks the model again instead of assuming that the edit went through, so the caller hears
    // true only for a code that is now listed.
    return storesListHolds(model_.project().locales, code);
}

QCheckBox* ProjectStoresSection::storeSwitch(const std::string& targetID) const {
    const auto found = switches_.find(targetID);
    return found == switches_.end() ? nullptr : found->second;
}

QToolButton* ProjectStoresSection::removeButton(std::size_t index) const {
    return index < removeButtons_.size() ? removeButtons_[index] : nullptr;
}

}  // namespace kelto::app
