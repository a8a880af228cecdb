/*
 * Builds the inspector column of one slide or creative once, then keeps its rows in step with the
 * project model. Edits go from the controls to the model, many of them through LookChoices, and
 * the bridge's fieldChanged signal leads back to refresh(), which reads the board again and
 * refills the rows. The sections must be built before the first refresh(), because it uses their
 * widgets without checking them. Whether the board is a creative is settled at construction and
 * picks the layout choices from then on.
 */
#include "KeltoApp/Inspector/SlidePanel.hpp"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <string>
#include <string_view>

#include "KeltoKit/Render/Text/TextMarkup.hpp"

#include "KeltoApp/Document/DisplayNames.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Inspector/BackgroundSection.hpp"
#include "KeltoApp/Inspector/LookChoices.hpp"
#include "KeltoApp/Inspector/MotionSection.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/FormScroll.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"

namespace kelto::app {
namespace {

// "Like the Project" in the accent-style picker: the slide has no style.
const QString slidePanelProjectStyle;
constexpr int slidePanelRowLabelWidth = 70;
constexpr int slidePanelRowSpacing = 10;
constexpr int slidePanelRowPixels = 12;
constexpr int slidePanelSymbolPixels = 12;
// The text of a row that shows another locale's words.
const QColor slidePanelFallbackInk(0xff, 0x95, 0x00);

QString slidePanelText(const std::string& text) {
    return QString::fromStdString(text);
}

// A symbol in the ink of the palette of the moment: a pixmap drawn once
// would keep the ink of the appearance it was drawn in.
class SlidePanelSymbol final : public QLabel {
public:
    explicit SlidePanelSymbol(std::string_view symbol) : symbol_(symbol) { draw(); }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::PaletteChange) {
            draw();
        }
        QLabel::changeEvent(event);
    }

private:
    void draw() {
        setPixmap(Icons::icon(symbol_).pixmap(slidePanelSymbolPixels, slidePanelSymbolPixels));
    }

    // An owned copy: draw() runs again on later palette changes, when the characters behind the
    // constructor's string_view may be gone.
    std::string symbol_;
};

// A labelled picker row whose help is the tooltip of label and picker.
PopupPicker* slidePanelPickerRow(FormSection& section, const QString& name, const QString& label,
                                 const QString& help) {
    auto* picker = new PopupPicker;
    picker->setObjectName(name);
    picker->setToolTip(help);
    auto* title = new QLabel(label);
    title->setToolTip(help);
    section.addRow(title, picker);
    return picker;
}

// A button whose face is a row of labels; it is as big as its row.
class SlidePanelRowButton final : public QPushButton {
public:
    using QPushButton::QPushButton;

    // The button has no text or icon of its own to measure, so its size comes from the layout that
    // holds the labels. Until a layout is set, the hint is an invalid QSize, which layouts read as
    // no recommendation.
    QSize sizeHint() const override { return layout() ? layout()->sizeHint() : QSize(); }
    QSize minimumSizeHint() const override { return layout() ? layout()->minimumSize() : QSize(); }
};

// The positions of the spread's slides in the slide list, 1-based, joined
// by an en dash; ids not in the list are left out.
QString slidePanelSpreadPositions(const Project& project, const Spread& spread) {
    QStringList positions;
    for (const std::string& id : spread.slides) {
        // The order follows the spread, not the slide list. A spread whose ids sit at indexes 1
        // and 2 of the list gives "2–3"; if the second id is not in the list, the result is just
        // "2".
        const auto found = std::ranges::find(project.slides, id, &Slide::id);
        if (found != project.slides.end()) {
            positions << QString::number(found - project.slides.begin() + 1);
        }
    }
    return positions.join(QChar(0x2013));
}

QString slidePanelPlainLine(const std::string& markup) {
    // The markup is taken out before line breaks become spaces, so a headline "One\n**Two**" reads
    // "One Two" in a row that has space for a single line.
    QString line = slidePanelText(TextMarkup::plain(markup));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

}  // namespace

