/*
 * Shows the agent's calls in a popup: running ones first, then the finished ones from the end of
 * the model's feed backwards. The rows are a plain copy of the model's state; a change of the feed
 * or of the running calls deletes them all and builds them anew. The header follows the agent's
 * name and the follow setting, and its checkbox writes back to the model. A click on a finished
 * row selects its board. While there are no calls at all, a panel for connecting an agent takes
 * the list's place.
 */
#include "KeltoApp/Shell/ActivityFeed.hpp"

#include <QCheckBox>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <functional>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Shell/ConnectAgentPanel.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {
namespace {

constexpr int rowIconWidth = 18;
constexpr int toolIconPixels = 13;
// What the summary and the error may use of the feed's width, beside the
// icon, the time and a scroll bar.
constexpr int rowTextWidth = 200;
constexpr int errorLines = 3;

struct ToolSymbol {
    std::string_view tool;
    std::string_view symbol;
};

// Tool names are matched exactly, and one not listed here gets a circle. The entries view string
// literals, so the symbol that FeedRow::icon returns stays valid.
constexpr ToolSymbol toolSymbols[] = {
    {"slide_upsert", "pencil"},
    {"slide_delete", "trash"},
    {"slides_reorder", "arrow.up.arrow.down"},
    {"render_slide", "eye"},
    {"render_overview", "rectangle.split.3x1"},
    {"capture_screenshot", "camera"},
    {"export", "square.and.arrow.up"},
    {"lint", "checkmark.seal"},
    {"project_update", "slider.horizontal.3"},
    {"project_create", "slider.horizontal.3"},
};

// Counts the time as milliseconds since the Unix epoch and shows it in the user's time zone and
// locale.
QString timeOfDay(ActivityTime time) {
    const auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(time.time_since_epoch()).count();
    return QLocale().toString(QDateTime::fromMSecsSinceEpoch(milliseconds).time(),
                              QLocale::ShortFormat);
}

}  // namespace

// The summary label reads event_, because the parameter has been moved from by then; event_
// therefore has to be declared before summary_.
FeedRow::FeedRow(ActivityEvent event, bool running, QWidget* parent)
    : QWidget(parent),
      event_(std::move(event)),
      running_(running),
      icon_(new QLabel),
      summary_(new QLabel(ViewStyle::qtText(event_.summary))) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 3, 14, 3);
    row->setSpacing(10);
    icon_->setFixedWidth(rowIconWidth);
    icon_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    row->addWidget(icon_, 0, Qt::AlignTop);

    auto* text = new QVBoxLayout;
    text->setSpacing(2);
    summary_->setWordWrap(true);
    // A fixed width makes the label wrap at the same place that cutToLines measures for the error
    // below.
    summary_->setFixedWidth(rowTextWidth);
    summary_->setFont(ViewStyle::pixelFont(font(), 13, running_ ? QFont::DemiBold : QFont::Normal));
    text->addWidget(summary_);
    if (event_.error) {
        error_ = new QLabel;
        error_->setFont(ViewStyle::pixelFont(font(), 11));
        error_->setWordWrap(true);
        error_->setFixedWidth(rowTextWidth);
        // Needs the label's font to be set already, as the cut is measured with it. The tooltip
        // keeps the full text.
        error_->setText(
            cutToLines(ViewStyle::qtText(*event_.error), error_->font(), rowTextWidth, errorLines));
        error_->setToolTip(ViewStyle::qtText(*event_.error));
        text->addWidget(error_);
    }
    row->addLayout(text);
    row->addStretch();
    // A running call has a spinner in place of a time, which is why applyColors checks for the
    // time label, as it does for the error.
    if (running_) {
        row->addWidget(new BusyIndicator(12), 0, Qt::AlignTop);
    } else {
        time_ = new QLabel(timeOfDay(event_.time));
        time_->setFont(ViewStyle::pixelFont(font(), 11));
        row->addWidget(time_, 0, Qt::AlignTop);
    }
    // The hand cursor matches rebuild(), which connects clicks for finished rows only.
    if (!running_) {
        setCursor(Qt::PointingHandCursor);
    }
    applyColors();
}

