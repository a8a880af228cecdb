/*
 * Puts one open project in a window, with panes, toolbar and menus around a single document model.
 * `make` opens the model first and builds a window only when that works. The views share the
 * model's bridge, whose signal also drives the title, the unsaved mark, the fonts and the menu
 * states. Side panes can be hidden by a toggle or dragged shut, and both ways use the same
 * remembered widths and toggle states. Closing asks the model first, then stores the frame and
 * tells the app; destruction takes the views down before the model they refer to.
 */
#include "KeltoApp/Shell/ProjectWindow.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QShortcut>
#include <QSplitter>
#include <QToolBar>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "KeltoApp/Canvas/CanvasArea.hpp"
#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/Canvas/SlideStage.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Document/RenderService.hpp"
#include "KeltoApp/Inspector/InspectorView.hpp"
#include "KeltoApp/Panels/SlideListView.hpp"
#include "KeltoApp/Shell/AgentPill.hpp"
#include "KeltoApp/Shell/AppCommands.hpp"
#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/DemoDriver.hpp"
#include "KeltoApp/Shell/MenuFactory.hpp"
#include "KeltoApp/Shell/ProjectFontsInQt.hpp"
#include "KeltoApp/Shell/Toolbar/ExportButton.hpp"
#include "KeltoApp/Shell/Toolbar/InsertMenu.hpp"
#include "KeltoApp/Shell/Toolbar/ModePicker.hpp"
#include "KeltoApp/Shell/Toolbar/TargetControls.hpp"
#include "KeltoApp/Shell/Toolbar/ZoomMenu.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/DialogUiHooks.hpp"
#include "KeltoApp/UIKit/Icons.hpp"
#include "KeltoApp/UIKit/InotifyWatcher.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/QtRuntime.hpp"
#include "KeltoApp/UIKit/UndoStackSink.hpp"

namespace kelto::app {
namespace {

// One splitter state for every project window, as the last one left it.
const QString splitKey = QStringLiteral("KeltoProjectSplit.v2");

constexpr int sidebarPane = 0;
constexpr int slidePane = 1;
constexpr int inspectorPane = 2;
// The widths of a new window's panes; a side pane comes back at these until
// the user gave it one of their own.
constexpr int sidebarWidth = 240;
// 240 + 840 + 320 is 1400, the width the constructor gives the window.
constexpr int slideWidth = 840;
constexpr int inspectorWidth = 320;

// "store/MyApp.kelto/" has an empty last part, so its parent is taken and the name is still
// "MyApp.kelto".
std::string folderName(const std::filesystem::path& package) {
    std::filesystem::path path = package;
    if (path.filename().empty()) {
        path = path.parent_path();
    }
    return path.filename().string();
}

// Each package keeps its own frame; its path is one key, not a group.
QString frameKey(const std::filesystem::path& package) {
    // QSettings reads "/" as a group separator; encoded as "%2F" it stays within one key. The
    // encoded text is plain ASCII, so Latin-1 loses nothing.
    return QStringLiteral("windowFrames/") + QString::fromLatin1(QUrl::toPercentEncoding(
                                                 QString::fromStdString(packageKey(package))));
}

QWidget* expandingSpacer() {
    auto* spacer = new QWidget;
    spacer->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    return spacer;
}

}  // namespace

std::unique_ptr<ProjectWindow> ProjectWindow::make(const std::filesystem::path& package,
                                                   AppState& app) {
    // The hooks sit on the heap because the model is opened with a reference to them before there
    // is a window; moving the pointer into the window leaves the object where it is.
    auto hooks = std::make_unique<DialogUiHooks>();
    std::unique_ptr<ProjectModel> model;
    try {
        model = ProjectModel::open(package, QtRuntime::application(), *hooks,
                                   {.fileWatchers = &InotifyWatcherFactory::application()});
    } catch (const std::exception& error) {
        app.hooks().alert("Can't open " + folderName(package), error.what());
        return nullptr;
    }
    return std::unique_ptr<ProjectWindow>(
        new ProjectWindow(package, app, std::move(hooks), std::move(model)));
}

ProjectWindow::ProjectWindow(std::filesystem::path package, AppState& app,
                             std::unique_ptr<DialogUiHooks> hooks,
                             std::unique_ptr<ProjectModel> model)
    : app_(app),
      package_(std::move(package)),
      hooks_(std::move(hooks)),
      undoSink_(std::make_unique<UndoStackSink>()),
      model_(std::move(model)),
      bridge_(std::make_unique<ModelBridge>(*model_)),
      fonts_(std::make_unique<ProjectFontsInQt>(model_->canonicalRoot())) {
    setObjectName(QStringLiteral("project:") + QString::fromStdString(packageKey(package_)));
    hooks_->setWindow(this);
    model_->setUndoSink(undoSink_.get());
    buildPanes();
    buildToolbar();
    // The menus take the undo sink's stack, and `menus_` must be set before the bridge is
    // connected below, as that handler refreshes them.
    menus_ = &MenuFactory::populate(*menuBar(), &undoSink_->stack(), appMenuCommands(app_, *this));
    resize(1400, 900);
    setMinimumSize(1040, 640);
    // Comes after the default size and the built panes: a saved frame replaces the first, and a
    // saved split is restored into the second.
    placeWindow();
    // Ctrl+= is the unshifted Ctrl++ of most keyboards. It asks only for the
    // next stop and takes the key even when there is none, so the key never
    // reaches a text field as a stray "=".
    auto* zoomIn = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_Equal), this);
    connect(zoomIn, &QShortcut::activated, this, [this] { zoomByStop(*model_, 1); });
    connect(bridge_.get(), &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::project) {
            updateTitle();
        }
        if (field == Field::unsavedEdits) {
            setWindowModified(model_->hasUnsavedEdits());
        }
        if (field == Field::projectFonts) {
            fonts_->refresh();
        }
        // These fields can change which commands apply. Shortcuts work while the menus are closed,
        // so the states must follow at once: with the selection gone, Ctrl+D turns off.
        if (field == Field::project || field == Field::selection || field == Field::mode ||
            field == Field::zooms || field == Field::zoomFits) {
            menus_->refresh();
        }
    });
    if (app_.demoWindowSize()) {
        demoDriver_ = new DemoDriver(*bridge_, &undoStack(), this);
    }
    app_.noteRecent(package_);
    updateTitle();
}

