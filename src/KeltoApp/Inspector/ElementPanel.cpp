/*
 * Builds the inspector form for one element of a board and keeps it in step with the project. The
 * constructor looks the element up by board id and uid, builds the header and the controls that
 * suit its kind, then lets refresh() fill in their values; the model changes it listens for run
 * refresh() again without rebuilding anything. Edits travel the other way: a control's handler
 * typically passes a label, an optional coalescing key and a change function to edit(), which
 * looks the element up anew and hands the change to the model. Built-in elements get fewer
 * controls than free ones, so refresh code tests for a control before using it.
 */
#include "KeltoApp/Inspector/ElementPanel.hpp"

#include <QEvent>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>
#include <cmath>

#include "KeltoKit/Platform/Drawing/Symbols.hpp"
#include "KeltoKit/Render/Fill/FillSampling.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Inspector/AppearancePosition.hpp"
#include "KeltoApp/Inspector/ComponentControls.hpp"
#include "KeltoApp/Inspector/Rows/DeviceControls.hpp"
#include "KeltoApp/Inspector/Rows/FillControl.hpp"
#include "KeltoApp/Inspector/Rows/RowForm.hpp"
#include "KeltoApp/Inspector/Rows/SymbolGrid.hpp"
#include "KeltoApp/Inspector/Rows/TextStyleControls.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"
#include "KeltoApp/Inspector/TextContentEditor.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ColorRow.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"
#include "KeltoApp/UIKit/FormLineEdit.hpp"
#include "KeltoApp/UIKit/FormScroll.hpp"
#include "KeltoApp/UIKit/FormSection.hpp"
#include "KeltoApp/UIKit/FormTextEdit.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/PopupPicker.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"
#include "KeltoApp/UIKit/SymbolButton.hpp"