SlidePanel::SlidePanel(ModelBridge& bridge, Runtime& runtime, std::string boardID, QWidget* parent)
    : QWidget(parent), bridge_(bridge), boardID_(std::move(boardID)), form_(new FormScroll) {
    setObjectName(QStringLiteral("slidePanel"));
    ProjectModel& model = bridge_.model();
    // Must be set before buildLayoutSection(), which takes its segments from it. It isn't read
    // again later, so a panel stays a slide's or a creative's panel for its whole life.
    creative_ = model.project().creative(boardID_).has_value();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(form_);

    buildLookSection();
    buildLayoutSection();
    motion_ = new MotionSection(model);
    form_->addSection(motion_);
    buildTextSection();
    background_ = new BackgroundSection(model, runtime, boardID_);
    form_->addSection(background_);

    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        // These are the fields that the rows depend on; a change of another field leaves the panel
        // as it is. Anything new that refresh() reads from the model needs its field in this list,
        // or the rows go stale.
        if (field == Field::project || field == Field::variantID || field == Field::targetID ||
            field == Field::locale || field == Field::filesGeneration) {
            refresh();
        }
    });
    // The signal reports later changes only, so this call gives the rows their first content.
    refresh();
}

void SlidePanel::buildLookSection() {
    lookSection_ = new FormSection;
    lookSection_->setObjectName(QStringLiteral("lookSection"));
    lookPicker_ = slidePanelPickerRow(*lookSection_, QStringLiteral("lookPicker"), tr("Look"),
                                      tr("Which look you're seeing and editing"));
    connect(lookPicker_, &PopupPicker::chosen, this, [this](const QString& value) {
        ProjectModel& model = bridge_.model();
        LookChoices::chooseLook(model, value);
        // A switch the model refused (its save failed) leaves the look shown.
        lookPicker_->setModelValue(LookChoices::shownLook(model));
    });
    form_->addSection(lookSection_);
}

void SlidePanel::buildLayoutSection() {
    layoutSection_ = new FormSection(tr("Layout"));
    layoutSection_->setObjectName(QStringLiteral("layoutSection"));
    layoutPicker_ = new SegmentedControl;
    layoutPicker_->setObjectName(QStringLiteral("layoutPicker"));
    layoutPicker_->setAccessibleName(tr("Layout"));
    // Segments carry no value of their own. Their order is that of layoutChoices(creative_), and
    // both refreshLayout() and chooseLayout() translate by index through the same call.
    for (const LookChoices::LayoutChoice& choice : LookChoices::layoutChoices(creative_)) {
        layoutPicker_->addSegment(choice.label);
    }
    connect(layoutPicker_, &SegmentedControl::activated, this, &SlidePanel::chooseLayout);
    layoutSection_->addRow(layoutPicker_);

    canvasNote_ = new SecondaryLabel;
    canvasNote_->setObjectName(QStringLiteral("canvasNote"));
    canvasNote_->setWordWrap(true);
    layoutSection_->addRow(canvasNote_);

    spreadRow_ = new QWidget;
    spreadRow_->setObjectName(QStringLiteral("spreadRow"));
    auto* spread = new QHBoxLayout(spreadRow_);
    spread->setContentsMargins(0, 0, 0, 0);
    spreadSymbol_ = new SlidePanelSymbol("rectangle.split.2x1");
    spreadText_ = new SecondaryLabel;
    spreadText_->setObjectName(QStringLiteral("spreadText"));
    spreadText_->setWordWrap(true);
    joinNext_ = new QPushButton(tr("Join Next"));
    joinNext_->setObjectName(QStringLiteral("joinNext"));
    leave_ = new QPushButton(tr("Leave"));
    leave_->setObjectName(QStringLiteral("leaveSpread"));
    spread->addWidget(spreadSymbol_);
    // The stretch gives the spare width to the wrapping text, while the symbol and the buttons
    // keep their own.
    spread->addWidget(spreadText_, 1);
    spread->addWidget(joinNext_);
    spread->addWidget(leave_);
    layoutSection_->addRow(spreadRow_);
    // The click only calls the model. The row swaps Join Next for Leave when the changed project
    // brings refresh(), so it shows what the model holds and not what was clicked.
    connect(joinNext_, &QPushButton::clicked, this,
            [this] { bridge_.model().joinWithNext(boardID_); });
    connect(leave_, &QPushButton::clicked, this, [this] { bridge_.model().leaveSpread(boardID_); });

    overrideRow_ = new QWidget;
    overrideRow_->setObjectName(QStringLiteral("overrideRow"));
    auto* placed = new QHBoxLayout(overrideRow_);
    placed->setContentsMargins(0, 0, 0, 0);
    overrideNote_ = new SecondaryLabel;
    overrideNote_->setWordWrap(true);
    resetPositions_ = new QPushButton(tr("Reset Positions"));
    resetPositions_->setObjectName(QStringLiteral("resetPositions"));
    placed->addWidget(overrideNote_, 1);
    placed->addWidget(resetPositions_);
    layoutSection_->addRow(overrideRow_);
    connect(resetPositions_, &QPushButton::clicked, this,
            [this] { bridge_.model().clearOverride(boardID_); });
    form_->addSection(layoutSection_);
}