ProjectWindow::~ProjectWindow() {
    // The panes, the toolbar and the menus hold the model and its bridge:
    // they go first.
    std::unique_ptr<QWidget> content(takeCentralWidget());
    // Left to the base class, the child widgets would be deleted only after this class's members,
    // the model and the bridge among them, had gone. Taking the central widget hands over its
    // ownership, so it can be deleted here.
    content.reset();
    delete toolbar_;
    delete menuWidget();
    delete demoDriver_;
    // The model lets go of the sink before the members are destroyed, so it can't call one that is
    // gone.
    model_->setUndoSink(nullptr);
}

QUndoStack& ProjectWindow::undoStack() const {
    return undoSink_->stack();
}

void ProjectWindow::buildPanes() {
    auto* paper = new BrandSurface(Brand::paper());
    auto* layout = new QVBoxLayout(paper);
    layout->setContentsMargins(0, 0, 0, 0);
    panes_ = new QSplitter(Qt::Horizontal, paper);
    panes_->setChildrenCollapsible(false);
    layout->addWidget(panes_);

    auto* slides = new SlideListView(*bridge_, QtRuntime::application());
    slides->setMinimumWidth(210);
    slides->setMaximumWidth(320);
    auto* canvas = new CanvasArea(*bridge_, QtRuntime::application(), RenderService::shared());
    canvas->setMinimumWidth(420);
    // A recorded demo shows no pointer, so nothing follows one.
    canvas->stage().canvas().setHoverEnabled(!app_.demoWindowSize());
    auto* inspector = new InspectorView(*bridge_, QtRuntime::application());
    inspector->setMaximumWidth(400);
    inspector->setFocusHome(&canvas->stage().canvas());
    // The order of adding gives the panes their indexes, which must match `sidebarPane`,
    // `slidePane` and `inspectorPane`.
    panes_->addWidget(slides);
    panes_->addWidget(canvas);
    panes_->addWidget(inspector);
    // The sidebar and the inspector fold away; the slide never does.
    panes_->setCollapsible(0, true);
    panes_->setCollapsible(1, false);
    panes_->setCollapsible(2, true);
    panes_->setStretchFactor(1, 1);
    panes_->setSizes({sidebarWidth, slideWidth, inspectorWidth});
    paneWidths_ = {sidebarWidth, slideWidth, inspectorWidth};
    connect(panes_, &QSplitter::splitterMoved, this, [this] {
        rememberPaneWidths();
        updatePaneToggles();
    });
    setCentralWidget(paper);
}

