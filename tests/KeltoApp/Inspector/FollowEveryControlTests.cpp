#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDrag>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollBar>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextCursor>
#include <QTextEdit>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "KeltoKit/Coding/CanonicalJSON.hpp"

#include "KeltoApp/Canvas/ImageMemory.hpp"
#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/DocumentSupport/AgentCall.hpp"
#include "KeltoApp/DocumentSupport/FakeFileWatchers.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/FixturePackage.hpp"
#include "KeltoApp/Inspector/AddField.hpp"
#include "KeltoApp/Inspector/InspectorView.hpp"
#include "KeltoApp/Inspector/LookChoices.hpp"
#include "KeltoApp/Panels/SlideListModel.hpp"
#include "KeltoApp/Panels/SlideListView.hpp"
#include "KeltoApp/Shell/MenuFactory.hpp"
#include "KeltoApp/Shell/Toolbar/TargetControls.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"
#include "KeltoApp/Support/FakeRenderer.hpp"
#include "KeltoApp/Support/PointerInput.hpp"
#include "KeltoApp/UIKit/Anim.hpp"
#include "KeltoApp/UIKit/ColorDialogRouter.hpp"
#include "KeltoApp/UIKit/ColorWell.hpp"
#include "KeltoApp/UIKit/EditingHold.hpp"
#include "KeltoApp/UIKit/ModelBridge.hpp"
#include "KeltoApp/UIKit/SegmentedControl.hpp"
#include "KeltoApp/UIKit/UndoStackSink.hpp"

namespace kelto::testing {
namespace {

namespace fs = std::filesystem;
using app::EditingHold;
using app::ProjectModel;

const std::string ipad = "ios.ipad-13";

// The editor design with a free element of every kind on the hero slide
// (a path shape besides a rounded one, for the path's own field), a
// screenshot in its device, and the iPad beside the iPhone.
Project everyKind() {
    Project project = EditorDesign::project();
    project.targets.push_back(ipad);
    Slide& hero = project.slides.front();
    hero.eyebrow = LocalizedText(std::map<std::string, std::string>{{"en-US", "New"}});
    hero.subhead = LocalizedText(std::map<std::string, std::string>{{"en-US", "In a tap"}});
    hero.device = DeviceSlot{.screenshot = "shot.png"};
    const LocalizedText words(std::map<std::string, std::string>{{"en-US", "Note"}});
    const Fill paint{Fill::Solid{RGBColor(0.2, 0.4, 0.6, 1)}};
    hero.elements = {
        SlideElement{.id = "note", .kind = SlideElement::Kind::text, .text = words},
        SlideElement{.id = "photo", .kind = SlideElement::Kind::image, .image = "shot.png"},
        SlideElement{.id = "phone",
                     .kind = SlideElement::Kind::device,
                     .device = DeviceSlot{.screenshot = "shot.png"}},
        SlideElement{.id = "star", .kind = SlideElement::Kind::symbol, .symbol = "star.fill"},
        SlideElement{.id = "box",
                     .kind = SlideElement::Kind::shape,
                     .shape = ShapeKind::roundedRectangle,
                     .fill = paint},
        SlideElement{.id = "curve",
                     .kind = SlideElement::Kind::shape,
                     .shape = ShapeKind::path,
                     .fill = paint,
                     .path = "M 0 0 L 10 10"},
        SlideElement{.id = "list",
                     .kind = SlideElement::Kind::component,
                     .component = ComponentSpec::starter(ComponentSpec::Kind::checklist, "en-US")},
        SlideElement{.id = "score",
                     .kind = SlideElement::Kind::component,
                     .component = ComponentSpec::starter(ComponentSpec::Kind::review, "en-US")},
    };
    return project;
}

ElementLayout::Kind layoutKind(SlideElement::Kind kind) {
    switch (kind) {
        case SlideElement::Kind::text:
            return ElementLayout::Kind::text;
        case SlideElement::Kind::image:
            return ElementLayout::Kind::image;
        case SlideElement::Kind::device:
            return ElementLayout::Kind::device;
        case SlideElement::Kind::symbol:
            return ElementLayout::Kind::symbol;
        case SlideElement::Kind::shape:
            return ElementLayout::Kind::shape;
        case SlideElement::Kind::component:
            return ElementLayout::Kind::component;
    }
    return ElementLayout::Kind::text;
}

// Answers every question with its first button and every file request
// with the package's picture, as a user who goes along with the editor.
class GoingAlong final : public app::UiHooks {
public:
    std::optional<fs::path> picture;

    std::optional<fs::path> chooseFile(const app::FileRequest&) override { return picture; }
    std::size_t ask(const app::Question&) override { return 0; }
    void alert(const std::string&, const std::string&) override {}
    bool reveal(const fs::path&) override { return true; }
};

// The board's stand-in: it takes the focus and the pictures dropped on it,
// as the canvas and its devices do.
class StandInBoard final : public QWidget {
public:
    StandInBoard() {
        setObjectName(QStringLiteral("board"));
        setFocusPolicy(Qt::StrongFocus);
        setAcceptDrops(true);
    }

    int drops = 0;

protected:
    void dragEnterEvent(QDragEnterEvent* event) override {
        if (event->mimeData()->hasUrls()) {
            event->acceptProposedAction();
        }
    }
    void dropEvent(QDropEvent* event) override {
        ++drops;
        event->acceptProposedAction();
    }
};

// Where the window is: what the user chooses and following the agent
// changes.
struct Where {
    std::optional<std::string> slide;
    std::string target;
    std::string locale;
    std::optional<std::string> look;
    ProjectModel::Mode mode;
    bool operator==(const Where&) const = default;
};

// The panel shown for a run: a board's slide or art panel, one element's
// panel, or the Project tab.
struct PanelSpec {
    std::string name;
    std::string board;
    std::optional<std::string> element;
    bool project = false;
};

// One project window of its own for each run: the editor's menu bar over
// the window's undo history, a toolbar with the target and language
// controls, the slide list, a stand-in for the board, and the inspector.
struct Session {
    explicit Session(const Project& project) : package(project) {
        QImage shot(40, 80, QImage::Format_RGB32);
        shot.fill(Qt::darkCyan);
        shot.save(QString::fromStdString((package.root() / "shot.png").string()));
        shot.fill(Qt::darkYellow);
        shot.save(QString::fromStdString((package.root() / "picked.png").string()));
        ui.picture = package.root() / "picked.png";
        model =
            ProjectModel::open(package.root(), runtime, ui,
                               {.renderService = &renderer.service(), .fileWatchers = &watchers});
        model->setUndoSink(&undo);
        bridge = std::make_unique<app::ModelBridge>(*model);

        auto* column = new QVBoxLayout(&window);
        menuBar = new QMenuBar;
        column->setMenuBar(menuBar);
        app::MenuFactory::populate(*menuBar, &undo.stack(),
                                   {.commandModel = [this] { return model.get(); }});
        toolbar = new app::TargetControls(*bridge);
        column->addWidget(toolbar);
        auto* row = new QHBoxLayout;
        column->addLayout(row, 1);
        list = new app::SlideListView(*bridge, runtime, renderer.service(), memory);
        board = new StandInBoard;
        inspector = new app::InspectorView(*bridge, runtime);
        inspector->setFocusHome(board);
        row->addWidget(list);
        row->addWidget(board, 1);
        row->addWidget(inspector);
        window.resize(1200, 1400);
        window.show();
        window.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(&window));
    }
    ~Session() {
        if (app::ColorDialogRouter* router = app::ColorDialogRouter::existing(window)) {
            if (router->dialog() != nullptr) {
                router->dialog()->hide();
            }
        }
        delete inspector;
        qDeleteAll(window.findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly));
        bridge.reset();
        model->setUndoSink(nullptr);
    }