void SlidePanel::buildTextSection() {
    textSection_ = new FormSection(tr("Text"));
    textSection_->setObjectName(QStringLiteral("textSection"));
    textSection_->setCaption(
        tr("Double-click text on the slide to edit it there. Wrap words in "
           "** to accent them, or select them and press Ctrl+B."));

    accentStyle_ =
        slidePanelPickerRow(*textSection_, QStringLiteral("accentWords"), tr("Accent words"),
                            tr("How words wrapped in ** stand out on this slide"));
    connect(accentStyle_, &PopupPicker::chosen, this, &SlidePanel::chooseAccentStyle);

    // The row hands over an optional colour, and one without a value is passed on to
    // accentChange() as well. The target pairs the field name with the board's id, which tells
    // this colour apart from the accent of another slide.
    accent_ = new ColorRow(ColorTarget{QStringLiteral("accent"), slidePanelText(boardID_)},
                           [this](const std::optional<RGBColor>& color) {
                               LookChoices::apply(bridge_.model(), boardID_,
                                                  LookChoices::accentChange(color));
                           });
    accent_->setObjectName(QStringLiteral("accent"));
    const QString accentHelp = tr("This slide's accent color, e.g. a lighter one on a dark slide");
    accent_->setToolTip(accentHelp);
    accent_->label()->setToolTip(accentHelp);
    textSection_->addRow(accent_->label(), accent_);

    const auto& texts = LookChoices::builtInTexts();
    // The index ties three lists together: builtInTexts(), textRows_ and the texts array in
    // refreshText(). They must keep the same order and length, as textRows_ is indexed here
    // without a check.
    for (std::size_t index = 0; index < texts.size(); ++index) {
        const LookChoices::BuiltInText& builtIn = texts[index];
        const QString field = slidePanelText(builtIn.field);
        TextRow& row = textRows_[index];

        // Each text gets two widgets, this edit row and the add button below. refreshText() shows
        // exactly one of them, depending on whether there are words to show.
        row.edit = new SlidePanelRowButton;
        row.edit->setObjectName(field + QStringLiteral("Row"));
        row.edit->setFlat(true);
        row.edit->setCursor(Qt::PointingHandCursor);
        auto* face = new QHBoxLayout(row.edit);
        face->setContentsMargins(0, 2, 0, 2);
        face->setSpacing(slidePanelRowSpacing);
        auto* label = new SecondaryLabel(builtIn.label, slidePanelRowPixels);
        label->setFixedWidth(slidePanelRowLabelWidth);
        row.text = new QLabel;
        row.text->setObjectName(QStringLiteral("rowText"));
        // One line, cut at the row's end rather than widening the panel.
        row.text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        QLabel* chevron = new SlidePanelSymbol("chevron.right");
        // Mouse events pass through the labels to the button beneath, so the whole row acts as one
        // click target. The cast is needed because a braced list in a range-for must have a single
        // element type, and label is a SecondaryLabel pointer.
        for (QLabel* part : {static_cast<QLabel*>(label), row.text, chevron}) {
            part->setAttribute(Qt::WA_TransparentForMouseEvents);
        }
        face->addWidget(label);
        face->addWidget(row.text, 1);
        face->addWidget(chevron);
        // The index is captured by value because the loop variable is gone by the time of a click.
        connect(row.edit, &QPushButton::clicked, this, [this, index] { openText(index); });

        row.add = new QToolButton;
        row.add->setObjectName(QStringLiteral("add") + builtIn.label);
        row.add->setText(LookChoices::addTextTitle(builtIn));
        row.add->setIcon(Icons::icon("plus"));
        row.add->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        row.add->setAutoRaise(true);
        connect(row.add, &QToolButton::clicked, this, [this, index] {
            LookChoices::addText(bridge_.model(), LookChoices::builtInTexts()[index]);
        });

        textSection_->addRow(row.edit);
        textSection_->addRow(row.add);
    }
    form_->addSection(textSection_);
}

