/*
 * Shows the first findings of a slide as rows with quick-fix buttons, and a line that counts the
 * rest. Control enters at setIssues, which compares the new list and the screenshot language with
 * the stored ones and, on a difference, builds a fresh content widget instead of updating rows in
 * place. The scroll area owns that widget, so the raw pointers to it and to the count line must be
 * replaced together. Each row keeps its own copy of its issue and turns clicks into calls on the
 * model behind the bridge. The need for a scroll bar is worked out again after a rebuild and after
 * a resize.
 */
#include "KeltoApp/Canvas/IssueStrip.hpp"

#include <QEnterEvent>
#include <QFontMetricsF>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <array>
#include <cmath>

#include "KeltoKit/Model/RGBColor.hpp"

#include "KeltoApp/Canvas/BoardItem.hpp"
#include "KeltoApp/Canvas/IssueRowLayout.hpp"
#include "KeltoApp/Document/DisplayNames.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/UIKit/Anim.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {

namespace {

constexpr int issueFontPixels = 12;
constexpr double issueMorePixels = 11.5;
constexpr int issueSymbolPixels = 13;
constexpr int issueRowSpacing = 7;
constexpr double issueRowCorner = 10;
constexpr double issueHoverSeconds = 0.12;
constexpr int issueSwatchPixels = 10;

// The codes that earn a row a screenshot button; screenshotLabel returns an empty label for a code
// that is not listed here.
constexpr std::array<std::string_view, 3> issueScreenshotCodes = {"capture.none", "capture.missing",
                                                                  "capture.locale"};

// Mixes each channel linearly, alpha included: progress 0 gives `from`, 1 gives `to`, and alpha 1
// to 0.5 at progress 0.5 gives 0.75. Nothing here clamps progress, so callers keep it between 0
// and 1.
QColor issueBlend(const QColor& from, const QColor& to, double progress) {
    const auto mix = [progress](float a, float b) {
        return static_cast<float>(a + (b - a) * progress);
    };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

// The swatch of the "Fix" button: the colour in a small circle with a faint
// inner edge, so that white still shows on a white button.
QIcon issueSwatch(const RGBColor& color) {
    // Twice the pixels at a device ratio of 2: the bitmap is 20 by 20, but the painter works in
    // coordinates from 0 to 10.
    QPixmap pixmap(issueSwatchPixels * 2, issueSwatchPixels * 2);
    pixmap.setDevicePixelRatio(2);
    // A new pixmap holds undefined pixels, so it is cleared before the circle is drawn.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The pen is centred on the outline, so the half-unit inset keeps its 1-unit stroke inside:
    // the circle spans 0.5 to 9.5 and the stroke reaches 0 and 10.
    const QRectF circle(0.5, 0.5, issueSwatchPixels - 1, issueSwatchPixels - 1);
    painter.setBrush(qColor(color));
    painter.setPen(QPen(QColor::fromRgbF(0, 0, 0, 0.15f), 1));
    painter.drawEllipse(circle);
    return QIcon(pixmap);
}

}  // namespace

// Errors leave the switch and share the final return, which also serves a value outside the enum.
// Without a default case a compiler can warn when a new severity is not handled. Only the info
// tint is resolved from the palette here.
IssueLook IssueLook::of(Issue::Severity severity, const QPalette& palette) {
    switch (severity) {
        case Issue::Severity::info:
            return {"info.circle.fill", Brand::cyan().resolved(palette)};
        case Issue::Severity::warning:
            return {"exclamationmark.triangle.fill", QColor(0xff, 0x95, 0x00)};
        case Issue::Severity::error:
            break;
    }
    return {"xmark.octagon.fill", ViewStyle::failureRed()};
}

// QAbstractButton draws no content of its own, so the label carries the text and the layout gives
// the button its size, including the height of a wrapped message.
IssueMainButton::IssueMainButton(const Issue& issue, QWidget* parent)
    : QAbstractButton(parent), severity_(issue.severity) {
    setObjectName(QStringLiteral("issueMain"));
    auto* line = new QHBoxLayout(this);
    // The symbol is painted in the margin, in its tint also while the
    // button is disabled.
    line->setContentsMargins(issueSymbolPixels + issueRowSpacing, 0, 4, 0);
    message_ = new QLabel(ViewStyle::qtText(issue.message), this);
    // Characters that look like markup in a message are shown as they are.
    message_->setTextFormat(Qt::PlainText);
    message_->setWordWrap(true);
    message_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The mouse passes through the label, so a press on the text is a press on the button.
    message_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Inside a button a label would take the button's text colour.
    message_->setForegroundRole(QPalette::WindowText);
    line->addWidget(message_, 1);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Comes last because it colours message_, which must exist by then.
    applyColors();
}

// The tint is baked into the symbol's pixmap, so a new palette needs a new pixmap and not only a
// repaint.
void IssueMainButton::applyColors() {
    const IssueLook look = IssueLook::of(severity_, palette());
    symbol_ = ViewStyle::symbol(look.symbol, issueSymbolPixels, look.tint);
    // A finding without an element is disabled, not faint: its message stays
    // as readable as any other, as the ink is set for every state.
    ViewStyle::setTextColor(*message_, Brand::ink().resolved(palette()));
    update();
}

void IssueMainButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QAbstractButton::changeEvent(event);
}