    // The layouts the canvas records of every board for the window's target
    // and language: the built-in texts, the device, and the free elements.
    void recordLayouts() {
        const Project& project = model->project();
        std::vector<Slide> boards = project.slides;
        for (const Creative& creative : project.creatives) {
            boards.push_back(creative.slide);
        }
        for (const Slide& slide : boards) {
            ComposedSlide layout{.slideID = slide.id,
                                 .target = model->target(slide.id),
                                 .locale = model->locale(),
                                 .slideIDs = {slide.id}};
            const auto add = [&](const std::string& id, ElementLayout::Kind kind) {
                layout.elements.push_back(ElementLayout{.id = id,
                                                        .owner = ElementOwner::slide(slide.id),
                                                        .kind = kind,
                                                        .label = id,
                                                        .frame = Rect{100, 100, 300, 200}});
            };
            add("eyebrow", ElementLayout::Kind::text);
            add("headline", ElementLayout::Kind::text);
            add("subhead", ElementLayout::Kind::text);
            if (slide.device) {
                add("device", ElementLayout::Kind::device);
            }
            for (const SlideElement& element : slide.elements) {
                add(element.id, layoutKind(element.kind));
            }
            model->record(layout);
        }
    }

    void show(const PanelSpec& panel) {
        model->setSelection(panel.board);
        recordLayouts();
        if (panel.element) {
            model->setSelectedElement("slide:" + panel.board + "/" + *panel.element);
        }
        inspector->setTab(panel.project ? app::InspectorView::Tab::project
                                        : app::InspectorView::Tab::slide);
        settle();
    }

    static void settle() {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    Where where() const {
        return {model->selection(), model->targetID(), model->locale(), model->variantID(),
                model->mode()};
    }

    // The agent changes one slide from outside, and starts a call on it.
    void agentWorksOn(const std::string& slide) {
        Project changed = model->project();
        changed.modifyBoard(slide, [](Slide& board) {
            board.eyebrow = LocalizedText(std::map<std::string, std::string>{{"en-US", "agent's"}});
        });
        model->show(changed);
        agentStartsCall(package, watchers, runtime.now(), "call-" + slide, slide);
    }

    // The design as stored, looks included.
    const Project& stored() const {
        return model->variantID() ? model->baseProject() : model->project();
    }

    FakeRuntime runtime;
    GoingAlong ui;
    app::UndoStackSink undo;
    FakeRenderer renderer{runtime};
    app::ImageMemory memory;
    FixturePackage package;
    FakeFileWatchers watchers;
    std::unique_ptr<ProjectModel> model;
    std::unique_ptr<app::ModelBridge> bridge;
    QWidget window;
    QMenuBar* menuBar;
    app::TargetControls* toolbar;
    app::SlideListView* list;
    StandInBoard* board;
    app::InspectorView* inspector;
};

bool insideCombo(const QWidget* widget) {
    for (const QWidget* at = widget->parentWidget(); at != nullptr; at = at->parentWidget()) {
        if (qobject_cast<const QComboBox*>(at) != nullptr) {
            return true;
        }
    }
    return false;
}

// The controls of the shown panel that take the user's input, in the
// order the panel holds them: whatever a panel comes to hold is walked.
std::vector<QWidget*> controlsOf(QWidget& panel) {
    std::vector<QWidget*> found;
    for (QWidget* widget : panel.findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled() || insideCombo(widget) ||
            qobject_cast<QScrollBar*>(widget) != nullptr) {
            continue;
        }
        if (EditingHold::isTextField(widget) || qobject_cast<QAbstractSlider*>(widget) != nullptr ||
            qobject_cast<app::SegmentedControl*>(widget) != nullptr ||
            qobject_cast<QComboBox*>(widget) != nullptr ||
            qobject_cast<QAbstractButton*>(widget) != nullptr) {
            found.push_back(widget);
        }
    }
    return found;
}

// A name a reader finds the control by: its own, its words, its help, or
// what its row is labelled.
std::string describe(const QWidget& control) {
    QString name = control.objectName();
    if (name.isEmpty()) {
        name = control.accessibleName();
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(&control);
        name.isEmpty() && button != nullptr) {
        name = button->text();
    }
    if (name.isEmpty()) {
        name = control.toolTip();
    }
    if (const auto* line = qobject_cast<const QLineEdit*>(&control); name.isEmpty() && line) {
        name = line->placeholderText();
    }
    if (const auto* combo = qobject_cast<const QComboBox*>(&control); name.isEmpty() && combo) {
        name = combo->currentText();
    }
    return std::string(control.metaObject()->className()) + " \"" + name.toStdString() + "\"";
}

// How the user works a control: begins its edit, goes on with it once the
// agent has acted, and ends it.
struct Driver {
    std::function<void()> begin;
    std::function<void()> goOn;
    std::function<void()> end;
    // Ends the edit the way the user leaves it when choosing elsewhere by
    // a click: a pop-up is closed by that click first.
    std::function<void()> leave;
};

QPoint sliderHandle(QAbstractSlider& slider) {
    QStyleOptionSlider option;
    option.initFrom(&slider);
    option.orientation = slider.orientation();
    option.minimum = slider.minimum();
    option.maximum = slider.maximum();
    option.sliderPosition = slider.sliderPosition();
    option.sliderValue = slider.value();
    return slider.style()
        ->subControlRect(QStyle::CC_Slider, &option, QStyle::SC_SliderHandle, &slider)
        .center();
}

// An entry of the picker other than the shown one that the user can pick
// and that runs no action.
bool pickable(const QComboBox& combo, int row) {
    const auto* items = qobject_cast<const QStandardItemModel*>(combo.model());
    const Qt::ItemFlags flags = items != nullptr && items->item(row) != nullptr
                                    ? items->item(row)->flags()
                                    : Qt::ItemFlags();
    return row != combo.currentIndex() && (flags & Qt::ItemIsEnabled) &&
           (flags & Qt::ItemIsSelectable) &&
           !combo.itemData(row).toString().startsWith(QStringLiteral("__"));
}

// The colour dialog's code field, where a colour is typed.
QLineEdit* dialogCodeField(QColorDialog& dialog) {
    for (QLineEdit* field : dialog.findChildren<QLineEdit*>()) {
        if (field->text().startsWith(QLatin1Char('#'))) {
            return field;
        }
    }
    return nullptr;
}