std::string_view FeedRow::icon(std::string_view tool) {
    for (const ToolSymbol& entry : toolSymbols) {
        if (entry.tool == tool) {
            return entry.symbol;
        }
    }
    return "circle";
}

// Lays the text out at the given width and keeps whole lines until the last allowed one. If text
// remains beyond that line, everything from its start is elided to one width: with three lines,
// lines one and two stay whole and the third ends in an ellipsis. Text that ends within the limit
// comes back unchanged.
QString FeedRow::cutToLines(const QString& text, const QFont& font, int width, int lines) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QString kept;
    int count = 0;
    while (true) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) {
            break;
        }
        // The width must be set before the line's length is read, since it decides where the line
        // breaks.
        line.setLineWidth(width);
        ++count;
        const QString piece = text.mid(line.textStart(), line.textLength());
        if (count == lines) {
            const bool more = line.textStart() + line.textLength() < text.size();
            if (more) {
                const QFontMetrics metrics(font);
                kept += metrics.elidedText(text.mid(line.textStart()), Qt::ElideRight, width);
                break;
            }
        }
        kept += piece;
    }
    layout.endLayout();
    return kept;
}

// Failure is tested first, so its red wins over the colours for running and finished calls.
QColor FeedRow::iconColor() const {
    if (event_.phase == ActivityEvent::Phase::failed) {
        return ViewStyle::failureRed();
    }
    return running_ ? Brand::magenta().resolved(palette()) : Brand::ink2().resolved(palette());
}

// The icon is a pixmap drawn in a fixed colour and does not follow the palette by itself, so this
// runs again whenever the palette changes.
void FeedRow::applyColors() {
    icon_->setPixmap(ViewStyle::symbol(icon(event_.tool), toolIconPixels, iconColor()));
    if (error_ != nullptr) {
        ViewStyle::setTextColor(*error_, ViewStyle::failureRed());
    }
    if (time_ != nullptr) {
        ViewStyle::setTextColor(*time_, Brand::ink2(), palette());
    }
}

// A release outside the row does not count, so a press can be called off by dragging away.
void FeedRow::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    // Last: what the click does may rebuild the feed and this row with it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
        emit clicked();
    }
}

void FeedRow::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QWidget::changeEvent(event);
}

ActivityFeed::ActivityFeed(ModelBridge& bridge, Runtime& runtime,
                           AgentSetup::Environment environment, QWidget* parent)
    : QFrame(parent, Qt::Popup),
      bridge_(bridge),
      runtime_(runtime),
      environment_(std::move(environment)),
      agentIcon_(new QLabel),
      agent_(new QLabel),
      follow_(new QCheckBox(tr("Follow"))),
      list_(new QWidget),
      listLayout_(new QVBoxLayout(list_)),
      empty_(new QWidget) {
    setObjectName(QStringLiteral("activityFeed"));
    // The popup deletes itself when closed, so whoever opens it must not use the pointer after
    // that.
    setAttribute(Qt::WA_DeleteOnClose);
    // A click on the pill that closes the feed is not replayed there, which
    // would open it again at once.
    setAttribute(Qt::WA_NoMouseReplay);
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(fixedSize);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    auto* header = new QHBoxLayout;
    header->setContentsMargins(14, 14, 14, 14);
    agent_->setFont(ViewStyle::pixelFont(font(), 13, QFont::DemiBold));
    header->setSpacing(6);
    header->addWidget(agentIcon_);
    header->addWidget(agent_);
    header->addStretch();
    follow_->setFont(ViewStyle::pixelFont(font(), 11));
    follow_->setToolTip(tr("Show whatever the agent is working on"));
    // Passes the user's choice to the model; applyHeader blocks this signal when it sets the box
    // from the model.
    connect(follow_, &QCheckBox::toggled, this,
            [this](bool follow) { bridge_.model().setFollowAgent(follow); });
    header->addWidget(follow_);
    column->addLayout(header);

    auto* line = new BrandSurface(Brand::rule());
    line->setFixedHeight(1);
    column->addWidget(line);

    auto* scroll = new QScrollArea;
    scroll_ = scroll;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    listLayout_->setContentsMargins(0, 6, 0, 6);
    listLayout_->setSpacing(0);
    // Takes up the space left over and keeps the rows at the top; rebuild() inserts them before
    // it.
    listLayout_->addStretch();
    scroll->setWidget(list_);
    column->addWidget(scroll, 1);

    auto* emptyLayout = new QVBoxLayout(empty_);
    emptyLayout->setContentsMargins(16, 16, 16, 16);
    emptyLayout->addStretch();
    column->addWidget(empty_, 1);

    // The popup is the connection's context, so the connection ends with it though the bridge
    // lives on.
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::feed || field == Field::inflight) {
            rebuild();
        } else if (field == Field::agentName || field == Field::followAgent) {
            applyHeader();
        }
    });
    // The bridge reports only changes, so the present state has to be filled in once by hand.
    applyHeader();
    rebuild();
}

