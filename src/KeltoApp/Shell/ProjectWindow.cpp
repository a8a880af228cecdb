#include "KeltoApp/Shell/ProjectWindow.hpp"

#include <QApplication>
#include <QCloseEvent>
#include <QMenuBar>
#include <QSplitter>
#include <QVBoxLayout>

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Shell/AppState.hpp"
#include "KeltoApp/Shell/Bootstrap/SlideListPane.hpp"
#include "KeltoApp/Shell/Bootstrap/SlidePreview.hpp"
#include "KeltoApp/Shell/Bootstrap/TextFieldsPane.hpp"
#include "KeltoApp/Shell/MenuFactory.hpp"
#include "KeltoApp/Shell/ModelBridge.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/DialogUiHooks.hpp"
#include "KeltoApp/UIKit/InotifyWatcher.hpp"
#include "KeltoApp/UIKit/QtRuntime.hpp"
#include "KeltoApp/UIKit/UndoStackSink.hpp"

namespace kelto::app {
namespace {

std::string folderName(const std::filesystem::path& package) {
    std::filesystem::path path = package;
    if (path.filename().empty()) {
        path = path.parent_path();
    }
    return path.filename().string();
}

}  // namespace

std::unique_ptr<ProjectWindow> ProjectWindow::make(const std::filesystem::path& package,
                                                   AppState& app) {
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
      bridge_(std::make_unique<ModelBridge>(*model_)) {
    setObjectName(QStringLiteral("projectWindow"));
    hooks_->setWindow(this);
    model_->setUndoSink(undoSink_.get());
    buildPanes();
    MenuFactory::populate(*menuBar(), undoSink_->stack(),
                          {.openProject =
                               [this] {
                                   if (const auto chosen = app_.chooseProject()) {
                                       app_.open(*chosen);
                                   }
                               },
                           .closeWindow = [this] { close(); },
                           .quit =
                               [this] {
                                   if (app_.closeAllForQuit()) {
                                       QApplication::quit();
                                   }
                               }});
    resize(1400, 900);
    setMinimumSize(1040, 640);
    connect(bridge_.get(), &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::project) {
            updateTitle();
        }
    });
    app_.noteRecent(package_);
    updateTitle();
}

ProjectWindow::~ProjectWindow() {
    // The panes hold the model and its bridge: they go first.
    std::unique_ptr<QWidget> content(takeCentralWidget());
    content.reset();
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

    auto* slides = new SlideListPane(*bridge_);
    slides->setMinimumWidth(210);
    slides->setMaximumWidth(320);
    auto* preview = new SlidePreview(*bridge_, QtRuntime::application());
    preview->setMinimumWidth(420);
    auto* texts = new TextFieldsPane(*bridge_);
    texts->setMinimumWidth(280);
    texts->setMaximumWidth(400);
    panes_->addWidget(slides);
    panes_->addWidget(preview);
    panes_->addWidget(texts);
    // The sidebar and the inspector fold away; the slide never does.
    panes_->setCollapsible(0, true);
    panes_->setCollapsible(1, false);
    panes_->setCollapsible(2, true);
    panes_->setStretchFactor(1, 1);
    panes_->setSizes({240, 840, 320});
    setCentralWidget(paper);
}

QString ProjectWindow::title(const std::string& appName, const std::string& folderName) {
    const QString folder = QString::fromStdString(folderName);
    return appName.empty() ? folder
                           : QString::fromStdString(appName) + QStringLiteral(" — ") + folder;
}

void ProjectWindow::updateTitle() {
    setWindowTitle(title(model_->project().appName, folderName(package_)));
}

bool ProjectWindow::closeForQuit() {
    quitting_ = true;
    return close();
}

void ProjectWindow::bringToFront() {
    showNormal();
    raise();
    activateWindow();
}

bool ProjectWindow::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate) {
        app_.setActiveModel(model_.get());
    }
    return QMainWindow::event(event);
}

void ProjectWindow::closeEvent(QCloseEvent* event) {
    if (closed_) {
        event->accept();
        return;
    }
    const bool saved =
        quitting_ ? model_->flushAsking(ProjectModel::Closing::quit) : model_->close();
    if (!saved) {
        quitting_ = false;
        event->ignore();  // the user chose to keep the window
        return;
    }
    closed_ = true;
    event->accept();
    if (app_.activeModel() == model_.get()) {
        app_.setActiveModel(nullptr);
    }
    app_.windowClosed(*this);
}

}  // namespace kelto::app