// Each control of the colour dialog worked as the user works it, from a
// colour typed in the code field, and the colour it must store: every pick
// is stored at once, and what the dialog picked must not come back to
// rewrite it under the user's hands (the code after its first three
// digits, a hue or saturation rounded back through the stored colour).
void workEveryDialogControl(Session& session, QColorDialog& dialog) {
    QLineEdit* code = dialogCodeField(dialog);
    ASSERT_NE(code, nullptr) << "the colour dialog has no code field";
    // Hue, saturation, value, red, green, blue, in the dialog's order.
    const QList<QSpinBox*> spins = dialog.findChildren<QSpinBox*>();
    ASSERT_GE(spins.size(), 6);
    const auto typeCode = [code](const char* typed) {
        QTest::mouseClick(code, Qt::LeftButton);
        code->selectAll();
        QTest::keyClicks(code, QString::fromLatin1(typed));
    };
    const auto typeNumber = [](QSpinBox* spin, const char* typed) {
        spin->setFocus(Qt::MouseFocusReason);
        spin->selectAll();
        QTest::keyClicks(spin, QString::fromLatin1(typed));
    };
    const auto wheel = [](QSpinBox* spin, int notches) {
        const QPointF centre = QRectF(spin->rect()).center();
        for (int notch = 0; notch < std::abs(notches); ++notch) {
            QWheelEvent turn(centre, spin->mapToGlobal(centre), QPoint(),
                             QPoint(0, notches > 0 ? 120 : -120), Qt::NoButton, Qt::NoModifier,
                             Qt::NoScrollPhase, false);
            QApplication::sendEvent(spin, &turn);
        }
    };
    struct Gesture {
        const char* name;
        const char* from;
        std::function<void()> work;
        const char* stored;
    };
    const Gesture gestures[] = {
        {"the code typed", nullptr, [&] { typeCode("#FF6B2C"); }, "#FF6B2C"},
        {"the code typed in lower case", nullptr, [&] { typeCode("#12ab34"); }, "#12AB34"},
        {"the hue typed", "#336699", [&] { typeNumber(spins[0], "300"); }, "#993399"},
        {"the saturation typed", "#FF6B2C", [&] { typeNumber(spins[1], "123"); }, "#FFA784"},
        {"the value typed", "#0A0805", [&] { typeNumber(spins[2], "123"); }, "#7B623D"},
        {"the hue stepped by its arrow key", "#FF6B2C",
         [&] {
             for (int step = 0; step < 5; ++step) {
                 QTest::keyClick(spins[0], Qt::Key_Up);
             }
         },
         "#FF792C"},
        {"the saturation wheeled", "#336699", [&] { wheel(spins[1], -5); }, "#366899"},
    };
    for (const Gesture& gesture : gestures) {
        SCOPED_TRACE(gesture.name);
        if (gesture.from != nullptr) {
            typeCode(gesture.from);
        }
        gesture.work();
        session.settle();
        EXPECT_EQ(dialog.currentColor().name().toUpper().toStdString(), gesture.stored);
        // Stored on the element, the slide or the project, whichever the
        // well edits, as the canonical writer writes a colour.
        EXPECT_NE(encodeCanonicalJSON(session.model->project()).find(gesture.stored),
                  std::string::npos)
            << "not stored";
    }
}

Driver driverFor(Session& session, QWidget& control) {
    QPointer<QWidget> at(&control);
    QWidget& board = *session.board;
    const auto releaseSomewhere = [at, &board] {
        QWidget& target = at && at->isVisible() ? *at : board;
        sendMouse(target, QEvent::MouseButtonRelease, QPointF(2, 2), Qt::LeftButton, Qt::NoButton);
    };
    const auto typeInto = [at](const char* text) {
        if (at && at->hasFocus()) {
            QTest::keyClicks(at, QString::fromUtf8(text));
        }
    };
    if (EditingHold::isTextField(&control)) {
        const bool adds = qobject_cast<app::AddField*>(control.parentWidget()) != nullptr;
        auto* scrolled = qobject_cast<QAbstractScrollArea*>(&control);
        QWidget* surface = scrolled != nullptr ? scrolled->viewport() : &control;
        return {[at, surface, typeInto, adds] {
                    QTest::mouseClick(surface, Qt::LeftButton, {}, QPoint(4, 4));
                    QTest::keyClick(at, Qt::Key_End, Qt::ControlModifier);
                    typeInto(adds ? "fr-F" : "x");
                },
                [typeInto, adds] { typeInto(adds ? "R" : "y"); },
                [at, adds, &board] {
                    // An add field keeps the focus once its entry is added.
                    if (adds && at && at->hasFocus()) {
                        QTest::keyClick(at, Qt::Key_Return);
                    }
                    QTest::mouseClick(&board, Qt::LeftButton, {}, QPoint(10, 10));
                },
                [] {}};
    }
    if (auto* slider = qobject_cast<QAbstractSlider*>(&control)) {
        const QPointF handle = sliderHandle(*slider);
        // Towards the middle, so that the value moves from either end.
        const bool low = slider->value() < (slider->minimum() + slider->maximum()) / 2;
        const double towards = low ? 12 : -12;
        const QPointF step(slider->orientation() == Qt::Horizontal ? towards : 0,
                           slider->orientation() == Qt::Horizontal ? 0 : -towards);
        return {[at, handle, step] {
                    sendMouse(*at, QEvent::MouseButtonPress, handle, Qt::LeftButton,
                              Qt::LeftButton);
                    sendMouse(*at, QEvent::MouseMove, handle + step, Qt::NoButton, Qt::LeftButton);
                },
                [at, handle, step] {
                    if (at) {
                        sendMouse(*at, QEvent::MouseMove, handle + step * 2, Qt::NoButton,
                                  Qt::LeftButton);
                    }
                },
                releaseSomewhere, [] {}};
    }
    if (auto* segments = qobject_cast<app::SegmentedControl*>(&control)) {
        const int other = (segments->currentIndex() + 1) % segments->count();
        const QPointF centre = segments->segmentRect(other).center();
        return {[at, centre] {
                    sendMouse(*at, QEvent::MouseButtonPress, centre, Qt::LeftButton,
                              Qt::LeftButton);
                },
                [] {}, releaseSomewhere, [] {}};
    }
    if (auto* combo = qobject_cast<QComboBox*>(&control)) {
        QPointer<QComboBox> picker(combo);
        return {[picker] {
                    QTest::mousePress(picker, Qt::LeftButton, {}, QPoint(6, 6));
                    QTest::mouseRelease(picker, Qt::LeftButton, {}, QPoint(6, 6));
                    ASSERT_TRUE(picker->view()->isVisible()) << "no list opened";
                },
                [] {},
                [picker] {
                    if (!picker || !picker->view()->isVisible()) {
                        return;
                    }
                    // Down the list to an entry to pick, and Return.
                    QAbstractItemView& view = *picker->view();
                    const bool upward = picker->currentIndex() == picker->count() - 1;
                    for (int step = 0; step < picker->count(); ++step) {
                        const QModelIndex current = view.currentIndex();
                        if (current.isValid() && pickable(*picker, current.row())) {
                            break;
                        }
                        QTest::keyClick(&view, upward ? Qt::Key_Up : Qt::Key_Down);
                    }
                    QTest::keyClick(&view, Qt::Key_Return);
                },
                [picker] {
                    if (picker && picker->view()->isVisible()) {
                        QTest::keyClick(picker->view(), Qt::Key_Escape);
                    }
                }};
    }
    if (qobject_cast<app::ColorWell*>(&control) != nullptr) {
        QWidget& window = session.window;
        const auto dialog = [&window]() -> QColorDialog* {
            app::ColorDialogRouter* router = app::ColorDialogRouter::existing(window);
            return router != nullptr && router->isOpen() ? router->dialog() : nullptr;
        };
        return {[at] { QTest::mouseClick(at, Qt::LeftButton, {}, QPoint(6, 6)); },
                [dialog, &session] {
                    QColorDialog* open = dialog();
                    ASSERT_NE(open, nullptr);
                    workEveryDialogControl(session, *open);
                },
                [dialog] {
                    // As the close button of its title bar does.
                    if (QColorDialog* open = dialog()) {
                        open->close();
                    }
                },
                [] {}};
    }
    auto* button = qobject_cast<QAbstractButton*>(&control);
    return {[at] { QTest::mousePress(at, Qt::LeftButton, {}, at->rect().center()); }, [] {},
            [at, button, releaseSomewhere] {
                if (at && at->isVisible()) {
                    QTest::mouseRelease(button, Qt::LeftButton, {}, button->rect().center());
                } else {
                    releaseSomewhere();
                }
            },
            [] {}};
}

