/*
 * Builds the sample design and the model, undo stack and bridge that editor tests work on. The
 * design is written out as a package, the model is opened from that package's folder, and the
 * bridge is attached to the model last. Edits made through the model leave their steps on the
 * fixture's undo stack, which the label list and the shortcut keys both use.
 */
#include "KeltoApp/Support/EditorFixture.hpp"

#include <QAction>
#include <QTest>

namespace kelto::testing {

Project EditorDesign::project() {
    Project project{.appName = "Notes",
                    .locales = {"en-US", "de-DE"},
                    .targets = {"ios.iphone-6.9"},
                    .theme = Theme::kelto()};
    const auto slide = [](std::string id, Archetype archetype, std::string en, std::string de) {
        return Slide{
            .id = std::move(id),
            .archetype = archetype,
            .headline = LocalizedText({{"en-US", std::move(en)}, {"de-DE", std::move(de)}})};
    };
    project.slides = {
        slide(hero, Archetype::hero, "Write faster", "Schneller schreiben"),
        slide(deviceTop, Archetype::deviceTop, "Sync everywhere", "Überall synchron"),
        slide(textOnly, Archetype::textOnly, "Share in a tap", "Teilen mit einem Tipp")};
    project.spreads = {Spread{.id = spread, .slides = {deviceTop, textOnly}}};

    // The creative carries a slide of its own, which is not in project.slides and has the
    // creative's id.
    Creative art{.canvas = canvas, .slide = slide(creative, Archetype::hero, "Notes", "Notizen")};
    // The headline moves from y 0.4 at 0 s to 0.5 at 2 s. The remaining 2 of the 4 seconds have no
    // keyframe.
    art.motion =
        Motion{.duration = 4.0,
               .tracks = std::map<std::string, std::vector<Keyframe>>{
                   {"headline", {Keyframe{.t = 0, .y = 0.4}, Keyframe{.t = 2, .y = 0.5}}}}};
    project.creatives = {art};

    // The look's patch names the app name alone.
    project.variants = {Variant{.id = look,
                                .name = "Bold",
                                .patch = JSONValue(JSONValue::Object{{"appName", "Notes Bold"}})}};
    return project;
}

EditorFixture::EditorFixture(const Project& project) : package(project) {
    model = app::ProjectModel::open(package.root(), runtime, ui);
    model->setUndoSink(&undo);
    bridge = std::make_unique<app::ModelBridge>(*model);
}

EditorFixture::~EditorFixture() {
    // The bridge leaves the model's observers, and the model its undo sink,
    // before either goes.
    bridge.reset();
    model->setUndoSink(nullptr);
}

std::vector<std::string> EditorFixture::undoLabels() {
    std::vector<std::string> labels;
    // count() includes steps that have been undone but can still be redone, so undoing doesn't
    // shorten the list.
    for (int index = 0; index < undo.stack().count(); ++index) {
        labels.push_back(undo.stack().text(index).toStdString());
    }
    return labels;
}

void EditorFixture::showWithHistoryKeys(QWidget& window) {
    QAction* undoAction = undo.stack().createUndoAction(&window);
    undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    QAction* redoAction = undo.stack().createRedoAction(&window);
    redoAction->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z), QKeySequence(Qt::CTRL | Qt::Key_Y)});
    // A shortcut works only once its action belongs to a widget, and here no menu holds them.
    window.addActions({undoAction, redoAction});
    window.show();
    window.activateWindow();
    // Shortcuts need an active window. A failed assertion leaves just this helper, and the calling
    // test runs on.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
}

}  // namespace kelto::testing
