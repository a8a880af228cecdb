/*
 * Lays out the welcome window as two fixed columns, with actions and the agent panel on the left
 * and the recent packages on the right. The constructor builds the widgets first, then colours
 * them, fills the list and measures the height, since each step needs the ones before it. The
 * recent rows are made again at each show event from the app's list. Colours are resolved from the
 * palette into the labels, so a palette change runs applyColors() again. Closing the window may
 * also quit the app.
 */
#include "KeltoApp/Shell/WelcomeWindow.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "KeltoApp/Shell/AppCommands.hpp"
#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/ConnectAgentPanel.hpp"
#include "KeltoApp/Shell/MenuFactory.hpp"
#include "KeltoApp/Shell/NewProject.hpp"
#include "KeltoApp/UIKit/AppIcon.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {
namespace {

// The symbol's column is 18 px wide and the symbol itself 15 px, centred in it.
constexpr int buttonSymbolWidth = 18;
constexpr int buttonSymbolPixels = 15;

// One recent package: its name over the folder that holds it, the folder
// cut in the middle to one line. The whole row is the button.
class RecentRow final : public QAbstractButton {
public:
    RecentRow(const QString& name, const QString& folder, QWidget* parent = nullptr)
        : QAbstractButton(parent), folder_(new QLabel) {
        // As a button's text, a name's "&" would otherwise make a key of the
        // letter after it.
        setText(ViewStyle::actionText(name));
        // The tooltip holds the whole folder text, and resizeEvent() cuts the label's text from
        // it.
        setToolTip(folder);
        setCursor(Qt::PointingHandCursor);
        auto* lines = new QVBoxLayout(this);
        lines->setContentsMargins(16, 4, 16, 4);
        lines->setSpacing(2);
        auto* title = new QLabel(name);
        title->setWordWrap(true);
        title->setFont(ViewStyle::pixelFont(font(), 13, QFont::Medium));
        folder_->setFont(ViewStyle::pixelFont(font(), 11));
        for (QLabel* label : {title, folder_}) {
            // The labels cover the row, so they let the mouse through and the row itself gets the
            // clicks.
            label->setAttribute(Qt::WA_TransparentForMouseEvents);
            lines->addWidget(label);
        }
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

    QLabel& folderLabel() const { return *folder_; }

protected:
    // The labels draw the text. QAbstractButton leaves this method pure virtual, so it has to
    // exist even though it paints nothing.
    void paintEvent(QPaintEvent*) override {}
    void resizeEvent(QResizeEvent* event) override {
        QAbstractButton::resizeEvent(event);
        // 32 is the two side margins of 16: a row 280 px wide leaves 248 for the folder. Cutting
        // from the tooltip, not from the label's shortened text, brings the folder back when the
        // row grows.
        const int room = std::max(0, width() - 32);
        folder_->setText(folder_->fontMetrics().elidedText(toolTip(), Qt::ElideMiddle, room));
    }

private:
    QLabel* folder_;
};

QWidget* divider() {
    auto* line = new BrandSurface(Brand::rule());
    line->setFixedWidth(1);
    return line;
}

}  // namespace

WelcomeButton::WelcomeButton(const QString& title, std::string_view symbol, QWidget* parent)
    : QAbstractButton(parent), symbol_(symbol) {
    setText(title);
    setFont(ViewStyle::pixelFont(font(), 13, QFont::Medium));
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Padding, symbol column, gap, text and padding in a row: a text 100 px wide gives 12 + 18 + 10 +
// 100 + 12 = 152. The height is the taller of text and symbol column plus 9 above and below, so 36
// for a font of 16 px. paintEvent() uses the same horizontal numbers, so they must change
// together.
QSize WelcomeButton::sizeHint() const {
    const QFontMetrics metrics(font());
    return {12 + buttonSymbolWidth + 10 + metrics.horizontalAdvance(text()) + 12,
            9 + std::max(metrics.height(), buttonSymbolWidth) + 9};
}

void WelcomeButton::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (hover_) {
        QPainterPath shape;
        shape.addRoundedRect(QRectF(rect()), 8, 8);
        painter.fillPath(shape, Brand::paper().resolved(palette()));
    }
    const QRect symbolBox(12, 0, buttonSymbolWidth, height());
    const QRect symbolRect(QPoint(), QSize(buttonSymbolPixels, buttonSymbolPixels));
    // Moves the symbol so that the two centres meet. At a height of 36 the box's centre is (20,
    // 17) and the symbol's is (7, 7) in whole pixels, so it is drawn at (13, 10).
    painter.drawPixmap(
        symbolRect.translated(symbolBox.center() - symbolRect.center()),
        ViewStyle::symbol(symbol_, buttonSymbolPixels, Brand::magenta().resolved(palette())));
    painter.setPen(palette().color(QPalette::WindowText));
    painter.setFont(font());
    // The text starts at 12 + 18 + 10 = 40, the place sizeHint() reserves for it.
    painter.drawText(rect().adjusted(12 + buttonSymbolWidth + 10, 0, -12, 0),
                     Qt::AlignVCenter | Qt::AlignLeft, text());
}

void WelcomeButton::enterEvent(QEnterEvent* event) {
    // The flag is only read while painting, so each change of it asks for a repaint.
    hover_ = true;
    update();
    QAbstractButton::enterEvent(event);
}

void WelcomeButton::leaveEvent(QEvent* event) {
    hover_ = false;
    update();
    QAbstractButton::leaveEvent(event);
}

WelcomeWindow::WelcomeWindow(AppState& app, Runtime& runtime, AgentSetup::Environment environment,
                             QWidget* parent)
    : QMainWindow(parent), app_(app) {
    setObjectName(QStringLiteral("welcome"));
    setWindowTitle(tr("Welcome to Kelto"));
    // The window deletes itself once a close is accepted, so a pointer to it must not be used
    // after that.
    setAttribute(Qt::WA_DeleteOnClose);
    MenuCommands commands = appMenuCommands(app_, *this);
    // Copied before the commands are moved into the menu bar; closeEvent() needs it later.
    quit_ = commands.quit;
    MenuFactory::populate(*menuBar(), nullptr, std::move(commands));

    auto* sheet = new BrandSurface(Brand::sheet());
    auto* columns = new QHBoxLayout(sheet);
    columns->setContentsMargins(0, 0, 0, 0);
    columns->setSpacing(0);
    columns->addWidget(buildLeftColumn(runtime, std::move(environment)), 0, Qt::AlignTop);
    columns->addWidget(divider());
    columns->addWidget(buildRightColumn());
    setCentralWidget(sheet);
    applyColors();
    showRecents();

    // As tall as the left column wants at its width, never below the least.
    const int height = std::max(minimumHeight, left_->heightForWidth(leftWidth));
    left_->setFixedHeight(height);
    // The 1 is the divider between the columns.
    sheet->setFixedSize(leftWidth + 1 + rightWidth, height);
    // The hint takes in the menu bar as well as the sheet, so the window is taller than the sheet
    // alone.
    setFixedSize(sizeHint());
    // Centred on its screen, as the project windows are; the window manager
    // adds its frame around it.
    if (const QScreen* shown = screen()) {
        QRect content(QPoint(), size());
        content.moveCenter(shown->availableGeometry().center());
        setGeometry(content);
    }
}

WelcomeWindow::~WelcomeWindow() = default;

QWidget* WelcomeWindow::buildLeftColumn(Runtime& runtime, AgentSetup::Environment environment) {
    left_ = new QWidget;
    left_->setFixedWidth(leftWidth);
    auto* column = new QVBoxLayout(left_);
    column->setContentsMargins(32, 12, 32, 32);
    column->setSpacing(22);

    auto* header = new QVBoxLayout;
    header->setSpacing(6);
    auto* icon = new QLabel;
    icon->setPixmap(QPixmap::fromImage(AppIcon::image(128))
                        .scaled(72, 72, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    icon->setFixedSize(72, 72);
    wordmark_ = new QLabel;
    wordmark_->setFont(wordmarkFont(44));
    tagline_ = new QLabel(tr("Store screenshots your agent can drive."));
    tagline_->setFont(ViewStyle::pixelFont(font(), 14));
    header->addWidget(icon);
    header->addWidget(wordmark_);
    header->addWidget(tagline_);
    column->addLayout(header);

    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(8);
    newProject_ = new WelcomeButton(tr("New Project…"), "plus");
    openProject_ = new WelcomeButton(tr("Open Project…"), "folder");
    connect(newProject_, &QAbstractButton::clicked, this, &WelcomeWindow::newProject);
    connect(openProject_, &QAbstractButton::clicked, this, &WelcomeWindow::openProject);
    buttons->addWidget(newProject_);
    buttons->addWidget(openProject_);
    column->addLayout(buttons);

    // Takes up the spare height when the column is stretched to the least height, which keeps the
    // agent panel at the bottom.
    column->addStretch();
    agentPanel_ = new ConnectAgentPanel(runtime, std::move(environment), false);
    column->addWidget(agentPanel_);
    return left_;
}

QWidget* WelcomeWindow::buildRightColumn() {
    auto* paper = new BrandSurface(Brand::paper());
    paper->setFixedWidth(rightWidth);
    auto* column = new QVBoxLayout(paper);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    recentHeader_ = new QLabel(tr("Recent"));
    recentHeader_->setFont(ViewStyle::pixelFont(font(), 11, QFont::DemiBold));
    recentHeader_->setContentsMargins(16, 20, 16, 8);
    column->addWidget(recentHeader_);

    emptyRecents_ = new QLabel(tr("Projects you open appear here."));
    emptyRecents_->setFont(ViewStyle::pixelFont(font(), 12));
    emptyRecents_->setContentsMargins(16, 16, 16, 16);
    emptyRecents_->setWordWrap(true);
    column->addWidget(emptyRecents_);

    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    recentList_ = new QVBoxLayout(rows);
    recentList_->setContentsMargins(0, 0, 0, 0);
    recentList_->setSpacing(0);
    // Stays last in the layout: rows are inserted before it, so a short list keeps to the top.
    recentList_->addStretch();
    scroll->setWidget(rows);
    column->addWidget(scroll, 1);
    return paper;
}

// Replaces every row with the app's current recents. The folder labels belong to the rows, so both
// lists are cleared together before applyColors() walks the labels again.
void WelcomeWindow::showRecents() {
    for (QAbstractButton* row : recentRows_) {
        delete row;
    }
    recentRows_.clear();
    recentFolders_.clear();
    const std::filesystem::path home = QDir::homePath().toStdString();
    for (const std::filesystem::path& package : app_.recents()) {
        auto* row = new RecentRow(QString::fromStdString(package.stem().string()),
                                  folderText(package, home));
        // The path is copied into the handler, as the loop's reference does not last until a
        // click.
        connect(row, &QAbstractButton::clicked, this, [this, package] { app_.open(package); });
        // The index is the number of rows so far: the first goes in at 0, the second at 1, each
        // just before the stretch.
        recentList_->insertWidget(static_cast<int>(recentRows_.size()), row);
        recentRows_.push_back(row);
        recentFolders_.push_back(&row->folderLabel());
    }
    emptyRecents_->setVisible(recentRows_.empty());
    // The new folder labels have not been given their colour yet.
    applyColors();
}

QString WelcomeWindow::folderText(const std::filesystem::path& package,
                                  const std::filesystem::path& home) {
    return MenuFactory::recentFolder(package, home);
}

// Takes the heaviest upright weight the installed family has: with upright styles of 400 and 700
// it asks for 700. Without the family, or with italic styles alone, it asks for Black and leaves
// the choice of a substitute to Qt's font matching.
QFont WelcomeWindow::wordmarkFont(int pixels) {
    const QString family = QStringLiteral("Inter");
    int heaviest = QFont::Black;
    if (QFontDatabase::hasFamily(family)) {
        heaviest = 0;
        for (const QString& style : QFontDatabase::styles(family)) {
            if (!QFontDatabase::italic(family, style)) {
                heaviest = std::max(heaviest, QFontDatabase::weight(family, style));
            }
        }
    }
    QFont font(family);
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(heaviest > 0 ? heaviest : QFont::Black));
    return font;
}

// Reads the window's palette once and gives every label its colour from it. The wordmark carries
// its two colours as fixed names in its markup, so it cannot follow a new palette until its text
// is set again.
void WelcomeWindow::applyColors() {
    const QPalette inherited = palette();
    wordmark_->setText(QStringLiteral("<span style=\"color:%1\">kelto</span>"
                                      "<span style=\"color:%2\">.</span>")
                           .arg(Brand::ink().resolved(inherited).name(),
                                Brand::magenta().resolved(inherited).name()));
    ViewStyle::setTextColor(*tagline_, Brand::ink2(), inherited);
    // The secondary ink, which reads on the paper of either appearance.
    const QColor secondary = Brand::ink2().resolved(inherited);
    ViewStyle::setTextColor(*recentHeader_, secondary);
    ViewStyle::setTextColor(*emptyRecents_, secondary);
    for (QLabel* folder : recentFolders_) {
        ViewStyle::setTextColor(*folder, secondary);
    }
}

void WelcomeWindow::newProject() {
    NewProject::run(app_, this);
}

void WelcomeWindow::openProject() {
    // An empty result means no project was chosen, and nothing is opened.
    if (const std::optional<std::filesystem::path> chosen = app_.chooseProject()) {
        app_.open(*chosen);
    }
}

void WelcomeWindow::showEvent(QShowEvent* event) {
    // The list may have changed since the constructor filled it, so it is read again before the
    // window shows.
    showRecents();
    QMainWindow::showEvent(event);
}

void WelcomeWindow::closeEvent(QCloseEvent* event) {
    // The base class comes first because the event's accepted state is read next; a refused close
    // must not quit. The app also stays while a project window is open, and a quit already under
    // way is not started twice.
    QMainWindow::closeEvent(event);
    // Linux has no Dock to quit a process that shows no window from.
    if (event->isAccepted() && app_.openWindows().empty() && !app_.isTerminating() && quit_) {
        quit_();
    }
}

void WelcomeWindow::changeEvent(QEvent* event) {
    // Also reached when the appearance changes while the window is open; the event still goes on
    // to the base class.
    if (event->type() == QEvent::PaletteChange) {
        applyColors();
    }
    QMainWindow::changeEvent(event);
}

}  // namespace kelto::app