// Where a click puts the caret into a text field.
QWidget& surfaceOf(QWidget& field) {
    auto* scrolled = qobject_cast<QAbstractScrollArea*>(&field);
    return scrolled != nullptr ? *scrolled->viewport() : field;
}

bool addsAnEntry(const QWidget& field) {
    return qobject_cast<const app::AddField*>(field.parentWidget()) != nullptr;
}

// The user goes on from the field typed in to the panel's next one, with a
// click on it or with Tab until the focus gets there; null when the panel
// has no text field after it.
QWidget* goOnToNextField(QWidget& panel, QWidget& field, bool byTab) {
    const std::vector<QWidget*> controls = controlsOf(panel);
    const auto at = std::ranges::find(controls, &field);
    const auto next =
        std::find_if(at == controls.end() ? at : at + 1, controls.end(), [](QWidget* control) {
            return EditingHold::isTextField(control) && !addsAnEntry(*control);
        });
    if (next == controls.end()) {
        return nullptr;
    }
    if (!byTab) {
        QTest::mouseClick(&surfaceOf(**next), Qt::LeftButton, {}, QPoint(4, 4));
        return *next;
    }
    for (std::size_t step = 0; step < controls.size(); ++step) {
        QWidget* focus = QApplication::focusWidget();
        if (focus == nullptr || !panel.isAncestorOf(focus)) {
            return nullptr;
        }
        QTest::keyClick(focus, Qt::Key_Tab);
        if (QApplication::focusWidget() == *next) {
            return *next;
        }
    }
    return nullptr;
}

QWidget* firstTextField(QWidget& panel) {
    for (QWidget* control : controlsOf(panel)) {
        if (EditingHold::isTextField(control)) {
            return control;
        }
    }
    return nullptr;
}

// Letters the field takes: a field for numbers takes digits.
QString lettersFor(const QWidget& field) {
    const auto* line = qobject_cast<const QLineEdit*>(&field);
    return line != nullptr && line->validator() != nullptr ? QStringLiteral("42")
                                                           : QStringLiteral("BC");
}

// Controls that show another part of the window and store nothing.
bool onlyShows(const QWidget& control) {
    return control.objectName() == QLatin1String("elementBack");
}

enum class Choice { none, slide, target, language, look };

const char* choiceName(Choice choice) {
    switch (choice) {
        case Choice::none:
            return "ended in place";
        case Choice::slide:
            return "ended by choosing a slide";
        case Choice::target:
            return "ended by choosing a target";
        case Choice::language:
            return "ended by choosing a language";
        case Choice::look:
            return "ended by choosing a look";
    }
    return "";
}

// The user chooses where to be with a click on the window's own controls.
void choose(Session& session, Choice choice) {
    switch (choice) {
        case Choice::none:
            return;
        case Choice::slide: {
            app::SlideListView& list = *session.list;
            const QRect row = list.visualRect(list.rows().indexOf(EditorDesign::deviceTop));
            ASSERT_TRUE(row.isValid());
            QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, row.center());
            return;
        }
        case Choice::target:
            for (QToolButton* button : session.toolbar->findChildren<QToolButton*>()) {
                if (button->property("targetID").toString().toStdString() == ipad) {
                    // A click on a button that is off chooses nothing.
                    ASSERT_TRUE(button->isEnabled()) << "the iPad button cannot be pressed";
                    QTest::mouseClick(button, Qt::LeftButton);
                    return;
                }
            }
            ADD_FAILURE() << "no iPad button";
            return;
        case Choice::language:
            // The language menu's entry, as its row's click triggers it.
            for (QAction* row : session.toolbar->languageMenu()->menu()->actions()) {
                if (row->data().toString() == QLatin1String("de-DE")) {
                    row->trigger();
                    return;
                }
            }
            ADD_FAILURE() << "no German row";
            return;
        case Choice::look:
            // As the look picker and the looks view choose.
            app::LookChoices::chooseLook(*session.model, QString::fromLatin1(EditorDesign::look));
            return;
    }
}

class FollowEveryControl : public ::testing::Test {
protected:
    FollowEveryControl() { app::Anim::setInstant(true); }
    ~FollowEveryControl() override { app::Anim::setInstant(false); }

    static std::vector<PanelSpec> panels() {
        std::vector<PanelSpec> specs{{"Slide tab", EditorDesign::hero, std::nullopt},
                                     {"Art tab", EditorDesign::creative, std::nullopt}};
        for (const char* element : {"headline", "subhead", "device", "note", "photo", "phone",
                                    "star", "box", "curve", "list", "score"}) {
            specs.push_back({std::string("element ") + element, EditorDesign::hero, element});
        }
        specs.push_back({"Project tab", EditorDesign::hero, std::nullopt, true});
        return specs;
    }

    // The choice the user makes in the rotation's turn: a creative's canvas
    // is its own target, so while one is shown the device picker is off and
    // the user picks a language instead.
    Choice offered(const PanelSpec& panel, Choice choice) const {
        return choice == Choice::target && design.creative(panel.board) ? Choice::language : choice;
    }