void SlidePanel::refresh() {
    const ProjectModel& model = bridge_.model();
    const std::optional<Slide> board = model.project().board(boardID_);
    // The board can leave the project while the panel still listens. The rows then keep what they
    // last showed, and nothing below has to deal with a missing board.
    if (!board) {
        return;
    }
    fillPicker(*lookPicker_, listedLooks_, LookChoices::lookEntries(model), [](const QString&) {});
    // The value is set after the entries, so that it is matched against the looks of this moment
    // and not against an earlier list.
    lookPicker_->setModelValue(LookChoices::shownLook(model));
    // "Base" alone: the project has no looks to choose between.
    lookSection_->setVisible(listedLooks_.size() > 1);

    refreshLayout(*board);

    const std::optional<Creative> creative = model.project().creative(boardID_);
    // The section shows only for a creative that can move. A creative that can't is still handed
    // over below, so the hidden section doesn't hold an earlier state; a slide hands over nothing.
    motion_->setVisible(creative && creative->canMove());
    if (creative) {
        motion_->setCreative(*creative);
    }

    refreshText(*board);
    background_->setSlide(*board);
}

void SlidePanel::refreshLayout(const Slide& board) {
    const ProjectModel& model = bridge_.model();
    const std::vector<LookChoices::LayoutChoice> choices = LookChoices::layoutChoices(creative_);
    const auto shown =
        std::ranges::find(choices, board.archetype, &LookChoices::LayoutChoice::archetype);
    // The distance from the start is the segment's index: a board with the archetype of the third
    // choice selects segment 2.
    layoutPicker_->setCurrentIndex(static_cast<int>(shown - choices.begin()));

    // Only a creative is asked for its canvas; a slide gets none. The canvas note and the spread
    // row exclude each other: with a canvas the spread row is hidden, and without one
    // refreshSpreadRow() decides.
    const std::optional<StoreTarget> canvas =
        creative_ ? model.project().canvas(boardID_) : std::nullopt;
    layoutSection_->setRowVisible(canvasNote_, canvas.has_value());
    if (canvas) {
        canvasNote_->setText(tr("%1, %2×%3. %4 Keep every word inside the dashed safe area.")
                                 .arg(slidePanelText(canvas->name))
                                 .arg(canvas->width)
                                 .arg(canvas->height)
                                 .arg(slidePanelText(canvas->note)));
        layoutSection_->setRowVisible(spreadRow_, false);
    } else {
        refreshSpreadRow(board);
    }

    const bool placedByHand = model.hasOverride(board);
    layoutSection_->setRowVisible(overrideRow_, placedByHand);
    // The note is written only while its row shows; a hidden row keeps its old words, which are
    // replaced before it appears again.
    if (placedByHand) {
        overrideNote_->setText(tr("Some elements are placed by hand on %1.")
                                   .arg(slidePanelText(shortName(model.target(boardID_)))));
    }
}

void SlidePanel::refreshSpreadRow(const Slide& board) {
    const Project& project = bridge_.model().project();
    const auto found = std::ranges::find(project.slides, board.id, &Slide::id);
    // A creative, or a slide that has just gone, has no neighbour to join.
    if (found == project.slides.end()) {
        layoutSection_->setRowVisible(spreadRow_, false);
        return;
    }
    const auto position = found - project.slides.begin();
    const std::optional<Spread> spread = project.spreadContaining(board.id);
    // The position counts from 0. With three slides, position 1 has a next one (2 < 3) and
    // position 2 has none (3 < 3 fails). The cast keeps the comparison between signed values.
    const bool hasNext = position + 1 < static_cast<std::ptrdiff_t>(project.slides.size());
    // There are three cases. A slide in a spread shows the symbol and Leave, a slide outside one
    // but with a follower shows Join Next, and a last slide outside a spread shows no row at all.
    // In that last case joinNext_ is still set visible, but its hidden row keeps it off the
    // screen.
    layoutSection_->setRowVisible(spreadRow_, spread || hasNext);
    spreadSymbol_->setVisible(spread.has_value());
    joinNext_->setVisible(!spread);
    leave_->setVisible(spread.has_value());
    if (spread) {
        spreadText_->setText(
            tr("Spread with slides %1").arg(slidePanelSpreadPositions(project, *spread)));
    } else if (hasNext) {
        // One is added to reach the next slide and one more because people count from 1: the slide
        // at position 0 offers to share with slide 2.
        spreadText_->setText(tr("Share a background and devices with slide %1.").arg(position + 2));
    }
}