void IssueMainButton::paintEvent(QPaintEvent*) {
    // The row paints the background; the message paints itself.
    QPainter painter(this);
    // Centres the symbol on the first line of text, not on the whole message: a 16-pixel line puts
    // the 13-pixel symbol 1.5 down. A line lower than the symbol gives 0 instead of a negative
    // offset.
    const double lineHeight = QFontMetricsF(message_->font()).height();
    painter.drawPixmap(QPointF(0, std::max(0.0, (lineHeight - issueSymbolPixels) / 2)), symbol_);
}

// The issue is copied into issue_, and the click handlers read that copy, so the caller's object
// need not outlive the constructor.
IssueRow::IssueRow(ModelBridge& bridge, Runtime& runtime, const Issue& issue, QWidget* parent)
    : QWidget(parent), bridge_(bridge), runtime_(runtime), issue_(issue) {
    setObjectName(QStringLiteral("issueRow"));
    setFont(ViewStyle::pixelFont(font(), issueFontPixels));
    // The last argument is the same 13 + 7 = 20 that the main button leaves to the left of its
    // message; a change to one must reach the other.
    auto* line = new IssueRowLayout(this, issueRowSpacing, issueSymbolPixels + issueRowSpacing);
    line->setContentsMargins(12, 7, 12, 7);
    main_ = new IssueMainButton(issue_, this);
    main_->setEnabled(selectable());
    if (selectable()) {
        main_->setCursor(Qt::PointingHandCursor);
        main_->setToolTip(QStringLiteral("Select it"));
    } else {
        main_->setToolTip(ViewStyle::qtText(issue_.message));
    }
    // Connected in either case: a disabled button emits no click, so issue_.element has a value
    // whenever this runs.
    connect(main_, &QAbstractButton::clicked, this, [this] {
        toSlideMode();
        bridge_.model().setSelectedElement(issue_.element);
    });
    line->addWidget(main_);

    // An empty label means that no button is made. The text is fixed from here on, so a change of
    // language needs a new row, which is why setIssues compares the language too.
    const QString screenshot = screenshotLabel(issue_.code, screenshotLanguage(bridge_.model()));
    if (!screenshot.isEmpty()) {
        screenshot_ = new QPushButton(screenshot, this);
        screenshot_->setObjectName(QStringLiteral("issueScreenshot"));
        screenshot_->setToolTip(QStringLiteral("Choose a screenshot for this phone"));
        // This button depends on the code alone, so issue_.element may be empty here and is passed
        // on as it is.
        connect(screenshot_, &QPushButton::clicked, this, [this] {
            toSlideMode();
            bridge_.model().chooseScreenshot(issue_.element);
        });
        line->addWidget(screenshot_);
    }
    // Two conditions: the issue brings a colour, and its text parses as hex. If either fails,
    // color_ stays null and the row has no "Fix" button.
    if (issue_.suggestedColor) {
        if (const std::optional<RGBColor> suggested = RGBColor::fromHex(*issue_.suggestedColor)) {
            color_ = new QPushButton(issueSwatch(*suggested), QStringLiteral("Fix"), this);
            color_->setObjectName(QStringLiteral("issueFix"));
            color_->setIconSize(QSize(issueSwatchPixels, issueSwatchPixels));
            color_->setToolTip(
                QStringLiteral("Use %1, the closest color of the same hue that passes")
                    .arg(ViewStyle::qtText(*issue_.suggestedColor)));
            connect(color_, &QPushButton::clicked, this,
                    [this] { bridge_.model().applySuggestedColor(issue_); });
            line->addWidget(color_);
        }
    }
    for (QPushButton* button : {screenshot_, color_}) {
        if (button != nullptr) {
            button->setFont(ViewStyle::pixelFont(font(), 11));
        }
    }
}