    // Runs one control's edit as the agent works on another slide.
    void run(const PanelSpec& panel, std::size_t index, const std::string& name, Choice choice) {
        Session session(design);
        session.show(panel);
        const std::vector<QWidget*> controls = controlsOf(session.inspector->panel());
        ASSERT_LT(index, controls.size());
        QWidget& control = *controls[index];
        ASSERT_EQ(describe(control), name);
        const Driver driver = driverFor(session, control);
        const Where start = session.where();
        const Project before = session.stored();
        const std::optional<std::string> element = session.model->selectedElement();

        driver.begin();
        EXPECT_TRUE(session.model->isUserEditing()) << "beginning the edit holds nothing";
        session.agentWorksOn(EditorDesign::textOnly);
        const Slide agents = *session.model->project().board(EditorDesign::textOnly);
        session.settle();
        driver.goOn();
        session.settle();
        EXPECT_EQ(session.where(), start) << "followed while the edit was open";

        // A typed field's edit goes on in the next field of the same panel,
        // reached by a click or by Tab, as one edit: the window stays, and
        // the letters typed there are stored beside the first field's.
        if (choice == Choice::none && EditingHold::isTextField(&control) && !addsAnEntry(control)) {
            const bool byTab = index % 2 == 1;
            SCOPED_TRACE(byTab ? "went on to the next field with Tab"
                               : "went on to the next field with a click");
            const Project typed = session.stored();
            const QPointer<QWidget> next =
                goOnToNextField(session.inspector->panel(), control, byTab);
            if (next) {
                // A follow would come on the loop's next turn.
                session.runtime.advance(0);
                session.settle();
                EXPECT_EQ(session.where(), start) << "followed as the focus went on";
                EXPECT_TRUE(session.model->isUserEditing());
                if (next && next->hasFocus()) {
                    QTest::keyClicks(next, lettersFor(*next));
                } else {
                    ADD_FAILURE() << "the next field is gone or has lost the focus";
                }
                session.runtime.advance(0);
                session.settle();
                EXPECT_EQ(session.where(), start) << "followed while the next field was typed in";
                EXPECT_FALSE(session.stored() == typed) << "the next field's letters were lost";
                EXPECT_FALSE(session.stored() == before) << "the first field's letters were lost";
            }
        }

        if (choice != Choice::none) {
            driver.leave();
            choose(session, choice);
            session.settle();
        }
        driver.end();
        session.settle();
        const Where ended = session.where();
        const bool navigated =
            ended != start || session.model->selectedElement() != element || onlyShows(control);

        // The edit is the user's on the board it began on; the agent's
        // slide holds the agent's words and nothing of the user's.
        const Project& now = session.model->project();
        EXPECT_EQ(now.board(EditorDesign::textOnly)->eyebrow, agents.eyebrow);
        if (!panel.project) {
            Project untouched = before;
            untouched.modifyBoard(EditorDesign::textOnly, [&](Slide& slide) { slide = agents; });
            for (const Slide& slide : untouched.slides) {
                if (slide.id != panel.board && choice != Choice::look) {
                    EXPECT_TRUE(*now.board(slide.id) == slide) << slide.id << " took the edit";
                }
            }
            if (!navigated && choice == Choice::none && session.stored() == untouched) {
                storedNothing.push_back(panel.name + ": " + name);
            }
        } else if (!navigated && choice == Choice::none && session.stored() == before) {
            storedNothing.push_back(panel.name + ": " + name);
        }

        const QWidget* panelBefore = &session.inspector->panel();
        const bool focusInPanel = session.window.focusWidget() != nullptr &&
                                  panelBefore->isAncestorOf(session.window.focusWidget());
        session.runtime.advance(0);
        session.settle();
        if (choice == Choice::none && ended == start) {
            EXPECT_EQ(session.model->selection(), EditorDesign::textOnly)
                << "no follow once the edit ended";
            if (focusInPanel && &session.inspector->panel() != panelBefore) {
                EXPECT_EQ(session.window.focusWidget(), session.board)
                    << "the focus went to "
                    << (session.window.focusWidget() != nullptr
                            ? describe(*session.window.focusWidget())
                            : std::string("nothing"));
            }
        } else {
            EXPECT_EQ(session.where(), ended) << "the user's choice lost to the agent";
        }
        EXPECT_FALSE(session.model->isUserEditing());
        EXPECT_EQ(session.model->heldFollow(), std::nullopt);
    }

    const Project design = everyKind();
    // The controls whose edit, as driven here, stored no change.
    std::vector<std::string> storedNothing;
};

// Every control of every inspector panel, and the dialogs and pop-ups they
// open, found by walking the panels: its edit begins (typing, a press, a
// dialog or a list opened), the agent changes another slide and starts a
// call on it, and the edit goes on and ends. The window stays until the
// edit ends, the edit lands where it began, and then the window follows;
// ended by the user's own choice of a slide, target, language or look, the
// choice stays.
TEST_F(FollowEveryControl, FollowingWaitsForEachControlsEditAndNeverOverridesTheUsersChoice) {
    const std::vector<Choice> choices = {Choice::slide, Choice::target, Choice::language,
                                         Choice::look};
    std::size_t walked = 0;
    for (const PanelSpec& panel : panels()) {
        std::vector<std::string> names;
        {
            Session session(design);
            session.show(panel);
            for (QWidget* control : controlsOf(session.inspector->panel())) {
                names.push_back(describe(*control));
            }
        }
        EXPECT_FALSE(names.empty()) << panel.name;
        std::string found;
        for (const std::string& name : names) {
            found += "\n  " + name;
        }
        std::printf("%s:%s\n", panel.name.c_str(), found.c_str());
        for (std::size_t index = 0; index < names.size(); ++index) {
            for (const Choice choice :
                 {Choice::none, offered(panel, choices[walked % choices.size()])}) {
                SCOPED_TRACE(panel.name + ", " + names[index] + ", " + choiceName(choice));
                run(panel, index, names[index], choice);
                if (HasFatalFailure()) {
                    return;
                }
            }
            ++walked;
        }
    }
    std::string unchanged;
    for (const std::string& name : storedNothing) {
        unchanged += "\n  " + name;
    }
    std::printf("Walked %zu controls; stored no change as driven:%s\n", walked, unchanged.c_str());
}

// A field the user put the caret in holds from that click, also while the
// caret is moved, the text selected or copied, each key starting the wait
// afresh, until a spell with no key ends it. One key that changes the text
// holds it until the focus leaves, however long the user pauses.
TEST_F(FollowEveryControl, AFieldHoldsFromItsCaretUntilTypedInAndThenUntilLeft) {
    const double patience = EditingHold::caretPatience;
    struct Keys {
        const char* name;
        std::function<void(Session&, QWidget&)> press;
        bool holdsWithoutKeys;
    };
    const std::vector<Keys> keys = {
        {"the caret put in", [](Session&, QWidget&) {}, false},
        {"the caret moved, the text selected and copied a moment later",
         [patience](Session& session, QWidget& field) {
             session.runtime.advance(patience * 0.6);
             QTest::keyClick(&field, Qt::Key_End);
             QTest::keyClick(&field, Qt::Key_Left);
             QTest::keyClick(&field, Qt::Key_Home, Qt::ShiftModifier);
             QTest::keyClick(&field, Qt::Key_C, Qt::ControlModifier);
             QTest::keyClick(&field, Qt::Key_A, Qt::ControlModifier);
         },
         false},
        {"a letter typed",
         [](Session&, QWidget& field) { QTest::keyClicks(&field, QStringLiteral("x")); }, true},
        {"a letter erased",
         [](Session&, QWidget& field) { QTest::keyClick(&field, Qt::Key_Backspace); }, true},
    };
    const std::vector<PanelSpec> fields = {
        {"the headline's text", EditorDesign::hero, std::string("headline")},
        {"the app name", EditorDesign::hero, std::nullopt, true},
    };
    for (const PanelSpec& panel : fields) {
        for (const Keys& key : keys) {
            SCOPED_TRACE(panel.name + ", " + key.name);
            Session session(design);
            session.show(panel);
            QWidget* field = firstTextField(session.inspector->panel());
            ASSERT_NE(field, nullptr);
            QTest::mouseClick(&surfaceOf(*field), Qt::LeftButton, {}, QPoint(4, 4));
            ASSERT_TRUE(field->hasFocus());
            key.press(session, *field);
            session.agentWorksOn(EditorDesign::textOnly);
            session.runtime.advance(patience * 0.6);
            session.settle();
            EXPECT_TRUE(session.model->isUserEditing()) << "the last key's wait ended early";
            EXPECT_EQ(session.model->selection(), EditorDesign::hero);
            session.runtime.advance(patience * 0.6);
            session.settle();
            EXPECT_EQ(session.model->isUserEditing(), key.holdsWithoutKeys);
            EXPECT_EQ(session.model->selection(),
                      key.holdsWithoutKeys ? EditorDesign::hero : EditorDesign::textOnly);
        }
    }
}

