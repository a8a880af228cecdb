/*
 * Builds the form rows for one component and turns each user action into a labelled change for the
 * update callback. The constructor picks the rows by component type, so controls the type has no
 * use for stay null, and setSpec() fills those that exist. Edits don't touch spec_, the copy the
 * form displays: run() passes on a function that alters whichever spec the callback applies it to.
 * The form shows the outcome when setSpec() is called with the new spec.
 */
#include "KeltoApp/Inspector/ComponentControls.hpp"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Inspector/Rows/RowForm.hpp"
#include "KeltoApp/Inspector/Rows/SymbolGrid.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/FormLineEdit.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/FormTextEdit.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"
#include "KeltoApp/UIKit/Toggle.hpp"

namespace kelto::app {
namespace {

// The position in this array is also the segment index: the constructor adds segments in this
// order, a click reads the style back by index, and setSpec() searches for the index to mark.
constexpr ComponentSpec::Style componentStyles[] = {
    ComponentSpec::Style::light, ComponentSpec::Style::dark, ComponentSpec::Style::accent,
    ComponentSpec::Style::clear};
// The number of checklist rows built up front. Items past the sixth have no row but stay in the
// spec, and move into view when an earlier one is removed.
constexpr int componentMaximumItems = 6;
constexpr int componentStarsTextWidth = 28;
// The score stored when "Show score" is switched on; a score from before it was switched off isn't
// brought back.
constexpr double componentShownScore = 4.9;

QString componentText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Raises the first letter only, so "clear" becomes "Clear". Empty text is returned as it is,
// because text[0] needs a character to exist.
QString componentCapitalised(std::string_view raw) {
    QString text = componentText(raw);
    if (!text.isEmpty()) {
        text[0] = text[0].toUpper();
    }
    return text;
}

// One decimal, halves away from zero; a value read from a file that is no
// number shows the slider's top.
double componentRoundedScore(double value) {
    // For example, 4.26 becomes 42.6, rounds to 43 and gives 4.3.
    return std::round(value * 10) / 10;
}

// A missing text and a text that resolves to nothing for the locale both come out as an empty
// string, so a field can show either.
std::string componentResolved(const std::optional<LocalizedText>& text, const std::string& locale) {
    return text ? text->resolve(locale).value_or(std::string()) : std::string();
}

}  // namespace

const std::vector<std::string>& ComponentControls::symbols() {
    // Built on the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const std::vector<std::string> names{"checkmark.circle.fill",
                                                "star.fill",
                                                "heart.fill",
                                                "bolt.fill",
                                                "sparkles",
                                                "lock.fill",
                                                "wifi.slash",
                                                "icloud.fill",
                                                "bell.fill",
                                                "calendar",
                                                "clock.fill",
                                                "map.fill",
                                                "camera.fill",
                                                "hand.tap.fill",
                                                "arrow.down"};
    return names;
}