ActivityFeed::~ActivityFeed() = default;

// Asks for the hidden flag and not for visibility, so the answer also holds before the popup is on
// screen.
bool ActivityFeed::showsConnectPanel() const {
    return !empty_->isHidden();
}

void ActivityFeed::applyHeader() {
    const ProjectModel& model = bridge_.model();
    const QColor magenta = Brand::magenta().resolved(palette());
    agent_->setText(ViewStyle::qtText(model.agentName()));
    ViewStyle::setTextColor(*agent_, magenta);
    agentIcon_->setPixmap(ViewStyle::symbol("sparkle", 15, magenta));
    // Without the blocker, setting the box would send toggled and write the value straight back to
    // the model.
    const QSignalBlocker quiet(follow_);
    follow_->setChecked(model.followAgent());
}

void ActivityFeed::rebuild() {
    // Deleting a widget also takes it out of its layout, which leaves the stretch alone there and
    // lets inserting start at 0.
    for (FeedRow* row : rows_) {
        delete row;
    }
    rows_.clear();
    const ProjectModel& model = bridge_.model();
    const bool nothing = model.feed().empty() && model.inflight().empty();
    scroll_->setHidden(nothing);
    empty_->setHidden(!nothing);
    if (nothing) {
        // Made on first need and then kept and merely hidden, so later rebuilds reuse it.
        if (connectPanel_ == nullptr) {
            connectPanel_ = new ConnectAgentPanel(runtime_, environment_, true);
            auto* layout = static_cast<QVBoxLayout*>(empty_->layout());
            layout->insertWidget(0, connectPanel_);
        }
        return;
    }
    std::vector<ActivityEvent> running;
    for (const auto& [id, event] : model.inflight()) {
        running.push_back(event);
    }
    // Sorts the running calls newest first, as their container is keyed by id and not by time.
    // Calls with equal times keep the container's order.
    std::ranges::stable_sort(running, std::greater<>(), &ActivityEvent::time);
    int index = 0;
    for (const ActivityEvent& event : running) {
        auto* row = new FeedRow(event, true);
        listLayout_->insertWidget(index++, row);
        rows_.push_back(row);
    }
    for (auto past = model.feed().rbegin(); past != model.feed().rend(); ++past) {
        auto* row = new FeedRow(*past, false);
        // The handler holds its own copy of the event, so a click does not depend on the feed's
        // storage.
        connect(row, &FeedRow::clicked, this, [this, event = *past] { open(event); });
        listLayout_->insertWidget(index++, row);
        rows_.push_back(row);
    }
}

void ActivityFeed::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        applyHeader();
    }
    QFrame::changeEvent(event);
}

// Does nothing for a call that named no board, or for a board deleted since, as old events outlive
// what they refer to.
void ActivityFeed::open(const ActivityEvent& event) {
    if (!event.slide) {
        return;
    }
    ProjectModel& model = bridge_.model();
    if (!model.project().slide(*event.slide) && !model.project().creative(*event.slide)) {
        return;
    }
    model.setSelection(*event.slide);
    // The mode is set only when it differs, so a click in slide mode changes just the selection.
    if (model.mode() != ProjectModel::Mode::slide) {
        model.setMode(ProjectModel::Mode::slide);
    }
}

}  // namespace kelto::app