// The user clicks into a field, or reaches it with Tab, and types a moment
// later; meanwhile the agent starts a call on another slide. The window
// waits for the letters, which land in the field, until the user leaves
// it; a field left before any key lets the window follow at once. Every
// text field of every panel is walked.
TEST_F(FollowEveryControl, AFieldClickedOrTabbedIntoHoldsUntilItsFirstKey) {
    enum class Reach {
        click,
        tab,
        // The click reaches the window while it is not active, as the first
        // click does without a window manager: the window is activated only
        // after the click, the field's focus then coming for that reason.
        clickIntoInactiveWindow,
    };
    struct Way {
        const char* name;
        Reach reach;
        // The user types, or clicks on the board without typing.
        bool types;
    };
    const Way ways[] = {
        {"clicked into, typed in", Reach::click, true},
        {"reached with Tab, typed in", Reach::tab, true},
        {"clicked into, left untyped", Reach::click, false},
        {"clicked into while the window was not active, typed in", Reach::clickIntoInactiveWindow,
         true},
    };
    // The control before the field that Tab leaves from, as the user
    // reaches it: one the focus goes to by Tab.
    const auto before = [](QWidget& field) -> QWidget* {
        for (QWidget* at = field.previousInFocusChain(); at != &field;
             at = at->previousInFocusChain()) {
            if (at->isVisible() && at->isEnabled() && (at->focusPolicy() & Qt::TabFocus) &&
                at->focusProxy() == nullptr) {
                return at;
            }
        }
        return nullptr;
    };
    const auto shown = [](const QWidget& field) {
        if (const auto* line = qobject_cast<const QLineEdit*>(&field)) {
            return line->text();
        }
        if (const auto* text = qobject_cast<const QTextEdit*>(&field)) {
            return text->toPlainText();
        }
        return qobject_cast<const QPlainTextEdit*>(&field)->toPlainText();
    };
    std::size_t walked = 0;
    std::set<std::string> kinds;
    for (const PanelSpec& panel : panels()) {
        std::vector<std::string> names;
        {
            Session session(design);
            session.show(panel);
            for (QWidget* control : controlsOf(session.inspector->panel())) {
                const bool field = EditingHold::isTextField(control);
                names.push_back(field ? describe(*control) : "");
                if (field) {
                    kinds.insert(control->metaObject()->className());
                }
            }
        }
        for (std::size_t index = 0; index < names.size(); ++index) {
            if (names[index].empty()) {
                continue;
            }
            ++walked;
            for (const Way& way : ways) {
                SCOPED_TRACE(panel.name + ", " + names[index] + ", " + way.name);
                Session session(design);
                session.show(panel);
                const std::vector<QWidget*> controls = controlsOf(session.inspector->panel());
                ASSERT_LT(index, controls.size());
                ASSERT_EQ(describe(*controls[index]), names[index]);
                QPointer<QWidget> field(controls[index]);
                switch (way.reach) {
                    case Reach::click:
                        QTest::mouseClick(&surfaceOf(*field), Qt::LeftButton, {}, QPoint(4, 4));
                        break;
                    case Reach::tab: {
                        QWidget* from = before(*field);
                        ASSERT_NE(from, nullptr);
                        from->setFocus(Qt::OtherFocusReason);
                        QTest::keyClick(from, Qt::Key_Tab);
                        break;
                    }
                    case Reach::clickIntoInactiveWindow: {
                        // Another window is active, holding no focus widget.
                        QWidget front;
                        front.show();
                        front.activateWindow();
                        ASSERT_TRUE(QTest::qWaitForWindowActive(&front));
                        ASSERT_FALSE(session.window.isActiveWindow());
                        ASSERT_EQ(QApplication::focusWidget(), nullptr);
                        QTest::mouseClick(&surfaceOf(*field), Qt::LeftButton, {}, QPoint(4, 4));
                        ASSERT_EQ(QApplication::focusWidget(), nullptr);
                        session.window.activateWindow();
                        ASSERT_TRUE(QTest::qWaitForWindowActive(&session.window));
                        break;
                    }
                }
                ASSERT_TRUE(field->hasFocus());
                const Where start = session.where();
                const Project untyped = session.stored();

                session.runtime.advance(0.3);
                session.agentWorksOn(EditorDesign::textOnly);
                session.settle();
                session.runtime.advance(0.3);
                session.settle();
                EXPECT_EQ(session.where(), start) << "followed before the first key";
                if (!field || !field->hasFocus()) {
                    ADD_FAILURE() << "the field lost the focus";
                    continue;
                }

                if (way.types) {
                    const QString letters = lettersFor(*field);
                    QTest::keyClicks(field, letters);
                    session.runtime.advance(0);
                    session.settle();
                    EXPECT_EQ(session.where(), start) << "followed as the letters came";
                    ASSERT_TRUE(field && field->hasFocus());
                    EXPECT_TRUE(shown(*field).contains(letters)) << "the letters were lost";
                    if (!addsAnEntry(*field)) {
                        EXPECT_FALSE(session.stored() == untyped) << "the letters were not stored";
                    }
                }
                QTest::mouseClick(session.board, Qt::LeftButton, {}, QPoint(10, 10));
                session.runtime.advance(0);
                session.settle();
                EXPECT_EQ(session.model->selection(), EditorDesign::textOnly)
                    << "no follow once the field was left";
                EXPECT_FALSE(session.model->isUserEditing());
            }
        }
    }
    // Each kind of field the panels are made of was walked.
    EXPECT_EQ(kinds,
              (std::set<std::string>{"QLineEdit", "kelto::app::FormLineEdit",
                                     "kelto::app::FormTextEdit", "kelto::app::MarkupTextEdit"}));
    std::printf("Walked %zu text fields\n", walked);
}