// The type in the given spec settles the rows for good. A later setSpec() refills these rows but
// doesn't build others, so a component of another type needs a new ComponentControls.
ComponentControls::ComponentControls(ProjectModel& model, const ComponentSpec& spec, Update update,
                                     QWidget* parent)
    : QWidget(parent),
      model_(model),
      update_(std::move(update)),
      spec_(spec),
      section_(new FormSection(componentText(ComponentSpec::label(spec.type)))),
      style_(new SegmentedControl) {
    setObjectName(QStringLiteral("componentControls"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(section_);

    style_->setObjectName(QStringLiteral("componentStyle"));
    for (ComponentSpec::Style style : componentStyles) {
        style_->addSegment(componentCapitalised(enumName(style)));
    }
    connect(style_, &SegmentedControl::activated, this, [this](int index) {
        // The index is used directly on the array, so anything outside 0 to 3 is dropped first.
        if (index < 0 || index >= static_cast<int>(std::size(componentStyles))) {
            return;
        }
        const ComponentSpec::Style chosen = componentStyles[index];
        run("Change Style", std::nullopt, [chosen](ComponentSpec& spec) { spec.style = chosen; });
    });
    section_->addRow(tr("Style"), style_);

    using Kind = ComponentSpec::Kind;
    switch (spec_.type) {
        case Kind::rating:
            title_ = textField(tr("Caption"), &ComponentSpec::title, false);
            addStars(tr("Score"), true);
            break;
        case Kind::badge:
        case Kind::callout:
            title_ = textField(tr("Label"), &ComponentSpec::title, false);
            symbolPicker_ = new SymbolGrid(symbols(), true);
            symbolPicker_->setObjectName(QStringLiteral("componentSymbols"));
            // A choice without a name clears the symbol, and the undo label changes with it.
            connect(symbolPicker_, &SymbolGrid::chosen, this,
                    [this](const std::optional<std::string>& name) {
                        run(name ? "Change Icon" : "Remove Icon", std::nullopt,
                            [name](ComponentSpec& spec) { spec.symbol = name; });
                    });
            section_->addRow(symbolPicker_);
            break;
        case Kind::award:
            title_ = textField(tr("Title"), &ComponentSpec::title, false);
            subtitle_ = textField(tr("Line"), &ComponentSpec::subtitle, false);
            break;
        case Kind::review:
            title_ = textField(tr("Quote"), &ComponentSpec::title, true);
            subtitle_ = textField(tr("Author"), &ComponentSpec::subtitle, false);
            addStars(tr("Stars"), false);
            break;
        case Kind::stat:
            title_ = textField(tr("Number"), &ComponentSpec::title, false);
            subtitle_ = textField(tr("Label"), &ComponentSpec::subtitle, false);
            break;
        case Kind::checklist:
            addChecklist();
            break;
        case Kind::notification:
            title_ = textField(tr("Title"), &ComponentSpec::title, false);
            subtitle_ = textField(tr("Message"), &ComponentSpec::subtitle, true);
            addAppIcon();
            break;
    }
    // Must come after the switch: setSpec() skips controls that are still null and runs the
    // refreshers that textField() has registered by then.
    setSpec(spec_);
}

// Adds one row bound to the spec member that `text` points to, so title and subtitle share the
// same code. The field reads from spec_ and writes through run(); its refresher is kept for
// setSpec().
QWidget* ComponentControls::textField(const QString& label,
                                      std::optional<LocalizedText> ComponentSpec::*text,
                                      bool multiline) {
    const std::string undoLabel = "Edit " + label.toStdString();
    // One key per stored text, so that typing in one field is one step.
    const std::string key = text == &ComponentSpec::title ? "title" : "subtitle";
    // The locale is read at each edit, not when the row is built, so typing after a language
    // switch goes to the new language. The change then carries its own copy of locale and text.
    auto write = [this, text, undoLabel, key](const std::string& typed) {
        const std::string locale = model_.locale();
        run(undoLabel, key, [text, typed, locale](ComponentSpec& spec) {
            // Starts from the texts already stored, so other languages survive: with "Fast" under
            // "en", typing "Schnell" under "de" leaves both. A missing text starts out empty.
            LocalizedText stored = (spec.*text).value_or(LocalizedText{});
            stored.values[locale] = typed;
            spec.*text = std::move(stored);
        });
    };
    auto read = [this, text] { return componentResolved(spec_.*text, model_.locale()); };
    QWidget* field = nullptr;
    if (multiline) {
        auto* block = new FormTextEdit;
        // The block is between two and six lines high, plus frame and margin on both sides. With a
        // line of 16, a frame of 1 and a margin of 4, the extra is 10 and the height runs from 42
        // to 106.
        const int line = block->fontMetrics().lineSpacing();
        const int frame =
            2 * (block->frameWidth() + static_cast<int>(block->document()->documentMargin()));
        block->setMinimumHeight(2 * line + frame);
        block->setMaximumHeight(6 * line + frame);
        block->bind(read, write);
        // Single-line and multi-line fields are different classes; wrapping the call lets
        // setSpec() refresh both from one list.
        fieldRefreshers_.push_back([block] { block->refresh(); });
        field = block;
    } else {
        auto* line = new FormLineEdit;
        line->bind(read, write);
        fieldRefreshers_.push_back([line] { line->refresh(); });
        field = line;
    }
    field->setObjectName(key == "title" ? QStringLiteral("componentTitle")
                                        : QStringLiteral("componentSubtitle"));
    field->setAccessibleName(label);
    section_->addRow(label, field);
    return field;
}

// Adds the slider row for the spec's value with the number beside it. With `optional` set, a
// switch below it can also remove the value altogether.
void ComponentControls::addStars(const QString& label, bool optional) {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The same bounds as the clamp in setSpec(); change both together.
    stars_ = RowForm::slider(1, 5);
    stars_->setObjectName(QStringLiteral("componentStars"));
    starsText_ = new SecondaryLabel;
    starsText_->setObjectName(QStringLiteral("componentStarsValue"));
    // A fixed width keeps the slider from changing length as the text changes between a number and
    // a dash.
    starsText_->setFixedWidth(componentStarsTextWidth);
    starsText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    layout->addWidget(stars_, 1);
    layout->addWidget(starsText_);
    const std::string undoLabel = "Change " + label.toStdString();
    connect(stars_, &DoubleSlider::doubleValueChanged, this, [this, undoLabel](double value) {
        // The slider moves continuously but one decimal is stored, so 3.14 is kept as 3.1. All
        // steps share the key "value".
        const double stored = componentRoundedScore(value);
        run(undoLabel, "value", [stored](ComponentSpec& spec) { spec.value = stored; });
    });
    section_->addRow(label, row);
    if (optional) {
        showScore_ = new Toggle(tr("Show score"));
        showScore_->setObjectName(QStringLiteral("componentShowScore"));
        // clicked() comes from the user and not from setChecked(), so setSpec() can set the switch
        // without starting an edit.
        connect(showScore_, &QCheckBox::clicked, this, [this](bool on) {
            run(on ? "Show Score" : "Hide Score", std::nullopt, [on](ComponentSpec& spec) {
                spec.value = on ? std::optional(componentShownScore) : std::nullopt;
            });
        });
        section_->addRow(showScore_);
    }
}

// Builds all rows once, along with their buttons; refreshChecklist() then shows as many as there
// are items. Rows aren't rebuilt while the user types in one.
void ComponentControls::addChecklist() {
    checklist_ = new QWidget;
    checklist_->setObjectName(QStringLiteral("componentChecklist"));
    auto* rows = new QVBoxLayout(checklist_);
    rows->setContentsMargins(0, 0, 0, 0);
    for (int index = 0; index < componentMaximumItems; ++index) {
        auto* row = new QWidget;
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* title = new QLabel(tr("Item %1").arg(index + 1));
        auto* field = new FormLineEdit;
        field->setObjectName(QStringLiteral("componentItem%1").arg(index));
        field->setAccessibleName(title->text());
        auto* remove = new QToolButton;
        remove->setObjectName(QStringLiteral("componentRemoveItem%1").arg(index));
        remove->setIcon(Icons::icon("minus.circle"));
        remove->setAutoRaise(true);
        remove->setToolTip(tr("Remove Item"));
        layout->addWidget(title);
        layout->addWidget(field, 1);
        layout->addWidget(remove);
        rows->addWidget(row);
        // A row stands for a position, not for a certain item: once the first item is removed, row
        // 0 shows what used to be the second.
        const auto at = static_cast<std::size_t>(index);
        field->bind(
            [this, at] {
                return spec_.items && at < spec_.items->size()
                           ? (*spec_.items)[at].resolve(model_.locale()).value_or("")
                           : std::string();
            },
            [this, at](const std::string& typed) {
                const std::string locale = model_.locale();
                // The row may no longer exist in the component the edit meets.
                run("Edit Checklist", "item" + std::to_string(at),
                    [at, locale, typed](ComponentSpec& spec) {
                        if (spec.items && at < spec.items->size()) {
                            (*spec.items)[at].values[locale] = typed;
                        }
                    });
            });
        connect(remove, &QToolButton::clicked, this, [this, at] {
            // Later items move up by one: removing position 1 of three puts the third item in row
            // 1. The position is checked inside the change, against the spec being edited.
            run("Remove Item", std::nullopt, [at](ComponentSpec& spec) {
                if (spec.items && at < spec.items->size()) {
                    spec.items->erase(spec.items->begin() + static_cast<std::ptrdiff_t>(at));
                }
            });
        });
        // The three lists grow together, so one index finds the row, its field and its remove
        // button in refreshChecklist().
        itemRows_.push_back(row);
        itemFields_.push_back(field);
        removeItems_.push_back(remove);
    }
    addItem_ = new QToolButton;
    addItem_->setObjectName(QStringLiteral("componentAddItem"));
    addItem_->setText(tr("Add Item"));
    addItem_->setIcon(Icons::icon("plus"));
    addItem_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    addItem_->setAutoRaise(true);
    connect(addItem_, &QToolButton::clicked, this, [this] {
        const std::string locale = model_.locale();
        run("Add Item", std::nullopt, [locale](ComponentSpec& spec) {
            // A component without a list gets one here. The new item has text for the current
            // language alone.
            std::vector<LocalizedText> items = spec.items.value_or(std::vector<LocalizedText>{});
            items.push_back(LocalizedText(std::map<std::string, std::string>{
                {locale, QObject::tr("Another benefit").toStdString()}}));
            spec.items = std::move(items);
        });
    });
    rows->addWidget(addItem_, 0, Qt::AlignLeft);
    section_->addRow(checklist_);
}

void ComponentControls::addAppIcon() {
    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    useAppIcon_ = new QPushButton(tr("Use App Icon…"));
    useAppIcon_->setObjectName(QStringLiteral("componentUseAppIcon"));
    // A small button at its own width, not a bar across the field.
    QFont small = useAppIcon_->font();
    small.setPixelSize(SecondaryLabel::captionPixels);
    useAppIcon_->setFont(small);
    useAppIcon_->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    appIconName_ = new SecondaryLabel;
    appIconName_->setObjectName(QStringLiteral("componentAppIconName"));
    removeAppIcon_ = new QPushButton(tr("Remove"));
    removeAppIcon_->setObjectName(QStringLiteral("componentRemoveAppIcon"));
    layout->addWidget(useAppIcon_);
    layout->addWidget(appIconName_, 1);
    layout->addWidget(removeAppIcon_);
    connect(useAppIcon_, &QPushButton::clicked, this, [this] {
        // No path means no image was picked, and the component is left as it was with no undo
        // step.
        const std::optional<std::string> path = model_.pickImageAsset(
            tr("Choose your app icon. It's copied into the project's assets folder.")
                .toStdString());
        if (path) {
            run("Set App Icon", std::nullopt, [path](ComponentSpec& spec) { spec.image = path; });
        }
    });
    connect(removeAppIcon_, &QPushButton::clicked, this, [this] {
        run("Remove App Icon", std::nullopt,
            [](ComponentSpec& spec) { spec.image = std::nullopt; });
    });
    section_->addRow(tr("Icon"), row);
}

// Takes over the spec and brings each existing control in line with it. This is also how the form
// catches up after an edit of its own.
void ComponentControls::setSpec(const ComponentSpec& spec) {
    spec_ = spec;
    const auto styleIndex = std::ranges::find(componentStyles, spec_.resolvedStyle());
    style_->setCurrentIndex(static_cast<int>(styleIndex - std::begin(componentStyles)));
    for (const std::function<void()>& refresh : fieldRefreshers_) {
        refresh();
    }
    if (stars_) {
        // A missing value and one that is infinite or not a number are treated alike. The test has
        // to come before the clamp, which would let a NaN through.
        const bool known = spec_.value && std::isfinite(*spec_.value);
        // The clamp affects the handle, not the text: a stored 7 puts the slider at 5 while the
        // label reads 7.0. An unknown value also puts it at 5, but with a dash.
        const double shown = known ? std::clamp(*spec_.value, 1.0, 5.0) : 5.0;
        // During a drag the handle is left alone; otherwise storing 3.1 for a handle at 3.14 would
        // pull it away from the pointer.
        if (!stars_->isSliderDown()) {
            // Without the blocker, moving the handle here could count as a user edit, and merely
            // showing a component with no score could store 5.
            const QSignalBlocker quiet(stars_);
            stars_->setDoubleValue(shown);
        }
        starsText_->setText(known ? QString::number(*spec_.value, 'f', 1)
                                  : QStringLiteral("\u2013"));
    }
    if (showScore_) {
        // The switch goes by whether a value exists, so it stays on for a value that isn't finite
        // even though the label shows a dash.
        showScore_->setChecked(spec_.value.has_value());
    }
    if (symbolPicker_) {
        symbolPicker_->setCurrent(spec_.symbol);
    }
    if (checklist_) {
        refreshChecklist();
    }
    if (useAppIcon_) {
        // Either the button to choose an icon is visible, or the file name with the button to
        // remove it.
        const bool hasImage = spec_.image.has_value();
        useAppIcon_->setVisible(!hasImage);
        appIconName_->setVisible(hasImage);
        removeAppIcon_->setVisible(hasImage);
        if (hasImage) {
            // Shows the last part of the path, so "assets/icon.png" reads "icon.png".
            const QString name = QFileInfo(QString::fromStdString(*spec_.image)).fileName();
            appIconName_->setText(name);
            appIconName_->setToolTip(name);
        }
    }
}

void ComponentControls::refreshChecklist() {
    const std::size_t count = spec_.items ? spec_.items->size() : 0;
    for (std::size_t index = 0; index < itemRows_.size(); ++index) {
        const bool shown = index < count;
        itemRows_[index]->setVisible(shown);
        // Hidden rows keep their old text; they are refreshed when an item takes their position
        // again.
        if (shown) {
            itemFields_[index]->refresh();
        }
        // The last item can't be removed from here: the buttons work with two items and are off
        // with one.
        removeItems_[index]->setEnabled(count >= 2);
    }
    // At six items there is no free row left to show another, so adding stops.
    addItem_->setEnabled(count < componentMaximumItems);
}

// Every edit in this form leaves through here. Typing and sliding pass a key, such as "title" or
// "item0", so that a run of small edits can count as one undo step; single clicks pass none.
void ComponentControls::run(const std::string& label, const std::optional<std::string>& key,
                            const Change& change) {
    update_(label, key, change);
}

}  // namespace kelto::app