void SlidePanel::refreshText(const Slide& board) {
    const ProjectModel& model = bridge_.model();
    const QString language = slidePanelText(localeDisplayName(model.locale()));
    textSection_->setHeaderDetail(language);

    // The list is put together anew on each refresh, with the project's choice and a divider ahead
    // of the styles from LookChoices.
    std::vector<PickerEntry> styles{
        PickerEntry::choice(tr("Like the Project"), slidePanelProjectStyle),
        PickerEntry::divider()};
    const std::vector<PickerEntry> accentStyles = LookChoices::accentStyleEntries();
    styles.insert(styles.end(), accentStyles.begin(), accentStyles.end());
    fillPicker(*accentStyle_, listedAccentStyles_, std::move(styles), [](const QString&) {});
    accentStyle_->setModelValue(board.emphasisStyle
                                    ? LookChoices::accentStyleValue(*board.emphasisStyle)
                                    : slidePanelProjectStyle);

    // A slide without its own accent shows the project's. isCustom looks at whether the slide has
    // an accent, not at the colour, so a slide accent equal to the project's still counts as
    // custom.
    accent_->setValues({.title = tr("Accent"),
                        .shown = board.accent.value_or(model.project().theme.accent),
                        .isCustom = board.accent.has_value(),
                        .resetHelp = tr("Back to the project's accent")});

    // The order must match builtInTexts(), since the index also picks the row and its label. The
    // headline is wrapped in an optional to fit beside the other two, which a slide may lack.
    const std::array<std::optional<LocalizedText>, 3> texts = {
        board.eyebrow, std::optional(board.headline), board.subhead};
    for (std::size_t index = 0; index < texts.size(); ++index) {
        const TextRow& row = textRows_[index];
        const std::optional<LocalizedText>& text = texts[index];
        // A text the slide lacks, one that resolves to nothing and one that resolves to an empty
        // string all end as "" here, so each of them brings up the add button.
        const std::string resolved =
            text ? text->resolve(model.locale()).value_or(std::string()) : std::string();
        const bool empty = resolved.empty();
        textSection_->setRowVisible(row.add, empty);
        textSection_->setRowVisible(row.edit, !empty);
        if (empty) {
            continue;
        }
        // The text has a value at this point, because without one resolved would be empty and the
        // loop would have moved on. Words were found, so if the current locale has none of its
        // own, they come from another: in French, an English-only headline is shown in the
        // fallback ink with a tooltip saying so.
        const bool fallback = !text->has(model.locale());
        row.text->setText(slidePanelPlainLine(resolved));
        if (fallback) {
            // Starting from the label's present palette changes the text colour alone and leaves
            // the other roles as they are.
            QPalette ink = row.text->palette();
            ink.setColor(QPalette::WindowText, slidePanelFallbackInk);
            row.text->setPalette(ink);
        } else {
            // The inherited ink, which follows a switch between light and dark.
            row.text->setPalette(QPalette());
        }
        const QString label = LookChoices::builtInTexts()[index].label;
        row.edit->setToolTip(fallback ? tr("No %1 text yet; showing a fallback.").arg(language)
                                      : tr("Edit %1").arg(label.toLower()));
    }
}

void SlidePanel::chooseLayout(int index) {
    const std::vector<LookChoices::LayoutChoice> choices = LookChoices::layoutChoices(creative_);
    // The list is built again from the same creative_ flag, so the index means what it meant when
    // the segments were added. An index outside it, such as -1 for no segment, changes nothing.
    if (index >= 0 && index < static_cast<int>(choices.size())) {
        LookChoices::apply(bridge_.model(), boardID_,
                           LookChoices::layoutChange(choices[index].archetype));
    }
}

void SlidePanel::chooseAccentStyle(const QString& value) {
    // accentStyleNamed() turns the picker's value back into a style, the reverse of
    // accentStyleValue() in refreshText(). The two must agree on the values, or a chosen style
    // would not be the one shown after the refresh.
    LookChoices::apply(bridge_.model(), boardID_,
                       LookChoices::accentStyleChange(LookChoices::accentStyleNamed(value)));
}

void SlidePanel::openText(std::size_t index) {
    ProjectModel& model = bridge_.model();
    // The element's id is the owner's key, a slash and the field name, so a field "headline" ends
    // the id in "/headline". The owner is built with ElementOwner::slide() even when the board is
    // a creative.
    const std::string uid =
        ElementOwner::slide(boardID_).key() + "/" + LookChoices::builtInTexts()[index].field;
    // The element is selected before the focus is requested, and both calls get the same id, so
    // the text to be edited is also the selected element.
    model.setSelectedElement(uid);
    model.requestTextFocus(uid);
}

}  // namespace kelto::app