// When following the agent replaces the panel that has the focus, the focus
// goes to the board, where the next keys do nothing the user did not aim
// at (Qt would hand it to the next control: the slide list, or a button
// that Space presses); a panel that stays keeps it.
TEST_F(FollowEveryControl, AFollowThatReplacesThePanelLeavesTheFocusOnTheBoard) {
    struct Row {
        PanelSpec panel;
        bool replaced;
    };
    const std::vector<Row> rows = {
        {{"the caret in the headline's field", EditorDesign::hero, std::string("headline")}, true},
        {{"the caret in the checklist's first item", EditorDesign::hero, std::string("list")},
         true},
        {{"the caret in the app name", EditorDesign::hero, std::nullopt, true}, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.panel.name);
        Session session(design);
        session.show(row.panel);
        QWidget* field = firstTextField(session.inspector->panel());
        ASSERT_NE(field, nullptr);
        QTest::mouseClick(&surfaceOf(*field), Qt::LeftButton, {}, QPoint(4, 4));
        ASSERT_TRUE(field->hasFocus());
        const QPointer<QWidget> panel(&session.inspector->panel());
        session.agentWorksOn(EditorDesign::textOnly);
        session.settle();
        // The caret alone holds the follow only for so long.
        session.runtime.advance(EditingHold::caretPatience);
        session.settle();
        EXPECT_EQ(session.model->selection(), EditorDesign::textOnly);
        EXPECT_EQ(panel.isNull(), row.replaced);
        if (row.replaced) {
            EXPECT_EQ(session.window.focusWidget(), session.board);
        } else {
            EXPECT_TRUE(field->hasFocus());
        }
    }
}