// Defined here, where Anim is a complete type, because the header only declares it and unique_ptr
// needs the full type to delete it.
IssueRow::~IssueRow() = default;

// Static, so that the strip can compare the very name the buttons are labelled with before any row
// exists.
std::string IssueRow::screenshotLanguage(const ProjectModel& model) {
    return shortLocaleName(model.locale(), model.project().locales);
}

QString IssueRow::screenshotLabel(const std::string& code, const std::string& languageName) {
    if (std::find(issueScreenshotCodes.begin(), issueScreenshotCodes.end(), code) ==
        issueScreenshotCodes.end()) {
        return {};
    }
    // Only this code uses the language name; the other listed codes ignore it.
    if (code == "capture.locale") {
        return QStringLiteral("Add %1…").arg(ViewStyle::actionText(languageName));
    }
    return QStringLiteral("Choose…");
}

void IssueRow::toSlideMode() {
    ProjectModel& model = bridge_.model();
    if (model.mode() != ProjectModel::Mode::slide) {
        model.setMode(ProjectModel::Mode::slide);
    }
}

void IssueRow::enterEvent(QEnterEvent* event) {
    QWidget::enterEvent(event);
    setHovering(true);
}

void IssueRow::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    setHovering(false);
}

// The flag changes even on a row without an element, but only a selectable row fades. The fade
// starts from the present hover_, so a pointer that leaves at 0.4 fades back from 0.4 without a
// jump.
void IssueRow::setHovering(bool hovering) {
    if (hovering == hovering_) {
        return;
    }
    hovering_ = hovering;
    if (!selectable()) {
        return;
    }
    hoverAnim_ = Anim::fade(runtime_, Anim::Curve::easeOut(issueHoverSeconds), hover_,
                            hovering ? 1.0 : 0.0, [this](double value) {
                                hover_ = value;
                                update();
                            });
}

void IssueRow::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QPalette& colors = palette();
    const double hover = selectable() ? hover_ : 0;
    QColor accent = Brand::magenta().resolved(colors);
    accent.setAlphaF(0.5f);
    const QColor fill =
        issueBlend(Brand::sheet().resolved(colors), Brand::paper().resolved(colors), hover);
    // Alpha is blended along with the colour: halfway through the fade an opaque rule colour gives
    // a border alpha of 0.75.
    const QColor border = issueBlend(Brand::rule().resolved(colors), accent, hover);
    // Half a pixel in on each side, so that the 1-pixel border is not cut off at the widget's
    // edge.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.fillPath(continuousOutline(box, issueRowCorner), fill);
    painter.setPen(QPen(border, 1));
    painter.drawPath(continuousOutline(box, issueRowCorner - 0.5));
}

// The strip starts without content: until the first setIssues, content_ is null and rows() is
// empty.
IssueStrip::IssueStrip(ModelBridge& bridge, Runtime& runtime, QWidget* parent)
    : QWidget(parent), bridge_(bridge), runtime_(runtime) {
    setObjectName(QStringLiteral("issueStrip"));
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(QStringLiteral("issueScroll"));
    scroll_->setFrameShape(QFrame::NoFrame);
    // The content takes the width of the viewport, so long messages wrap instead of running out
    // sideways.
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Shown or not by `placeScrollBar`, at once: the view's own choice
    // lags a resize by an event, long enough to paint a bar beside rows
    // that fit.
    scroll_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The rows lie over the stage, as they would without a scroll view.
    scroll_->viewport()->setAutoFillBackground(false);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(scroll_);
}

IssueStrip::~IssueStrip() = default;

void IssueStrip::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeScrollBar();
}