bool ProjectWindow::paneShown(int pane) const {
    // A pane is away when its toggle hid it or when it was dragged to width 0. isHidden() tells of
    // the pane alone, so the answer does not depend on the window being visible.
    return !panes_->widget(pane)->isHidden() && panes_->sizes().at(pane) > 0;
}

void ProjectWindow::setPaneShown(int pane, bool shown) {
    QWidget* widget = panes_->widget(pane);
    if (!shown) {
        // Read before hiding, as a hidden pane has no width to remember.
        rememberPaneWidths();
        widget->hide();
    } else {
        widget->show();
        panes_->refresh();
        QList<int> sizes = panes_->sizes();
        // A pane hidden by its toggle gets room back from the splitter; one dragged shut is still
        // at 0 and needs a width. With sizes 240, 1160, 0 and 320 remembered for the inspector,
        // the slide gives up 320 and the result is 240, 840, 320.
        if (sizes.at(pane) == 0) {
            const int width = std::clamp(paneWidths_.at(static_cast<std::size_t>(pane)),
                                         widget->minimumWidth(), widget->maximumWidth());
            // The slide gives up the room; the splitter keeps it to its minimum.
            sizes[slidePane] = std::max(0, sizes.at(slidePane) - width);
            sizes[pane] = width;
            panes_->setSizes(sizes);
        }
    }
    updatePaneToggles();
}

void ProjectWindow::rememberPaneWidths() {
    for (const int pane : {sidebarPane, inspectorPane}) {
        // Skipping a pane that is away keeps its last real width for its return.
        if (paneShown(pane)) {
            paneWidths_.at(static_cast<std::size_t>(pane)) = panes_->sizes().at(pane);
        }
    }
}

void ProjectWindow::updatePaneToggles() {
    for (const int pane : {sidebarPane, inspectorPane}) {
        if (QAction* toggle = paneToggles_.at(static_cast<std::size_t>(pane))) {
            // setChecked() emits toggled, not the triggered signal that buildToolbar connects, so
            // this does not lead back into setPaneShown.
            toggle->setChecked(paneShown(pane));
        }
    }
}

void ProjectWindow::buildToolbar() {
    toolbar_ = addToolBar(tr("Project"));
    toolbar_->setObjectName(QStringLiteral("KeltoProject"));
    toolbar_->setMovable(false);
    toolbar_->setFloatable(false);
    // Takes away the context menu entry that would let the user hide the toolbar.
    toolbar_->toggleViewAction()->setVisible(false);
    const auto paneToggle = [this](const char* symbol, const QString& text, int pane) {
        QAction* toggle = toolbar_->addAction(Icons::icon(symbol), text);
        toggle->setCheckable(true);
        toggle->setChecked(true);
        paneToggles_.at(static_cast<std::size_t>(pane)) = toggle;
        connect(toggle, &QAction::triggered, this,
                [this, pane](bool shown) { setPaneShown(pane, shown); });
    };
    const auto item = [this](QWidget* control, const QString& label) {
        toolbar_->addWidget(control)->setText(label);
    };
    paneToggle("sidebar.left", tr("Toggle Sidebar"), sidebarPane);
    // Equal spacers on both sides keep the target controls centred.
    toolbar_->addWidget(expandingSpacer());
    targetControls_ = new TargetControls(*bridge_);
    item(targetControls_, tr("Device & Language"));
    toolbar_->addWidget(expandingSpacer());
    item(new AgentPill(*bridge_, QtRuntime::application(), app_.agentEnvironment()), tr("Agent"));
    insertMenu_ = new InsertMenu(*bridge_);
    item(insertMenu_, tr("Insert"));
    item(new ModePicker(*bridge_), tr("View"));
    auto* zoom = new ZoomMenu(*bridge_);
    item(zoom, tr("Zoom"));
    auto* exporting = new ExportButton(*bridge_);
    item(exporting, tr("Export"));
    paneToggle("sidebar.right", tr("Toggle Inspector"), inspectorPane);
    // Labelling an item's action enabled its control: those that turn
    // themselves off take their own state again.
    insertMenu_->refresh();
    zoom->refresh();
    exporting->refresh();
}