namespace kelto::app {
namespace {

// The roles in the order the Style menu lists them. The handler in buildText() searches the same
// table to turn a chosen name back into a role, so a role missing here can't be picked.
constexpr TextRole elementPanelRoles[] = {TextRole::eyebrow, TextRole::headline, TextRole::subhead,
                                          TextRole::caption};
// The position is the segment index in buildText(), in both directions: a click on segment 1
// stores center, and refreshText() finds center at 1 to mark it. The segments have to be added in
// this order.
constexpr TextAlign elementPanelAlignments[] = {TextAlign::left, TextAlign::center,
                                                TextAlign::right};
// What the Corners slider shows while the shape has no corner radius of its own. Showing it stores
// nothing.
constexpr double elementPanelCorners = 0.18;
// The id of the "None" base in the fill control. refreshShape() uses it both to declare the base
// and to mark it as selected, so the two have to stay equal.
const char* const elementPanelNoneFill = "none";

// Passes the length along because a string_view need not end in a null byte.
QString elementPanelText(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// Slider values are stored to two decimals, so a drag that stops at 0.1849 gives 18.49, then 18,
// and stores 0.18.
double elementPanelRounded(double value) {
    return std::round(value * 100) / 100;
}

// The height to show for a shape that stores no aspect. An empty kind compares unequal to both
// circle and capsule and so gets 0.6, the same as a rounded rectangle, which is the kind
// refreshShape() assumes for it.
double elementPanelHeight(const std::optional<ShapeKind>& kind) {
    if (kind == ShapeKind::circle) {
        return 1.0;
    }
    return kind == ShapeKind::capsule ? 0.3 : 0.6;
}

}  // namespace

// The icons offered in the grid. The list is built on the first call and lives until the program
// ends, so callers may keep the reference. A symbol that isn't listed can still be entered in the
// name field below the grid.
const std::vector<std::string>& ElementPanel::iconSymbols() {
    static const std::vector<std::string> names{
        "star.fill",   "checkmark.seal.fill", "heart.fill",         "bolt.fill",   "sparkles",
        "lock.fill",   "bell.fill",           "calendar",           "clock.fill",  "map.fill",
        "camera.fill", "chart.bar.fill",      "hand.thumbsup.fill", "trophy.fill", "leaf.fill",
        "flame.fill"};
    return names;
}

// The order is shared with the segments and the icon array in buildShape(), which is indexed by
// position in this list: a kind added here needs its icon at the same place there. The image mask
// handler also searches this list to turn a name back into a kind.
const std::vector<ShapeKind>& ElementPanel::shapeKinds() {
    static const std::vector<ShapeKind> kinds{ShapeKind::rectangle, ShapeKind::roundedRectangle,
                                              ShapeKind::capsule,   ShapeKind::circle,
                                              ShapeKind::arrow,     ShapeKind::path};
    return kinds;
}

ElementPanel::ElementPanel(ModelBridge& bridge, Runtime& runtime, std::string boardID,
                           std::string uid, QWidget* parent)
    : QWidget(parent),
      bridge_(bridge),
      runtime_(runtime),
      boardID_(std::move(boardID)),
      uid_(std::move(uid)),
      form_(new FormScroll) {
    setObjectName(QStringLiteral("elementPanel"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const std::optional<ElementLayout> shown = element();
    // With no element to show, the panel stays empty: it gets no controls and doesn't listen to
    // the model, so it won't fill in if the element turns up later.
    if (!shown) {
        return;
    }
    kind_ = shown->kind;
    buildHeader(*shown);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    column->addWidget(divider);
    // The stretch of 1 gives the form all the height that the header and the divider leave.
    column->addWidget(form_, 1);
    buildContent(*shown);
    // Takes a callback in place of a copy of the element, so it can read the current layout each
    // time it needs it.
    appearance_ = new AppearancePosition(
        bridge_, boardID_, [this] { return element(); }, *form_, this);

    // These are the fields whose change makes the panel read its element again. With the panel as
    // the context object, Qt drops the connection when the panel is destroyed.
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::project || field == Field::layouts || field == Field::variantID ||
            field == Field::looksRevision || field == Field::targetID || field == Field::locale ||
            field == Field::filesGeneration) {
            refresh();
        }
    });
    // The builders leave the controls without the element's values; this first pass fills them in.
    refresh();
}

// A field that loses the focus reads the element back (the symbol field
// shows the stored name again). Closing the window the panel is in moves the
// focus only once the panel is down to its QWidget part, so the focus leaves
// here, while the panel is whole.
ElementPanel::~ElementPanel() {
    // The ancestor test is false for the panel itself, so this clears the focus of a child such as
    // a text field, whose handlers then run while the members they use still exist.
    if (QWidget* focused = focusWidget(); focused && isAncestorOf(focused)) {
        focused->clearFocus();
    }
}

// Looks the element up in the board's current layout on each call, so callers see the latest
// state. It returns a copy because the pointer leads into the local layout, which is gone after
// the return. Empty means that the board has no layout or that the layout lacks this uid.
std::optional<ElementLayout> ElementPanel::element() const {
    const std::optional<ComposedSlide> layout = bridge_.model().layout(boardID_);
    const ElementLayout* found = layout ? layout->element(uid_) : nullptr;
    return found ? std::optional(*found) : std::nullopt;
}

// The stored element behind the laid-out one. It is empty in two cases: the element is gone, or
// the model has no free element for it, as with the slide's built-in ones.
std::optional<SlideElement> ElementPanel::freeElement() const {
    const std::optional<ElementLayout> shown = element();
    return shown ? bridge_.model().freeElement(*shown) : std::nullopt;
}

// False for an element that is gone as well as for a free one, so it is not simply the opposite of
// freeElement() having a value.
bool ElementPanel::isBuiltIn() const {
    const std::optional<ElementLayout> shown = element();
    return shown && !bridge_.model().freeElement(*shown);
}

// Has to run before the divider and the form are added, since it appends the header to the panel's
// column and the order of adding is the order on screen.
void ElementPanel::buildHeader(const ElementLayout& shown) {
    const ProjectModel& model = bridge_.model();
    auto* header = new QWidget;
    header->setObjectName(QStringLiteral("elementHeader"));
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(14, 8, 14, 8);
    row->setSpacing(8);

    back_ = new QToolButton;
    back_->setObjectName(QStringLiteral("elementBack"));
    // The label is chosen once, when the panel is built: "Art" if the project has a creative with
    // this board id, otherwise "Slide".
    back_->setText(model.project().creative(boardID_) ? tr("Art") : tr("Slide"));
    back_->setIcon(Icons::icon("chevron.left"));
    back_->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    back_->setAutoRaise(true);
    back_->setToolTip(tr("Back to the slide (Esc)"));
    // Going back just clears the selection in the model; the panel doesn't close itself.
    connect(back_, &QToolButton::clicked, this,
            [this] { bridge_.model().setSelectedElement(std::nullopt); });

    title_ = new QLabel(QString::fromStdString(shown.label));
    title_->setObjectName(QStringLiteral("elementTitle"));
    QFont semibold = title_->font();
    semibold.setPixelSize(13);
    semibold.setWeight(QFont::DemiBold);
    title_->setFont(semibold);

    badge_ = new QLabel(tr("Spread"));
    badge_->setObjectName(QStringLiteral("spreadBadge"));
    applyBadgeColor();
    badge_->setVisible(shown.owner.kind == ElementOwner::Kind::spread);

    // Tests the layout passed in, which saves the second lookup that isBuiltIn() would make.
    const bool builtIn = !model.freeElement(shown);
    delete_ = symbolOnlyButton("trash", builtIn ? tr("Remove from this slide") : tr("Delete"));
    delete_->setObjectName(QStringLiteral("elementDelete"));
    // The built-in headline can't be removed from its slide. Both conditions count: a free element
    // whose id happens to be "headline" can still be deleted.
    delete_->setEnabled(!(builtIn && shown.id == "headline"));
    connect(delete_, &QToolButton::clicked, this, [this] { bridge_.model().deleteElement(uid_); });

    // The equal stretches on either side hold the title and badge between the two buttons.
    row->addWidget(back_);
    row->addStretch(1);
    row->addWidget(title_);
    row->addWidget(badge_);
    row->addStretch(1);
    row->addWidget(delete_);
    // The cast relies on the constructor having installed a QVBoxLayout on the panel.
    static_cast<QVBoxLayout*>(layout())->addWidget(header);
}

// The brand color is resolved against the current palette and written into the style sheet as
// fixed text. It would not follow a palette change by itself, so changeEvent() calls this again.
void ElementPanel::applyBadgeColor() {
    const QColor magenta = Brand::magenta().resolved(palette());
    badge_->setStyleSheet(QStringLiteral("QLabel { color: white; font-size: 10px; font-weight: "
                                         "600; padding: 1px 5px; border-radius: 7px; "
                                         "background: %1; }")
                              .arg(magenta.name()));
}

void ElementPanel::changeEvent(QEvent* event) {
    // The badge test matters because a palette change can reach a panel that has no header, for
    // instance one built without an element.
    if (event->type() == QEvent::PaletteChange && badge_ != nullptr) {
        applyBadgeColor();
    }
    QWidget::changeEvent(event);
}

// Adds the controls for the element's kind. Images, symbols, shapes and components get theirs only
// when a free element is behind them, and a device only when the model has a slot for it;
// otherwise the form is left with its common part.
void ElementPanel::buildContent(const ElementLayout& shown) {
    const ProjectModel& model = bridge_.model();
    const std::optional<SlideElement> free = model.freeElement(shown);
    using Kind = ElementLayout::Kind;
    switch (shown.kind) {
        case Kind::text:
            buildText();
            break;
        case Kind::device:
            if (model.deviceSlot(shown)) {
                buildDevice();
            }
            break;
        case Kind::image:
            if (free) {
                buildImage();
            }
            break;
        case Kind::symbol:
            if (free) {
                buildIcon();
            }
            break;
        case Kind::shape:
            if (free) {
                buildShape();
            }
            break;
        case Kind::component:
            if (free && free->component) {
                component_ = new ComponentControls(
                    bridge_.model(), *free->component,
                    [this](const std::string& label, const std::optional<std::string>& key,
                           const ComponentControls::Change& change) {
                        // Wraps a change to a component into a change to the whole element. The
                        // component is tested again because the change runs on the element as the
                        // model holds it at that time, not on the copy tested above. The change is
                        // captured by reference, so it must run before this call returns.
                        edit(label, key, [&change](SlideElement& e) {
                            if (e.component) {
                                change(*e.component);
                            }
                        });
                    });
                form_->addSection(component_);
            }
            break;
    }
}

// Built-in text gets just the content editor. Free text also gets style, alignment, sticker and
// type controls, which are created together, so refreshText() tests role_ alone to tell the two
// cases apart.
void ElementPanel::buildText() {
    content_ = new FormSection;
    content_->setObjectName(QStringLiteral("contentSection"));
    textEditor_ = new TextContentEditor(bridge_, [this] { return element(); });
    content_->addRow(textEditor_);
    form_->addSection(content_);
    if (isBuiltIn()) {
        return;
    }

    role_ = new PopupPicker;
    role_->setObjectName(QStringLiteral("textRole"));
    for (TextRole role : elementPanelRoles) {
        QString label = elementPanelText(enumName(role));
        // Capitalizes the visible label only. The value added with it stays the plain enum name,
        // which the handler below and refreshText() compare against.
        label[0] = label[0].toUpper();
        role_->addChoice(label, elementPanelText(enumName(role)));
    }
    connect(role_, &PopupPicker::chosen, this, [this](const QString& value) {
        for (TextRole role : elementPanelRoles) {
            if (value == elementPanelText(enumName(role))) {
                // Picking from a menu passes no coalescing key, unlike the typing and dragging
                // edits further down, which name one so that a run of them can merge into one undo
                // step.
                edit("Change Text Style", std::nullopt, [role](SlideElement& e) { e.role = role; });
            }
        }
    });
    content_->addRow(tr("Style"), role_);

    align_ = new SegmentedControl;
    align_->setObjectName(QStringLiteral("textAlignment"));
    align_->addSymbolSegment(Icons::icon("text.alignleft"), tr("Left"));
    align_->addSymbolSegment(Icons::icon("text.aligncenter"), tr("Center"));
    align_->addSymbolSegment(Icons::icon("text.alignright"), tr("Right"));
    connect(align_, &SegmentedControl::activated, this, [this](int index) {
        // Guards the table lookup: an index outside the three alignments is ignored.
        if (index >= 0 && index < static_cast<int>(std::size(elementPanelAlignments))) {
            const TextAlign align = elementPanelAlignments[index];
            edit("Align Text", std::nullopt, [align](SlideElement& e) { e.align = align; });
        }
    });
    content_->addRow(tr("Alignment"), align_);

    sticker_ = new ColorRow(ColorTarget{QStringLiteral("sticker"), QString::fromStdString(uid_)},
                            [this](const std::optional<RGBColor>& color) {
                                // The sticker is kept in the element's fill as a solid color, the
                                // same field that holds a shape's fill. An empty color means reset
                                // and clears the field.
                                if (color) {
                                    edit("Change Sticker", "sticker", [color](SlideElement& e) {
                                        e.fill = Fill{Fill::Solid{*color}};
                                    });
                                } else {
                                    edit("Remove Sticker", std::nullopt,
                                         [](SlideElement& e) { e.fill = std::nullopt; });
                                }
                            });
    sticker_->setObjectName(QStringLiteral("sticker"));
    const QString stickerHelp = tr("Puts each line on a block of this color, like a label");
    sticker_->setToolTip(stickerHelp);
    content_->addRow(sticker_->label(), sticker_);

    typeSection_ = new FormSection(tr("Type"));
    typeSection_->setObjectName(QStringLiteral("typeSection"));
    type_ = new TextStyleControls(
        QString::fromStdString(uid_),
        [this](const std::string& label, const TextStyleControls::Change& change) {
            // The label doubles as the coalescing key: repeated changes of one kind can merge,
            // while changes with different labels stay separate steps.
            edit(label, label, [&change](SlideElement& e) {
                // Edits start from an empty style if the element has none. A style that ends up
                // empty is stored as no style at all, so undoing each setting by hand leaves
                // nothing behind in the element.
                TextStyle style = e.style.value_or(TextStyle{});
                change(style);
                e.style = style.isEmpty() ? std::nullopt : std::optional(style);
            });
        });
    typeSection_->addRow(type_);
    form_->addSection(typeSection_);
}

void ElementPanel::buildDevice() {
    content_ = new FormSection(tr("Device"));
    content_->setObjectName(QStringLiteral("deviceSection"));
    device_ = new DeviceControls(
        bridge_.model(), QString::fromStdString(uid_),
        [this](const std::string& label, const std::optional<std::string>& key,
               const DeviceControls::Change& change) {
            // Where a device is stored depends on the element, so it is looked up when the edit
            // arrives. If the element has gone by then, the edit is dropped.
            const std::optional<ElementLayout> shown = element();
            if (!shown) {
                return;
            }
            ProjectModel& model = bridge_.model();
            // The drag of a crop slider or an outline pick is one step.
            if (model.freeElement(*shown) || shown->owner.kind != ElementOwner::Kind::slide) {
                // Taken by free devices and also by devices whose owner is not a slide, such as a
                // spread, even when the model finds no free element for them.
                model.updateElement(*shown, label, key, [&change](SlideElement& e) {
                    if (e.device) {
                        change(*e.device);
                    }
                });
                return;
            }
            // The slide's own device is a field of the board, not an element.
            model.editBoard(shown->owner.id, label, key, [&change](Slide& board) {
                if (board.device) {
                    change(*board.device);
                }
            });
        });
    content_->addRow(device_);
    form_->addSection(content_);
}

void ElementPanel::buildImage() {
    content_ = new FormSection(tr("Image"));
    content_->setObjectName(QStringLiteral("imageSection"));
    mask_ = new PopupPicker;
    mask_->setObjectName(QStringLiteral("imageMask"));
    // "As Is" carries an empty value, which is also what refresh() selects for an image without a
    // mask.
    mask_->addChoice(tr("As Is"), QString());
    mask_->addChoice(tr("Rounded"), elementPanelText(enumName(ShapeKind::roundedRectangle)));
    mask_->addChoice(tr("Pill"), elementPanelText(enumName(ShapeKind::capsule)));
    mask_->addChoice(tr("Circle"), elementPanelText(enumName(ShapeKind::circle)));
    connect(mask_, &PopupPicker::chosen, this, [this](const QString& value) {
        // Stays empty when the value names no kind, which is how "As Is" takes the mask off.
        std::optional<ShapeKind> mask;
        for (ShapeKind kind : shapeKinds()) {
            if (value == elementPanelText(enumName(kind))) {
                mask = kind;
            }
        }
        edit("Change Image Shape", std::nullopt, [mask](SlideElement& e) { e.mask = mask; });
    });
    content_->addRow(tr("Shape"), mask_);

    auto* row = new QWidget;
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    imageName_ = new SecondaryLabel;
    imageName_->setObjectName(QStringLiteral("imageName"));
    // A long file name is cut, so that Replace stays in the pane.
    imageName_->setElided(true);
    replace_ = new QPushButton(tr("Replace…"));
    replace_->setObjectName(QStringLiteral("replaceImage"));
    layout->addWidget(imageName_, 1);
    layout->addWidget(replace_);
    connect(replace_, &QPushButton::clicked, this, [this] {
        const std::optional<std::string> path = bridge_.model().pickImageAsset(
            tr("Choose an image. It's copied into the project's assets folder.").toStdString());
        // Without a path from the picker, the element keeps its image and no edit is made.
        if (path) {
            edit("Replace Image", std::nullopt, [path](SlideElement& e) { e.image = path; });
        }
    });
    content_->addRow(row);
    form_->addSection(content_);
}

void ElementPanel::buildIcon() {
    content_ = new FormSection(tr("Icon"));
    content_->setObjectName(QStringLiteral("iconSection"));
    iconGrid_ = new SymbolGrid(iconSymbols(), false);
    iconGrid_->setObjectName(QStringLiteral("iconGrid"));
    connect(iconGrid_, &SymbolGrid::chosen, this, [this](const std::optional<std::string>& name) {
        edit("Change Icon", std::nullopt, [name](SlideElement& e) { e.symbol = name; });
    });
    content_->addRow(iconGrid_);
    symbolField_ = new FormLineEdit;
    symbolField_->setObjectName(QStringLiteral("symbolName"));
    symbolField_->setPlaceholderText(tr("Any symbol name"));
    // The first function supplies the text to show and gives an empty string if the element or its
    // symbol is missing; the second receives what the user types.
    symbolField_->bind(
        [this] {
            const std::optional<SlideElement> free = freeElement();
            return free ? free->symbol.value_or(std::string()) : std::string();
        },
        [this](const std::string& typed) {
            // A name the engine doesn't know takes the element off the slide,
            // and this panel with it: a name being typed is stored once it
            // names a symbol, or when Return confirms it.
            if (Symbols::exists(typed)) {
                edit("Change Icon", "symbol", [typed](SlideElement& e) { e.symbol = typed; });
            }
        });
    // Return stores the text without asking whether the symbol exists. It shares the key "symbol"
    // with the typing edits above, so the two can merge.
    connect(symbolField_, &QLineEdit::returnPressed, this, [this] {
        edit("Change Icon", "symbol",
             [typed = symbolField_->text().toStdString()](SlideElement& e) { e.symbol = typed; });
    });
    // Left without Return, the field shows the name the element has.
    connect(symbolField_, &QLineEdit::editingFinished, symbolField_, &FormLineEdit::reload);
    content_->addRow(symbolField_);
    form_->addSection(content_);
}

void ElementPanel::buildShape() {
    content_ = new FormSection(tr("Shape"));
    content_->setObjectName(QStringLiteral("shapeSection"));
    shape_ = new SegmentedControl;
    shape_->setObjectName(QStringLiteral("shapeKind"));
    shape_->setAccessibleName(tr("Shape"));
    // One icon per entry of shapeKinds(), in the same order.
    const char* const icons[] = {"rectangle", "rectangle.roundedtop", "capsule",
                                 "circle",    "arrow.up.right",       "scribble.variable"};
    for (std::size_t index = 0; index < shapeKinds().size(); ++index) {
        shape_->addSymbolSegment(Icons::icon(icons[index]),
                                 elementPanelText(enumName(shapeKinds()[index])));
    }
    connect(shape_, &SegmentedControl::activated, this, [this](int index) {
        if (index >= 0 && index < static_cast<int>(shapeKinds().size())) {
            const ShapeKind kind = shapeKinds()[static_cast<std::size_t>(index)];
            edit("Change Shape", std::nullopt, [kind](SlideElement& e) { e.shape = kind; });
        }
    });
    content_->addRow(shape_);

    path_ = new FormTextEdit;
    path_->setObjectName(QStringLiteral("shapePath"));
    path_->setPlaceholderText(tr("SVG path, e.g. M0 50 C20 0 80 0 100 50 Z"));
    path_->setToolTip(tr("Any shape as SVG path data; its outline is scaled to fill the element"));
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(SecondaryLabel::captionPixels);
    path_->setFont(mono);
    // Measured after the font is set, since the limits depend on it. The field grows from two to
    // six lines plus 12 pixels: with a line spacing of 14, from 40 to 96 pixels.
    const int line = path_->fontMetrics().lineSpacing();
    path_->setMinimumHeight(2 * line + 12);
    path_->setMaximumHeight(6 * line + 12);
    // Partial path data is stored as typed: the engine skips what it cannot
    // parse and the checks name it.
    path_->bind(
        [this] {
            const std::optional<SlideElement> free = freeElement();
            return free ? free->path.value_or(std::string()) : std::string();
        },
        [this](const std::string& typed) {
            edit("Change Path", "path", [typed](SlideElement& e) { e.path = typed; });
        });
    content_->addRow(path_);

    fill_ = new FillControl(
        bridge_.model(), runtime_,
        ColorTarget{QStringLiteral("fill"), QString::fromStdString(uid_)},
        [this](const std::string&) {
            // Read before the edit and captured by value, so the change doesn't need to reach back
            // into the project while the model is applying it. The base id is ignored because
            // "None" is the only base offered.
            const RGBColor accent = bridge_.model().project().theme.accent;
            edit("Remove Fill", std::nullopt, [accent](SlideElement& e) {
                e.fill = std::nullopt;
                // Without either the shape would vanish: it stays as an outline.
                if (!e.stroke) {
                    // An outline that is already there keeps its color; the accent is used only
                    // where there was none.
                    e.stroke = accent;
                }
            });
        },
        [this](const Fill& fill) {
            edit("Change Fill", "fill", [fill](SlideElement& e) { e.fill = fill; });
        });
    fill_->setObjectName(QStringLiteral("shapeFill"));
    content_->addRow(fill_);

    outline_ = new ColorRow(ColorTarget{QStringLiteral("stroke"), QString::fromStdString(uid_)},
                            [this](const std::optional<RGBColor>& color) {
                                if (color) {
                                    edit("Change Outline", "stroke",
                                         [color](SlideElement& e) { e.stroke = color; });
                                } else {
                                    edit("Remove Outline", std::nullopt,
                                         [](SlideElement& e) { e.stroke = std::nullopt; });
                                }
                            });
    outline_->setObjectName(QStringLiteral("shapeOutline"));
    content_->addRow(outline_->label(), outline_);

    corners_ = RowForm::slider(0, 0.5);
    corners_->setObjectName(QStringLiteral("shapeCorners"));
    connect(corners_, &DoubleSlider::doubleValueChanged, this, [this](double value) {
        // The rounded value is stored under one key for the whole drag. The same pattern serves
        // the height slider, under its own key.
        const double stored = elementPanelRounded(value);
        edit("Change Corners", "corners", [stored](SlideElement& e) { e.cornerRadius = stored; });
    });
    content_->addRow(tr("Corners"), corners_);

    height_ = RowForm::slider(0.05, 3);
    height_->setObjectName(QStringLiteral("shapeHeight"));
    connect(height_, &DoubleSlider::doubleValueChanged, this, [this](double value) {
        const double stored = elementPanelRounded(value);
        edit("Change Height", "aspect", [stored](SlideElement& e) { e.aspect = stored; });
    });
    content_->addRow(tr("Height"), height_);
    form_->addSection(content_);
}

// Copies the element's present state into whichever controls were built. If the element is gone,
// the controls keep their last values. A control whose data is missing is skipped rather than
// cleared.
void ElementPanel::refresh() {
    const std::optional<ElementLayout> shown = element();
    if (!shown) {
        return;
    }
    ProjectModel& model = bridge_.model();
    const std::optional<SlideElement> free = model.freeElement(*shown);
    // Set again on each refresh because the element's owner can change while the panel is open.
    badge_->setVisible(shown->owner.kind == ElementOwner::Kind::spread);
    if (textEditor_) {
        refreshText(*shown, free);
    }
    if (device_) {
        if (const std::optional<DeviceSlot> slot = model.deviceSlot(*shown)) {
            // The slot holds the settings, while the frame really drawn comes from the layout. If
            // the layout's content isn't a device, the frame in use is passed as empty.
            const auto* content = std::get_if<ElementLayout::DeviceContent>(&shown->content);
            device_->setValues(
                {.slot = *slot,
                 .frameInUse = content ? std::optional(content->frame) : std::nullopt});
        }
    }
    if (mask_ && free) {
        mask_->setModelValue(free->mask ? elementPanelText(enumName(*free->mask)) : QString());
        // Shows only the last part of the stored path, so "assets/shot.png" appears as "shot.png";
        // without an image the label is empty.
        const QString file =
            QFileInfo(QString::fromStdString(free->image.value_or(std::string()))).fileName();
        imageName_->setText(file);
        imageName_->setToolTip(file);
    }
    if (iconGrid_ && free) {
        iconGrid_->setCurrent(free->symbol);
        // Needs no test of its own, as buildIcon() creates the field together with the grid.
        symbolField_->refresh();
    }
    if (component_ && free && free->component) {
        component_->setSpec(*free->component);
    }
    if (shape_ && free) {
        refreshShape(*free);
    }
    if (appearance_) {
        appearance_->refresh();
    }
}

void ElementPanel::refreshText(const ElementLayout& shown,
                               const std::optional<SlideElement>& free) {
    textEditor_->refresh();
    if (!role_ || !free) {
        return;
    }
    const Theme& theme = bridge_.model().project().theme;
    // Text without a role or an alignment is shown as subhead and centered. These are display
    // defaults; the element isn't changed by them.
    role_->setModelValue(elementPanelText(enumName(free->role.value_or(TextRole::subhead))));
    const TextAlign align = free->align.value_or(TextAlign::center);
    // Turns the alignment into its segment index by its distance from the start of the table: left
    // is 0, center 1, right 2.
    align_->setCurrentIndex(static_cast<int>(std::ranges::find(elementPanelAlignments, align) -
                                             std::begin(elementPanelAlignments)));
    // A single swatch can't show a fill of several colors, so it gets their average. Without a
    // fill it shows the theme's foreground and is marked as not custom.
    sticker_->setValues(
        {.title = tr("Sticker"),
         .shown = free->fill ? FillSampling::averageColor(*free->fill) : theme.foreground,
         .isCustom = free->fill.has_value(),
         .resetHelp = tr("No background behind the text")});
    type_->setValues({.style = free->style.value_or(TextStyle{}),
                      .fonts = bridge_.model().projectFonts(),
                      .showFont = true,
                      .defaultColor = theme.foreground});
    (void)shown;
}

void ElementPanel::refreshShape(const SlideElement& free) {
    const Theme& theme = bridge_.model().project().theme;
    // A shape without a stored kind is treated as a rounded rectangle, so that segment is marked
    // and the Corners row appears.
    const ShapeKind kind = free.shape.value_or(ShapeKind::roundedRectangle);
    shape_->setCurrentIndex(
        static_cast<int>(std::ranges::find(shapeKinds(), kind) - shapeKinds().begin()));
    // Rows that don't apply to the kind are hidden, not removed, and their values are still
    // refreshed, so they are up to date when a change of kind brings them back.
    content_->setRowVisible(path_, kind == ShapeKind::path);
    path_->refresh();
    fill_->setValues({.fill = free.fill,
                      .bases = {FillControl::Base{.id = elementPanelNoneFill,
                                                  .label = tr("None"),
                                                  .preview = FillControl::Base::None{}}},
                      // A shape with neither fill nor outline shows nothing, so
                      // "None" is left unmarked: pressing it gives the outline.
                      .selectedBase = free.stroke ? elementPanelNoneFill : "",
                      .suggestion = theme.accent});
    outline_->setValues({.title = tr("Outline"),
                         .shown = free.stroke.value_or(theme.foreground),
                         .isCustom = free.stroke.has_value(),
                         .resetHelp = tr("Remove the outline")});
    content_->setRowVisible(corners_, kind == ShapeKind::roundedRectangle);
    corners_->showModelValue(free.cornerRadius.value_or(elementPanelCorners));
    // A stored aspect wins over the default of the kind. A capsule without one shows 0.3 and moves
    // to 1.0 when it becomes a circle, while a capsule with 0.5 stored stays at 0.5.
    height_->showModelValue(free.aspect.value_or(elementPanelHeight(free.shape)));
}

// The common way for handlers to change the element. It looks the element up at the moment of the
// edit, so the model gets the current layout and not the one the panel was built from, and an edit
// to an element that has gone is silently dropped. Callers pass lambdas that may refer to their
// own locals, which holds only as long as the model runs the change before returning.
void ElementPanel::edit(const std::string& label, const std::optional<std::string>& key,
                        const std::function<void(SlideElement&)>& change) {
    if (const std::optional<ElementLayout> shown = element()) {
        bridge_.model().updateElement(*shown, label, key, change);
    }
}

}  // namespace kelto::app