// Compares the height the rows need at the strip's full width with the height it has: rows that
// need 150 in a strip 120 high get a bar. An empty list has no height-for-width and reports -1, so
// it gets none.
void IssueStrip::placeScrollBar() {
    if (content_ == nullptr) {
        return;
    }
    // The scroll view fills the strip. Narrowed by a bar the rows only grow
    // taller, so rows that need one at the full width need it beside them.
    const bool needed = content_->heightForWidth(width()) > height();
    scroll_->setVerticalScrollBarPolicy(needed ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
}

// Only the count line needs new ink from the strip; the rows resolve their colours as they paint,
// and the main button handles its own palette change.
void IssueStrip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange && more_ != nullptr) {
        ViewStyle::setTextColor(*more_, Brand::ink2(), palette());
    }
    QWidget::changeEvent(event);
}

// The count is that of the hidden issues: five issues with two rows give "3 more."
QString IssueStrip::moreText(std::size_t count) {
    return QStringLiteral("%1 more. Run lint for the full list.").arg(count);
}

// Severity, element and suggested colour are not part of the key, so a change in those alone
// rebuilds the rows without a fade.
std::vector<std::string> IssueStrip::changeKey() const {
    std::vector<std::string> key;
    for (std::size_t index = 0; index < std::min(issues_.size(), shownRows); ++index) {
        key.push_back(issues_[index].code + issues_[index].message);
    }
    return key;
}

// Direct children come in the order they were added, which is the order of the issues.
std::vector<IssueRow*> IssueStrip::rows() const {
    std::vector<IssueRow*> found;
    if (content_ != nullptr) {
        for (IssueRow* row :
             content_->findChildren<IssueRow*>(QString(), Qt::FindDirectChildrenOnly)) {
            found.push_back(row);
        }
    }
    return found;
}

void IssueStrip::setIssues(std::vector<Issue> issues) {
    std::string language = IssueRow::screenshotLanguage(bridge_.model());
    // The check on content_ lets the first call build even when an empty list equals the initial
    // one.
    if (issues == issues_ && language == screenshotLanguage_ && content_ != nullptr) {
        return;
    }
    // Taken before issues_ is overwritten, because changeKey reads that member.
    const std::vector<std::string> before = changeKey();
    issues_ = std::move(issues);
    screenshotLanguage_ = std::move(language);
    // Must run while content_ still points to the old widget or null: that is how the first fill
    // is told apart and shown without a fade.
    const bool animate = content_ != nullptr && changeKey() != before;
    // The old line is a child of the old content and is deleted with it below.
    more_ = nullptr;
    content_ = new QWidget;
    auto* stack = new QVBoxLayout(content_);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(6);
    for (std::size_t index = 0; index < std::min(issues_.size(), shownRows); ++index) {
        stack->addWidget(new IssueRow(bridge_, runtime_, issues_[index], content_));
    }
    if (issues_.size() > shownRows) {
        more_ = new QLabel(moreText(issues_.size() - shownRows), content_);
        more_->setObjectName(QStringLiteral("issueMore"));
        QFont font = more_->font();
        // Font pixel sizes are whole numbers, so 11.5 becomes 12.
        font.setPixelSize(static_cast<int>(std::round(issueMorePixels)));
        more_->setFont(font);
        ViewStyle::setTextColor(*more_, Brand::ink2(), palette());
        stack->addWidget(more_);
    }
    // Takes up the spare height, so that few rows stay at the top.
    stack->addStretch();
    // Replaces and deletes the rows shown before.
    scroll_->setWidget(content_);
    // Has to follow setWidget, which turns the background fill on.
    content_->setAutoFillBackground(false);
    placeScrollBar();
    if (!animate) {
        // Drops a fade that may still belong to the earlier content.
        change_.reset();
        return;
    }
    // The new rows fade in; a change below the first two does not get here.
    auto* effect = new QGraphicsOpacityEffect(content_);
    // Starts invisible, so that the rows do not flash at full strength before the first step.
    effect->setOpacity(0);
    content_->setGraphicsEffect(effect);
    // Becomes null once a later setIssues has deleted this content, so a late step of the fade
    // touches nothing.
    QPointer<QWidget> target(content_);
    change_ =
        Anim::fade(runtime_, Anim::Curve::easeOut(changeSeconds), 0, 1, [target](double opacity) {
            if (!target) {
                return;
            }
            // At the end the effect is removed, not left at full opacity, so that the rows paint
            // directly again; removing it also deletes it.
            if (opacity >= 1) {
                target->setGraphicsEffect(nullptr);
            } else if (auto* fade =
                           qobject_cast<QGraphicsOpacityEffect*>(target->graphicsEffect())) {
                fade->setOpacity(opacity);
            }
        });
}

}  // namespace kelto::app