void ProjectWindow::placeWindow() {
    // The content is centred; the window manager adds its frame around it.
    const auto centre = [this] {
        if (const QScreen* shown = screen()) {
            QRect content(QPoint(), size());
            content.moveCenter(shown->availableGeometry().center());
            setGeometry(content);
        }
    };
    if (const std::optional<QSizeF>& demo = app_.demoWindowSize()) {
        const QSize content(static_cast<int>(std::lround(std::min(demo->width(), 1e5))),
                            static_cast<int>(std::lround(std::min(demo->height(), 1e5))));
        // The usual minimum would enlarge a small demo window: for 900 by 700 the minimum drops
        // from 1040 by 640 to 900 by 640.
        setMinimumSize(minimumSize().boundedTo(content));
        resize(content);
        centre();
        return;
    }
    // Holds when nothing was saved: restoring from an empty array fails and leaves the window and
    // the split as they are.
    centre();
    if (QSettings* settings = app_.writableSettings()) {
        restoreGeometry(settings->value(frameKey(package_)).toByteArray());
        panes_->restoreState(settings->value(splitKey).toByteArray());
        // Stored at each move, so a project window opened next starts with this split. The
        // settings are looked up and tested again each time instead of being held.
        connect(panes_, &QSplitter::splitterMoved, this, [this] {
            if (QSettings* settings = app_.writableSettings()) {
                settings->setValue(splitKey, panes_->saveState());
            }
        });
    }
}

void ProjectWindow::saveFrame() {
    if (QSettings* settings = app_.writableSettings()) {
        settings->setValue(frameKey(package_), saveGeometry());
        settings->setValue(splitKey, panes_->saveState());
    }
}

// A project without an app name shows only its folder: "MyApp.kelto" instead of "My App —
// MyApp.kelto".
QString ProjectWindow::title(const std::string& appName, const std::string& folderName) {
    const QString folder = QString::fromStdString(folderName);
    return appName.empty() ? folder
                           : QString::fromStdString(appName) + QStringLiteral(" — ") + folder;
}

// The placeholder is where the mark of edits no save could write appears.
void ProjectWindow::updateTitle() {
    setWindowTitle(title(model_->project().appName, folderName(package_)) + QStringLiteral("[*]"));
}

void ProjectWindow::bringToFront() {
    // Raising and activating don't bring back a minimised window, so it is restored first.
    showNormal();
    raise();
    activateWindow();
}

bool ProjectWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        // Losing the focus clears nothing here, so the model stays the active one while, say, a
        // dialog is in front.
        app_.setActiveModel(model_.get());
    }
    // Only a laid-out splitter knows whether a restored split left a side
    // pane collapsed.
    if (event->type() == QEvent::Show) {
        rememberPaneWidths();
        updatePaneToggles();
    }
    return QMainWindow::event(event);
}

void ProjectWindow::closeEvent(QCloseEvent* event) {
    // A second close event must not ask the model or tell the app again.
    if (closed_) {
        event->accept();
        return;
    }
    // While quitting, the app state has had every model write already.
    if (!app_.isTerminating() && !model_->close()) {
        event->ignore();  // the user chose to keep the window
        return;
    }
    // Set before the app is told, so a close that comes in during that call takes the short way
    // out above.
    closed_ = true;
    event->accept();
    if (demoDriver_ != nullptr) {
        demoDriver_->stop();
    }
    saveFrame();
    // The app must not keep a pointer to this model once its window is closed. If another window's
    // model is active by now, it is left alone.
    if (app_.activeModel() == model_.get()) {
        app_.setActiveModel(nullptr);
    }
    // Comes last: nothing here touches the window once the app has been told.
    app_.windowClosed(*this);
}

}  // namespace kelto::app