// A drag-and-drop's own loop takes the mouse release, so no widget hears
// it: the press that began a drag ends with its drop, or with the pointer
// moving with no button down once it dropped elsewhere. A drag from another
// program holds while it is over the window, so that the picture lands
// where the user aimed. Offscreen, QDrag::exec gives up at once; the drag's
// events then come as its loop delivers them, with no release.
TEST_F(FollowEveryControl, ADragAndDropHoldsUntilItDrops) {
    const auto send = [](QObject& target, QEvent::Type type, QPoint at, const QMimeData& data) {
        const Qt::DropActions actions = Qt::CopyAction | Qt::MoveAction;
        if (type == QEvent::DragEnter) {
            QDragEnterEvent event(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&target, &event);
        } else if (type == QEvent::DragMove) {
            QDragMoveEvent event(at, actions, &data, Qt::LeftButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&target, &event);
        } else if (type == QEvent::DragLeave) {
            QDragLeaveEvent event;
            QCoreApplication::sendEvent(&target, &event);
        } else {
            QDropEvent event(at, actions, &data, Qt::NoButton, Qt::NoModifier);
            QCoreApplication::sendEvent(&target, &event);
        }
    };
    // Presses on the point and moves past the drag distance, the button held.
    const auto startDrag = [](QWidget& source, QPoint at) {
        sendMouse(source, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
        const QPoint away(0, 3 * QApplication::startDragDistance());
        sendMouse(source, QEvent::MouseMove, at + away / 3, Qt::NoButton, Qt::LeftButton);
        sendMouse(source, QEvent::MouseMove, at + away, Qt::NoButton, Qt::LeftButton);
        EXPECT_FALSE(source.parentWidget()->findChildren<QDrag*>().isEmpty()) << "no drag began";
    };
    struct Row {
        std::string name;
        PanelSpec panel;
        // Until the agent has worked; then the drag goes on and drops.
        std::function<void(Session&)> begin;
        std::function<void(Session&)> end;
        // The click that began it put the caret into a field, which holds
        // on after the drop until its wait for a key is over.
        bool caretStays = false;
    };
    const auto listRow = [](Session& session, const char* slide) {
        app::SlideListView& list = *session.list;
        return list.visualRect(list.rows().indexOf(slide)).center();
    };
    const auto listData = [](Session& session) {
        app::SlideListView& list = *session.list;
        return std::unique_ptr<QMimeData>(
            list.model()->mimeData({list.rows().indexOf(EditorDesign::hero)}));
    };
    const PanelSpec headline{"", EditorDesign::hero, std::string("headline")};
    const auto headlineField = [](Session& session) -> QTextEdit& {
        for (QWidget* control : controlsOf(session.inspector->panel())) {
            if (auto* field = qobject_cast<QTextEdit*>(control)) {
                return *field;
            }
        }
        throw std::logic_error("the headline's panel has no text editor");
    };
    const std::vector<Row> rows = {
        {"a slide dragged to another place in the list",
         {"", EditorDesign::hero, std::nullopt},
         [&](Session& session) {
             startDrag(*session.list->viewport(), listRow(session, EditorDesign::hero));
         },
         [&](Session& session) {
             // As the system delivers a drag: to the window, which hands it
             // to the widget under it. The list takes a move only from its
             // own drag, which offscreen has already given up: the window
             // alone sees the drop.
             QWidget& viewport = *session.list->viewport();
             QWindow& window = *viewport.window()->windowHandle();
             const QPoint to =
                 viewport.mapTo(viewport.window(), listRow(session, EditorDesign::textOnly));
             const std::unique_ptr<QMimeData> data = listData(session);
             send(window, QEvent::DragEnter, to, *data);
             send(window, QEvent::DragMove, to, *data);
             send(window, QEvent::Drop, to, *data);
         }},
        {"a slide dragged out of the window and dropped in another program",
         {"", EditorDesign::hero, std::nullopt},
         [&](Session& session) {
             startDrag(*session.list->viewport(), listRow(session, EditorDesign::hero));
         },
         [&](Session& session) {
             QWidget& viewport = *session.list->viewport();
             QWindow& window = *viewport.window()->windowHandle();
             const QPoint at = listRow(session, EditorDesign::hero);
             const std::unique_ptr<QMimeData> data = listData(session);
             send(window, QEvent::DragEnter, viewport.mapTo(viewport.window(), at), *data);
             send(window, QEvent::DragLeave, at, *data);
             // Back over the window once the other program took the drop.
             sendMouse(viewport, QEvent::MouseMove, at, Qt::NoButton, Qt::NoButton);
         }},
        {"selected text dragged within the headline's field", headline,
         [&](Session& session) {
             QTextEdit& field = headlineField(session);
             QTest::mouseClick(field.viewport(), Qt::LeftButton, {}, QPoint(4, 4));
             field.selectAll();
             QTextCursor second(field.document());
             second.setPosition(1);
             startDrag(*field.viewport(), field.cursorRect(second).center());
         },
         [&](Session& session) {
             QTextEdit& field = headlineField(session);
             QTextCursor end(field.document());
             end.movePosition(QTextCursor::End);
             const QPoint to = field.cursorRect(end).center();
             QMimeData data;
             data.setText(field.textCursor().selectedText());
             send(*field.viewport(), QEvent::DragEnter, to, data);
             send(*field.viewport(), QEvent::DragMove, to, data);
             send(*field.viewport(), QEvent::Drop, to, data);
         },
         true},
        {"a picture from another program dropped on the board",
         {"", EditorDesign::hero, std::nullopt},
         [&](Session& session) {
             QMimeData data;
             data.setUrls(
                 {QUrl::fromLocalFile(QString::fromStdString(session.ui.picture->string()))});
             send(*session.board, QEvent::DragEnter, QPoint(20, 20), data);
         },
         [&](Session& session) {
             QMimeData data;
             data.setUrls(
                 {QUrl::fromLocalFile(QString::fromStdString(session.ui.picture->string()))});
             send(*session.board, QEvent::DragMove, QPoint(30, 30), data);
             send(*session.board, QEvent::Drop, QPoint(30, 30), data);
             EXPECT_EQ(session.board->drops, 1);
         }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Session session(design);
        session.show(row.panel);
        const Where start = session.where();
        row.begin(session);
        if (HasFatalFailure()) {
            return;
        }
        session.settle();
        session.agentWorksOn(EditorDesign::textOnly);
        session.settle();
        EXPECT_TRUE(session.model->isUserEditing()) << "nothing held during the drag";
        EXPECT_EQ(session.where(), start) << "followed during the drag";

        row.end(session);
        session.settle();
        if (row.caretStays) {
            session.runtime.advance(0);
            session.settle();
            EXPECT_EQ(session.where(), start) << "the caret in the field did not hold";
            session.runtime.advance(EditingHold::caretPatience);
            session.settle();
        }
        EXPECT_FALSE(session.model->isUserEditing()) << "the drag's end left the hold on";
        session.runtime.advance(0);
        session.settle();
        EXPECT_EQ(session.model->selection(), EditorDesign::textOnly) << "no follow after the drag";
    }
}

// Undo in a field being typed in takes back its typing before the agent's
// change that came meanwhile; undoing that change, on a board the window
// does not show, says what it undid. The follow waits throughout, the
// field keeps the focus, and redo puts both back in turn.
TEST_F(FollowEveryControl, UndoInATypedFieldTakesBackItsTypingFirst) {
    Session session(design);
    session.show({"the headline's text", EditorDesign::hero, std::string("headline")});
    QWidget* field = firstTextField(session.inspector->panel());
    ASSERT_NE(field, nullptr);
    const Slide untyped = *session.model->project().board(EditorDesign::hero);
    const Slide agentsBefore = *session.model->project().board(EditorDesign::textOnly);
    QTest::mouseClick(&surfaceOf(*field), Qt::LeftButton, {}, QPoint(4, 4));
    QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
    QTest::keyClicks(field, QStringLiteral("mn"));
    const Slide typed = *session.model->project().board(EditorDesign::hero);
    ASSERT_FALSE(typed == untyped);
    const Where start = session.where();
    session.agentWorksOn(EditorDesign::textOnly);
    session.settle();
    const Slide agents = *session.model->project().board(EditorDesign::textOnly);
    const std::string agentsStep = session.model->agentName() + "'s Edit";

    struct Step {
        const char* name;
        Qt::KeyboardModifiers modifiers;
        Qt::Key key;
        bool typedShown;
        bool agentsShown;
        std::optional<std::string> toast;
    };
    const std::vector<Step> steps = {
        {"Ctrl+Z takes the typing back", Qt::ControlModifier, Qt::Key_Z, false, true, std::nullopt},
        {"Ctrl+Z again takes the agent's change back", Qt::ControlModifier, Qt::Key_Z, false, false,
         "Undid " + agentsStep + " on " + EditorDesign::textOnly},
        {"Ctrl+Shift+Z puts the agent's change back", Qt::ControlModifier | Qt::ShiftModifier,
         Qt::Key_Z, false, true, "Redid " + agentsStep + " on " + EditorDesign::textOnly},
        {"Ctrl+Y puts the typing back", Qt::ControlModifier, Qt::Key_Y, true, true, std::nullopt},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const std::optional<ProjectModel::Toast> toastBefore = session.model->toast();
        QTest::keyClick(field, step.key, step.modifiers);
        session.settle();
        const Project& now = session.model->project();
        EXPECT_TRUE(*now.board(EditorDesign::hero) == (step.typedShown ? typed : untyped))
            << "the field's typing " << (step.typedShown ? "is not back" : "stayed");
        EXPECT_TRUE(*now.board(EditorDesign::textOnly) ==
                    (step.agentsShown ? agents : agentsBefore))
            << "the agent's change " << (step.agentsShown ? "is not back" : "stayed");
        if (step.toast) {
            ASSERT_TRUE(session.model->toast().has_value());
            EXPECT_EQ(session.model->toast()->text, *step.toast);
        } else {
            EXPECT_TRUE(session.model->toast() == toastBefore)
                << "a toast for what the window shows";
        }
        EXPECT_EQ(session.where(), start);
        EXPECT_TRUE(field->hasFocus());
        EXPECT_TRUE(session.model->isUserEditing());
    }
    QTest::mouseClick(session.board, Qt::LeftButton, {}, QPoint(10, 10));
    session.runtime.advance(0);
    session.settle();
    EXPECT_EQ(session.model->selection(), EditorDesign::textOnly);
}

// A menu of the menu bar closed with Escape gives the focus back to the
// field typed in, or only clicked into, rather than leaving it on the bar,
// where the next letters would open menus: the hold goes on and the next
// keys type.
TEST_F(FollowEveryControl, AMenuClosedWithEscapeGivesTheFocusBackToTheTypedField) {
    struct Opening {
        const char* name;
        std::function<void(Session&, QWidget& field, QMenu& menu)> open;
    };
    const std::vector<Opening> openings = {
        {"opened with a click on its title",
         [](Session& session, QWidget&, QMenu& menu) {
             const QRect title = session.menuBar->actionGeometry(menu.menuAction());
             QTest::mouseClick(session.menuBar, Qt::LeftButton, {}, title.center());
         }},
        {"opened with Alt and its letter",
         [](Session&, QWidget& field, QMenu&) {
             QTest::keyClick(&field, Qt::Key_S, Qt::AltModifier);
         }},
    };
    for (const Opening& opening : openings) {
        for (const bool typedFirst : {true, false}) {
            SCOPED_TRACE(std::string(opening.name) +
                         (typedFirst ? ", the field typed in" : ", the field only clicked into"));
            Session session(design);
            session.show({"the headline's text", EditorDesign::hero, std::string("headline")});
            QWidget* field = firstTextField(session.inspector->panel());
            ASSERT_NE(field, nullptr);
            QMenu* slideMenu = nullptr;
            for (QAction* title : session.menuBar->actions()) {
                if (title->text().remove(QLatin1Char('&')) == QLatin1String("Slide")) {
                    slideMenu = title->menu();
                }
            }
            ASSERT_NE(slideMenu, nullptr);
            QTest::mouseClick(&surfaceOf(*field), Qt::LeftButton, {}, QPoint(4, 4));
            if (typedFirst) {
                QTest::keyClick(field, Qt::Key_End, Qt::ControlModifier);
                QTest::keyClicks(field, QStringLiteral("mn"));
            }
            const Where start = session.where();
            session.agentWorksOn(EditorDesign::textOnly);
            session.settle();

            opening.open(session, *field, *slideMenu);
            ASSERT_TRUE(slideMenu->isVisible()) << "the Slide menu did not open";
            QTest::keyClick(slideMenu, Qt::Key_Escape);
            session.settle();
            EXPECT_FALSE(slideMenu->isVisible());
            EXPECT_EQ(QApplication::focusWidget(), field);
            session.runtime.advance(0);
            session.settle();
            EXPECT_EQ(session.where(), start) << "followed as the menu closed";
            EXPECT_TRUE(session.model->isUserEditing());

            const Slide beforeKey = *session.model->project().board(EditorDesign::hero);
            QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("o"));
            EXPECT_FALSE(*session.model->project().board(EditorDesign::hero) == beforeKey)
                << "the next key did not type";
            QTest::mouseClick(session.board, Qt::LeftButton, {}, QPoint(10, 10));
            session.runtime.advance(0);
            session.settle();
            EXPECT_EQ(session.model->selection(), EditorDesign::textOnly);
        }
    }
}

}  // namespace
}  // namespace kelto::testing
