/*
 * Checks editing on the canvas: dragging, resizing, turning, nudging, text editing, dropped files,
 * scripted drags and the chrome around a selection. A test sends Qt events to a canvas, reads the
 * running gesture from interaction(), and counts the undo steps, since a finished gesture is
 * stored as a single step. Layout frames are in board pixels, while scene positions are in points,
 * mostly half of that, and viewportPoint turns those into widget positions. After a release the
 * element is held in its new place by pending() until the next layout is in. The last tests
 * compare grabbed pictures with stored ones.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QDragEnterEvent>
#include <QImage>
#include <QKeyEvent>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>
#include <vector>

#include "KeltoApp/Canvas/DropScreenshotHint.hpp"
#include "KeltoApp/Canvas/EditLayers.hpp"
#include "KeltoApp/Canvas/GestureMath.hpp"
#include "KeltoApp/Canvas/GuidesItem.hpp"
#include "KeltoApp/Canvas/HitItem.hpp"
#include "KeltoApp/Canvas/SelectionItem.hpp"
#include "KeltoApp/Canvas/Snapping.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"
#include "KeltoApp/Support/PointerInput.hpp"
#include "StageFixture.hpp"

namespace kelto::testing {
namespace {

using app::CanvasInteraction;
using app::EditorCanvas;

// The headline's frame (200, 400, 100, 50) pixels at half size.
const QPointF headlineCentre(125, 212.5);

// The stage's design with a device on the hero slide, still without a
// screenshot.
Project heroWithDevice() {
    Project project = stageProject();
    project.modifyBoard(EditorDesign::hero, [](Slide& slide) { slide.device = DeviceSlot{}; });
    return project;
}

// The hero's headline and its device, laid out where the tests click.
class CanvasEditingTest : public StageFixture {
protected:
    // The device covers 350 to 600 points across and 700 to 1200 down, far from the headline at
    // 100 to 150 and 200 to 225, so a click meets one of them only. A test that changes these
    // values with a canvas already open calls touch() to have the board laid out again.
    CanvasEditingTest() : StageFixture(heroWithDevice()) {
        model->setSelection(EditorDesign::hero);
        extras = {"badge", "device"};
        frames = {{"device", Rect{700, 1400, 500, 1000}}};
        labels = {{"headline", "Headline"}, {"device", "Phone"}};
        devices = {"device"};
    }

    std::string headline() const { return uid(EditorDesign::hero, "headline"); }
    // The last command in the stack is the newest one as long as nothing has been undone, which
    // holds in these tests.
    std::string lastUndo() { return undo.stack().text(undo.stack().count() - 1).toStdString(); }
    // Asks the model with the layout now on the board, so an edit shows here as soon as it is
    // stored, before a new layout arrives. The board must be loaded and contain the element, as
    // neither is checked.
    Placement placement(EditorCanvas& canvas, const std::string& element) {
        return model->currentPlacement(*canvas.loader().composed()->element(element));
    }
    // The first laid-out element of a kind on the canvas's board.
    static std::optional<ElementLayout> firstOfKind(const EditorCanvas& canvas,
                                                    ElementLayout::Kind kind) {
        for (const ElementLayout& element : canvas.loader().composed()->elements) {
            if (element.kind == kind) {
                return element;
            }
        }
        return std::nullopt;
    }
    // From board pixels to scene points, by the canvas's own factor, so it holds at any board
    // size.
    static QPointF centreOf(const EditorCanvas& canvas, const ElementLayout& element) {
        const double k = canvas.displayFactor();
        return {element.frame.midX() * k, element.frame.midY() * k};
    }
    // Returns whether the canvas took the key. Qt creates events as accepted, so the flag is
    // cleared first; otherwise a key that nobody handled would count as taken.
    static bool pressKey(QWidget& widget, int key, Qt::KeyboardModifiers modifiers = {},
                         bool repeat = false) {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), repeat);
        event.setAccepted(false);
        QApplication::sendEvent(&widget, &event);
        return event.isAccepted();
    }
    // Requires a running move: value() throws when there is no gesture and std::get when it is of
    // another kind, so a wrong state ends the test instead of giving a zero offset.
    static app::CanvasInteraction::Move move(const EditorCanvas& canvas) {
        return std::get<CanvasInteraction::Move>(canvas.interaction().value().gesture);
    }
};

TEST_F(CanvasEditingTest, ADragMovesWithGuidesAndCommitsOneMove) {
    auto canvas = makeCanvas(EditorDesign::hero);
    const Placement before = placement(*canvas, headline());
    const int steps = undo.stack().count();
    pressAt(*canvas, headlineCentre);
    // Near the slide's centre line (330 points): the guide shows.
    moveTo(*canvas, headlineCentre + QPointF(100, 0));
    // The pointer stops one point short of the centre line, and the snap covers the rest: the
    // offset is 330 − 125 = 205 points, not the 204 the pointer went.
    moveTo(*canvas, QPointF(329, headlineCentre.y()));
    EXPECT_EQ(model->selectedElement(), headline());
    EXPECT_EQ(move(*canvas).offset, QPointF(330 - headlineCentre.x(), 0));
    // A reference, so the same item can be asked again after the release, when its lines must be
    // gone.
    const auto& guides = canvas->editLayers().guides();
    EXPECT_EQ(guides.verticalLines(), std::vector<double>{330});
    EXPECT_FALSE(canvas->editLayers().selection().label().isVisible());
    releaseAt(*canvas, QPointF(329, headlineCentre.y()));

    EXPECT_FALSE(canvas->interaction().has_value());
    EXPECT_TRUE(guides.verticalLines().empty());
    ASSERT_EQ(undo.stack().count(), steps + 1);
    EXPECT_EQ(lastUndo(), "Move Headline");
    // The 205 points are 410 board pixels, and a placement is a fraction of the slide's 1320, so x
    // grows by about 0.31. The expected value goes through placementFraction too, to match what
    // the edit stores.
    EXPECT_NEAR(model->currentPlacement(*canvas->loader().composed()->element(headline())).x,
                app::GestureMath::placementFraction(before.x + 410.0 / 1320), 1e-9);
    // The element keeps its new place until its new layout is shown.
    EXPECT_EQ(canvas->live(headline()).offset, QPointF(330 - headlineCentre.x(), 0));
}

TEST_F(CanvasEditingTest, CtrlDropsTheSnapAtTheNextMove) {
    auto canvas = makeCanvas(EditorDesign::hero);
    pressAt(*canvas, headlineCentre);
    moveTo(*canvas, QPointF(329, headlineCentre.y()));
    // Makes sure the snap was really on, so that the next move shows it being dropped in the
    // middle of a drag.
    EXPECT_FALSE(move(*canvas).guides.x.empty());
    // As near to the line as 329 was, but with Ctrl the offset is the pointer's own 206 points and
    // no guide remains.
    moveTo(*canvas, QPointF(331, headlineCentre.y()), Qt::ControlModifier);
    EXPECT_EQ(move(*canvas).offset, QPointF(331 - headlineCentre.x(), 0));
    EXPECT_EQ(move(*canvas).guides, app::CanvasGuides{});
    releaseAt(*canvas, QPointF(331, headlineCentre.y()), Qt::ControlModifier);
    EXPECT_EQ(lastUndo(), "Move Headline");
}

TEST_F(CanvasEditingTest, DraggingBackToTheStartAndClicksEditNothing) {
    auto canvas = makeCanvas(EditorDesign::hero);
    const int steps = undo.stack().count();
    // Ctrl keeps snapping out of it, so the way back ends at an offset of exactly zero. A drag
    // without any effect must not leave an undo step.
    dragInScene(*canvas, {headlineCentre, headlineCentre + QPointF(30, 40), headlineCentre},
                Qt::ControlModifier);
    EXPECT_FALSE(canvas->interaction().has_value());
    EXPECT_FALSE(canvas->pending().has_value());
    // Under the 2-point threshold a press is a click.
    dragInScene(*canvas, {headlineCentre, headlineCentre + QPointF(1, 1)});
    // The movement was (1, 1), about 1.41 points, so no drag began. The press still selected the
    // headline, as checked below.
    EXPECT_FALSE(canvas->pending().has_value());
    EXPECT_EQ(undo.stack().count(), steps);
    EXPECT_EQ(model->selectedElement(), headline());
}

TEST_F(CanvasEditingTest, ClicksGoToTheTopmostElementInsideItsRotatedOutline) {
    // The bar's centre is (600, 1020), so turned by 90° it covers 580 to 620 across and 820 to
    // 1220 down. The two squares share 650 to 800 across and 1850 to 2000 down, and "upper", which
    // comes later in the list, lies on top there.
    extras = {"bar", "lower", "upper"};
    frames = {{"bar", Rect{400, 1000, 400, 40}},
              {"lower", Rect{600, 1800, 200, 200}},
              {"upper", Rect{650, 1850, 200, 200}}};
    rotations = {{"bar", 90}};
    auto canvas = makeCanvas(EditorDesign::hero);
    struct Case {
        QPointF pixels;
        std::optional<std::string> selected;
    };
    const std::vector<Case> cases = {
        {{600, 900}, "bar"},          // inside the turned bar, outside its frame
        {{780, 1020}, std::nullopt},  // inside its frame, outside the turned bar
        {{700, 1900}, "upper"},       // where both squares lie
        {{620, 1820}, "lower"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pixels.x());
        // Starts each row with something else selected, so an expected empty selection proves that
        // the click cleared it.
        model->setSelectedElement(headline());
        click(*canvas->viewport(), viewportPoint(*canvas, c.pixels * 0.5));
        const std::optional<std::string> expected =
            c.selected ? std::optional(uid(EditorDesign::hero, *c.selected)) : std::nullopt;
        EXPECT_EQ(model->selectedElement(), expected);
    }
}

TEST_F(CanvasEditingTest, CornersResizeAndTheKnobRotatesInSteps) {
    auto canvas = makeCanvas(EditorDesign::hero);
    model->setSelectedElement(headline());
    // The bottom-right corner at (150, 225): dragged twice as far from the
    // centre.
    dragInScene(*canvas, {{150, 225}, {160, 230}, {175, 237.5}});
    // The corner is (25, 12.5) from the centre at (125, 212.5) and the last point is (50, 25) from
    // it, which makes the factor 2.
    EXPECT_EQ(lastUndo(), "Resize Headline");
    ASSERT_TRUE(canvas->pending().has_value());
    // Viewport pixels round the half points.
    EXPECT_NEAR(std::get<CanvasInteraction::Scale>(canvas->pending()->gesture).factor, 2, 0.02);
    // Brings in the layout after the resize, which ends the pending scale. The drags below count
    // on the headline's corner being at (100, 200) again.
    renderer.completeAll();

    // A drag that ends where it began is a slip, not a resize.
    const int steps = undo.stack().count();
    dragInScene(*canvas, {{100, 200}, {90, 190}, {100, 200}});
    EXPECT_EQ(undo.stack().count(), steps);

    // The knob's centre stands 28 points above the frame's top edge; the
    // pointer 14° right of upright turns it by 15° in steps.
    const QPointF knob(125, 200 - 28);
    // Seen from the centre, this is 10 points to the right and 40.5 up, an angle of about 13.9°.
    // With Shift the nearest step is taken, 15°.
    const QPointF tilted(135, 172);
    pressAt(*canvas, knob);
    moveTo(*canvas, tilted, Qt::ShiftModifier);
    EXPECT_EQ(std::get<CanvasInteraction::Rotate>(canvas->interaction()->gesture).degrees, 15);
    releaseAt(*canvas, tilted, Qt::ShiftModifier);
    EXPECT_EQ(lastUndo(), "Rotate Headline");
}

TEST_F(CanvasEditingTest, ArrowsNudgeInOneStepThatHeldKeysExtend) {
    auto canvas = makeCanvas(EditorDesign::hero);
    // With no element selected there is nothing to nudge, so the key must be left for others to
    // handle.
    EXPECT_FALSE(pressKey(*canvas, Qt::Key_Right));
    model->setSelectedElement(headline());
    const Placement before = placement(*canvas, headline());
    const int steps = undo.stack().count();
    // The first press is a fresh one, and the four after it are marked as repeats, as Qt sends
    // them while a key is held. All five must end up in the same undo step.
    for (int press = 0; press < 5; ++press) {
        EXPECT_TRUE(pressKey(*canvas, Qt::Key_Right, {}, press > 0));
    }
    EXPECT_EQ(undo.stack().count(), steps + 1);
    EXPECT_EQ(lastUndo(), "Nudge Headline");
    // Each press moves 2 board pixels, one point at this size, so five make 10 of the slide's
    // 1320.
    EXPECT_NEAR(placement(*canvas, headline()).x - before.x, 10.0 / 1320, 3e-4);

    // With Shift a press goes 20 pixels, ten times as far, here as a fraction of the height, 2868.
    // Although the key and the axis are different, it still joins the open step.
    EXPECT_TRUE(pressKey(*canvas, Qt::Key_Down, Qt::ShiftModifier));
    EXPECT_NEAR(placement(*canvas, headline()).y - before.y, 20.0 / 2868, 1e-4);
    EXPECT_EQ(undo.stack().count(), steps + 1);
}

TEST_F(CanvasEditingTest, ABackgroundClickDeselectsAndPicksTheSlideOfASpread) {
    model->setSelection(EditorDesign::deviceTop);
    auto canvas = makeCanvas(EditorDesign::deviceTop, 2);
    model->setSelectedElement(uid(EditorDesign::deviceTop, "headline"));
    // Opens the inline editor, so that the click on the background has something to close besides
    // the selection.
    canvas->setEditing(uid(EditorDesign::deviceTop, "headline"));
    // A click on the seam counts for the slide on its right.
    canvas->tapBackground(QPointF(660, 1));
    // A slide is 1320 pixels or 660 points wide, so x = 660 is the left edge of the second slide
    // and no longer part of the first.
    EXPECT_EQ(model->selection(), EditorDesign::textOnly);
    EXPECT_FALSE(model->selectedElement().has_value());
    EXPECT_FALSE(canvas->editing().has_value());
    // A real click on an empty part of the first slide.
    click(*canvas->viewport(), viewportPoint(*canvas, QPointF(300, 700)));
    EXPECT_EQ(model->selection(), EditorDesign::deviceTop);
}

TEST_F(CanvasEditingTest, HoverOutlinesFollowThePointerExceptInDemoMode) {
    auto canvas = makeCanvas(EditorDesign::hero);
    sendMouse(*canvas->viewport(), QEvent::MouseMove, viewportPoint(*canvas, headlineCentre),
              Qt::NoButton, Qt::NoButton);
    EXPECT_EQ(canvas->hovered(), headline());

    // The outline must go as hovering is switched off, without waiting for the pointer to move.
    canvas->setHoverEnabled(false);
    EXPECT_FALSE(canvas->hovered().has_value());
    // Away from the headline first, so that the next move enters it anew and would set the hover
    // again if it were still enabled.
    sendMouse(*canvas->viewport(), QEvent::MouseMove, viewportPoint(*canvas, {5, 5}), Qt::NoButton,
              Qt::NoButton);
    sendMouse(*canvas->viewport(), QEvent::MouseMove, viewportPoint(*canvas, headlineCentre),
              Qt::NoButton, Qt::NoButton);
    EXPECT_FALSE(canvas->hovered().has_value());
}

TEST_F(CanvasEditingTest, ADoubleClickOpensTheInlineEditorOnlyForATextAndNeverMoves) {
    auto canvas = makeCanvas(EditorDesign::hero);
    const std::optional<ElementLayout> device = firstOfKind(*canvas, ElementLayout::Kind::device);
    ASSERT_TRUE(device.has_value());
    frames["headline"] = Rect{900, 2400, 100, 50};  // clear of the device
    touch(EditorDesign::hero);
    renderer.completeAll();
    const int steps = undo.stack().count();

    // Off the drop hint in the device's middle.
    const QPointF onDevice = centreOf(*canvas, *device) - QPointF(80, 150);
    // Qt reports a double click as press, release, double click, release: the second press arrives
    // as the double click itself. The point is (395, 800), inside the device's 350 to 600 across
    // and 700 to 1200 down.
    sendMouse(*canvas->viewport(), QEvent::MouseButtonPress, viewportPoint(*canvas, onDevice),
              Qt::LeftButton, Qt::LeftButton);
    sendMouse(*canvas->viewport(), QEvent::MouseButtonRelease, viewportPoint(*canvas, onDevice),
              Qt::LeftButton, Qt::NoButton);
    sendMouse(*canvas->viewport(), QEvent::MouseButtonDblClick, viewportPoint(*canvas, onDevice),
              Qt::LeftButton, Qt::LeftButton);
    // The button is still down after the double click, and the distance is far over the drag
    // threshold, yet no move may start from it.
    moveTo(*canvas, onDevice + QPointF(40, 40));
    releaseAt(*canvas, onDevice + QPointF(40, 40));
    EXPECT_EQ(model->selectedElement(), device->uid());
    EXPECT_FALSE(canvas->editing().has_value());
    EXPECT_FALSE(canvas->interaction().has_value());

    // The centre of the headline in its new frame: (950, 2425) pixels, halved. It is below the
    // device, which ends at 1200 points.
    const QPointF onText(475, 1212.5);
    click(*canvas->viewport(), viewportPoint(*canvas, onText));
    sendMouse(*canvas->viewport(), QEvent::MouseButtonDblClick, viewportPoint(*canvas, onText),
              Qt::LeftButton, Qt::LeftButton);
    sendMouse(*canvas->viewport(), QEvent::MouseButtonRelease, viewportPoint(*canvas, onText),
              Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(model->selectedElement(), headline());
    EXPECT_EQ(canvas->editing(), headline());
    EXPECT_EQ(undo.stack().count(), steps);
}

// Each way the window leaves the board shown for another one: until the new
// board is in (its layout, and for a swap every layer), a double click and
// typing, an arrow, Delete and a drag on the old board change nothing, and
// the board takes edits again once the new one is in. A new scale or an
// agent's change keeps the board, whose elements are still the ones edited.
TEST_F(CanvasEditingTest, ABoardBeingReplacedTakesNoEdits) {
    // One way of leaving the board. The two flags are independent: an agent's change swaps the
    // board and still takes edits, while a look updates in place and takes none until its layout
    // is in.
    struct Case {
        const char* way;
        std::function<void(EditorCanvas&)> replace;
        bool takesEdits;
        bool swaps;  // rather than an update in place once the layout is in
    };
    const std::vector<Case> cases = {
        {"another slide",
         [&](EditorCanvas& canvas) {
             // The test has to do both. This canvas stands alone, so nothing passes the model's
             // new selection on to it.
             model->setSelection(EditorDesign::textOnly);
             canvas.setSlide(EditorDesign::textOnly, 1);
         },
         false, true},
        {"a look", [&](EditorCanvas&) { model->showVariant(EditorDesign::look); }, false, false},
        {"a language", [&](EditorCanvas&) { model->setLocale("de-DE"); }, false, true},
        {"a target", [&](EditorCanvas&) { model->setTargetID("ios.ipad-13"); }, false, true},
        {"a zoom", [&](EditorCanvas& canvas) { canvas.setRenderScale(0.25); }, true, false},
        {"an agent's change", [&](EditorCanvas&) { agentTouch(EditorDesign::hero); }, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.way);
        // The rows share the model, so the look, language, target and selection a row changed are
        // put back before the next canvas is made.
        model->showVariant(std::nullopt);
        model->setLocale("en-US");
        model->setTargetID("ios.iphone-6.9");
        model->setSelection(EditorDesign::hero);
        auto canvas = makeCanvas(EditorDesign::hero);
        // Every layer of the next board renders anew.
        revision["headline"] = revision["badge"] = revision["device"] = std::string("/") + c.way;
        // Tries each kind of edit once, in an order where one does not need another to succeed.
        // The same steps serve as the counter-check: in the rows that take edits, they must change
        // the project.
        const auto edit = [&] {
            click(*canvas->viewport(), viewportPoint(*canvas, headlineCentre));
            sendMouse(*canvas->viewport(), QEvent::MouseButtonDblClick,
                      viewportPoint(*canvas, headlineCentre), Qt::LeftButton, Qt::LeftButton);
            sendMouse(*canvas->viewport(), QEvent::MouseButtonRelease,
                      viewportPoint(*canvas, headlineCentre), Qt::LeftButton, Qt::NoButton);
            QKeyEvent typed(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("X"));
            QApplication::sendEvent(canvas.get(), &typed);
            // Closes the editor if the double click opened one, so that the arrow and Delete below
            // reach the canvas as commands and not as typing.
            canvas->setEditing(std::nullopt);
            // Selected through the model, since a click on a board being replaced cannot be
            // counted on to select anything.
            model->setSelectedElement(headline());
            pressKey(*canvas, Qt::Key_Right);
            model->setSelectedElement(uid(EditorDesign::hero, "device"));
            pressKey(*canvas, Qt::Key_Delete);
            dragInScene(*canvas, {headlineCentre, headlineCentre + QPointF(30, 40)});
        };

        c.replace(*canvas);
        // Checked before any layout or render is done: the board must refuse edits from the moment
        // of the change, not only once loading has begun.
        EXPECT_EQ(canvas->loader().replacing(), !c.takesEdits);
        const Project before = model->project();
        edit();
        EXPECT_EQ(model->project() != before, c.takesEdits);

        // The layout is in; a swap still waits for its layers.
        runtime.settle();
        // Without a render still waiting, a swap would be over already, and the second round of
        // edits would prove nothing.
        ASSERT_GT(renderer.waiting(), 0U);
        // This is where a look differs from a slide, a language and a target: it takes edits again
        // now that its layout is in, while the other three go on waiting for their layers.
        EXPECT_EQ(canvas->loader().replacing(), c.swaps && !c.takesEdits);
        if (canvas->loader().replacing()) {
            edit();
            EXPECT_EQ(model->project(), before);
        }

        renderer.completeAll();
        EXPECT_FALSE(canvas->loader().replacing());
    }
}

// The board that takes no edits while its replacement loads says so under
// the pointer, and only while it waits.
TEST_F(CanvasEditingTest, ABoardBeingReplacedShowsABusyPointer) {
    model->setSelection(EditorDesign::hero);
    auto canvas = makeCanvas(EditorDesign::hero);
    // Read anew at each call, from the viewport, as that is the widget under the pointer.
    const auto pointer = [&] { return canvas->viewport()->cursor().shape(); };
    EXPECT_NE(pointer(), Qt::BusyCursor);
    // Gives the new board a layer that has to be rendered; with all pictures at hand the swap
    // might end before the pointer is looked at.
    revision["headline"] = "/German";
    model->setLocale("de-DE");
    ASSERT_TRUE(canvas->loader().replacing());
    EXPECT_EQ(pointer(), Qt::BusyCursor);
    renderer.completeAll();
    ASSERT_FALSE(canvas->loader().replacing());
    EXPECT_NE(pointer(), Qt::BusyCursor);
}

// A gesture whose board goes before the release (another slide by a key,
// the target or the language picker) is dropped, as the board going takes
// no edits: no guide stays, the element is drawn where it is stored, nothing
// is stored, and the release that comes later changes nothing. Following
// the agent no longer waits for it.
TEST_F(CanvasEditingTest, AGestureCutOffByANewBoardIsDroppedAndTheBoardDrawsWhatIsStored) {
    struct Gesture {
        const char* name;
        QPointF from;
        QPointF to;
    };
    // The gestures start at the headline's centre, at its bottom-right corner and at the knob, 28
    // points above the top edge.
    const std::vector<Gesture> gestures = {
        // Near the slide's centre line, where the guide shows.
        {"a move", headlineCentre, QPointF(329, headlineCentre.y())},
        {"a resize", {150, 225}, {160, 230}},
        {"a turn", {125, 200 - 28}, {135, 172}},
    };
    struct Swap {
        const char* name;
        std::function<void(EditorCanvas&)> swap;
    };
    const std::vector<Swap> swaps = {
        {"another slide",
         [&](EditorCanvas& canvas) {
             model->setSelection(EditorDesign::textOnly);
             canvas.setSlide(EditorDesign::textOnly, 1);
         }},
        {"a target", [&](EditorCanvas&) { model->setTargetID("ios.ipad-13"); }},
        {"a language", [&](EditorCanvas&) { model->setLocale("de-DE"); }},
    };
    for (const Swap& swap : swaps) {
        for (const Gesture& gesture : gestures) {
            SCOPED_TRACE(std::string(swap.name) + ", " + gesture.name);
            model->setLocale("en-US");
            model->setTargetID("ios.iphone-6.9");
            model->setSelection(EditorDesign::hero);
            auto canvas = makeCanvas(EditorDesign::hero);
            // The corner and the knob can be grabbed only on a selected element, so the resize and
            // the turn need this before their press.
            model->setSelectedElement(headline());
            const Project before = model->project();
            const int steps = undo.stack().count();
            pressAt(*canvas, gesture.from);
            moveTo(*canvas, gesture.to);
            // The gesture must really be running here; otherwise the checks after the swap would
            // pass with nothing cut off.
            ASSERT_TRUE(canvas->interaction().has_value());
            EXPECT_TRUE(model->isUserEditing());

            swap.swap(*canvas);
            // Already gone before the button is released and before any render is done, so the
            // drop is caused by the change of board alone.
            EXPECT_FALSE(canvas->interaction().has_value());
            EXPECT_TRUE(canvas->editLayers().guides().verticalLines().empty());
            // A default LiveTransform leaves the element where its layout puts it, with no offset,
            // scale or turn on top.
            EXPECT_EQ(canvas->live(headline()), app::LiveTransform{});
            EXPECT_FALSE(model->isUserEditing());
            releaseAt(*canvas, gesture.to);
            renderer.completeAll();
            EXPECT_EQ(model->project(), before);
            EXPECT_EQ(undo.stack().count(), steps);

            // Back to the first board, to see that the dropped gesture was not merely set aside
            // and does not return with the element it belonged to.
            model->setLocale("en-US");
            model->setTargetID("ios.iphone-6.9");
            model->setSelection(EditorDesign::hero);
            canvas->setSlide(EditorDesign::hero, 1);
            renderer.completeAll();
            EXPECT_EQ(canvas->live(headline()), app::LiveTransform{});
            EXPECT_FALSE(canvas->pending().has_value());
        }
    }
}

TEST_F(CanvasEditingTest, TheLabelNamesSpreadAndAutoAndHidesDuringAGesture) {
    // Neither placed by hand nor owned by a slide, so both additions show. The lines below take
    // them away one by one: first "Auto" as the element becomes manual, then "Spread" as a slide
    // owns it.
    ElementLayout element{.id = "badge", .owner = ElementOwner::spread("pair"), .label = "Badge"};
    EXPECT_EQ(app::SelectionItem::labelText(element), "Badge · Spread · Auto");
    element.isManual = true;
    EXPECT_EQ(app::SelectionItem::labelText(element), "Badge · Spread");
    element.owner = ElementOwner::slide("hero");
    EXPECT_EQ(app::SelectionItem::labelText(element), "Badge");

    auto canvas = makeCanvas(EditorDesign::hero);
    model->setSelectedElement(headline());
    const app::SelectionItem& chrome = canvas->editLayers().selection();
    EXPECT_TRUE(chrome.isVisible());
    EXPECT_TRUE(chrome.label().isVisible());
    // Sets the gesture directly, without a mouse. The headline is 50 by 25 points, so its corner
    // lies (25, 12.5) from the centre, and at factor 2 it must stand at (50, 25).
    canvas->setInteraction(CanvasInteraction{CanvasInteraction::Scale{headline(), 2}});
    EXPECT_FALSE(chrome.label().isVisible());
    // The frame grows with the scale; the handles stay 10 points.
    EXPECT_EQ(chrome.handle(Qt::BottomRightCorner).pos(), QPointF(50, 25));
    EXPECT_EQ(chrome.handle(Qt::BottomRightCorner).boundingRect().width(), 22);
}

// The label stands above the selected headline, unless that covers the
// eyebrow over it: then it goes below, where it covers less.
TEST_F(CanvasEditingTest, TheLabelKeepsClearOfTheElementsAroundIt) {
    // The headline spans 200 to 225 points down; the label is 18 high.
    struct Case {
        const char* neighbours;
        std::map<std::string, Rect> frames;  // board pixels
        bool below;
    };
    // In points, the eyebrow of the second row spans 170 to 195, where the label would stand, so
    // it moves below. In the third row the eyebrow is only 10 points high and the subhead starts
    // at 230, so above covers less. In the last row the subhead is the thin one, at 240 to 250,
    // and below wins again.
    const std::vector<Case> cases = {
        {"none", {}, false},
        {"an eyebrow above", {{"eyebrow", Rect{200, 340, 300, 50}}}, true},
        {"an eyebrow above and a larger subhead below",
         {{"eyebrow", Rect{200, 370, 300, 20}}, {"subhead", Rect{200, 460, 300, 60}}},
         false},
        {"an eyebrow above and a smaller subhead below",
         {{"eyebrow", Rect{200, 340, 300, 50}}, {"subhead", Rect{200, 480, 300, 20}}},
         true},
    };
    // One canvas and one selection for the whole list, so the label has to find its place again
    // when the layout changes under it.
    auto canvas = makeCanvas(EditorDesign::hero);
    model->setSelectedElement(headline());
    const app::SelectionItem& chrome = canvas->editLayers().selection();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.neighbours);
        // Starts from the plain set each time; neighbours added by an earlier row would otherwise
        // still be in the way.
        extras = {"badge", "device"};
        frames = {{"device", Rect{700, 1400, 500, 1000}}};
        for (const auto& [id, frame] : c.frames) {
            extras.push_back(id);
            frames[id] = frame;
        }
        touch(EditorDesign::hero);
        renderer.completeAll();
        ASSERT_TRUE(chrome.label().isVisible());
        // In scene points, the same units as the headline's edges at 200 and 225.
        const QRectF label = chrome.label().sceneBoundingRect();
        if (c.below) {
            EXPECT_GT(label.top(), 225);
        } else {
            EXPECT_LT(label.bottom(), 200);
        }
    }
}

// The knob stands above the selected headline, unless that covers an
// element there: then it goes below or beside the frame, where it covers
// least, and its stem crosses no text either.
TEST_F(CanvasEditingTest, TheKnobKeepsClearOfTheElementsAroundIt) {
    // The headline spans 100 to 150 points across and 200 to 225 down; the
    // knob with its stem and reach stands 40 points off the frame.
    enum class Side { above, below, right, left };
    struct Case {
        const char* neighbours;
        std::map<std::string, Rect> frames;  // board pixels
        Side side;
    };
    const Rect eyebrow{200, 340, 300, 50};
    const Rect subhead{200, 460, 300, 60};
    // The knob needs 40 points. Above, that is 160 to 200, where the eyebrow spans 170 to 195;
    // below, it is 225 to 265, where the subhead starts at 230. The right side is free until the
    // note, at 155 to 255 across and 190 to 235 down, takes it as well, and only the left remains.
    const std::vector<Case> cases = {
        {"none", {}, Side::above},
        {"an eyebrow above", {{"eyebrow", eyebrow}}, Side::below},
        {"an eyebrow above and a subhead below",
         {{"eyebrow", eyebrow}, {"subhead", subhead}},
         Side::right},
        {"an eyebrow above, a subhead below and a note on the right",
         {{"eyebrow", eyebrow}, {"subhead", subhead}, {"note", Rect{310, 380, 200, 90}}},
         Side::left},
    };
    auto canvas = makeCanvas(EditorDesign::hero);
    model->setSelectedElement(headline());
    const app::SelectionItem& chrome = canvas->editLayers().selection();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.neighbours);
        extras = {"badge", "device"};
        frames = {{"device", Rect{700, 1400, 500, 1000}}};
        for (const auto& [id, frame] : c.frames) {
            extras.push_back(id);
            frames[id] = frame;
        }
        touch(EditorDesign::hero);
        renderer.completeAll();
        // Covers the stem and the reach too, so keeping it clear of a neighbour means that no part
        // of the knob lies on it.
        const QRectF knob = chrome.rotationHandle().sceneBoundingRect();
        for (const auto& [id, frame] : c.frames) {
            // The neighbours are given in board pixels, and the scene shows them at half size.
            const QRectF shown(frame.x() / 2, frame.y() / 2, frame.width() / 2, frame.height() / 2);
            EXPECT_FALSE(knob.intersects(shown)) << id;
        }
        switch (c.side) {
            case Side::above:
                // Where it always stood: its stem's foot on the top edge's middle.
                EXPECT_EQ(chrome.rotationHandle().scenePos(), QPointF(125, 200));
                EXPECT_LE(knob.bottom(), 200);
                break;
            case Side::below:
                EXPECT_GE(knob.top(), 225);
                break;
            case Side::right:
                EXPECT_GE(knob.left(), 150);
                break;
            case Side::left:
                EXPECT_LE(knob.right(), 100);
                break;
        }
    }
}

// Wherever the knob stands, a drag from it turns the element as far as the
// pointer turns about its centre: the first movement does not jump.
TEST_F(CanvasEditingTest, ADragFromTheKnobTurnsByThePointersTurnWhereverItStands) {
    struct Case {
        const char* place;
        std::map<std::string, Rect> frames;  // board pixels
        double rotation;
        QPointF side;  // from the centre to the knob, on the upright element
        // How far the pointer is carried round the element's centre, in degrees. Since y grows
        // downwards, a positive turn is clockwise.
        double turn;
    };
    const Rect eyebrow{200, 340, 300, 50};
    // The third row is already turned by 20° when the drag starts, so it ends at 20 − 35 = −15°:
    // the turn is added to the stored rotation and does not replace it.
    const std::vector<Case> cases = {
        {"above", {}, 0, {0, -1}, 40},
        {"below an eyebrow", {{"eyebrow", eyebrow}}, 0, {0, 1}, 50},
        {"below an eyebrow, turned", {{"eyebrow", eyebrow}}, 20, {0, 1}, -35},
        {"beside", {{"eyebrow", eyebrow}, {"subhead", Rect{200, 460, 300, 60}}}, 0, {1, 0}, 60},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.place);
        extras = {"badge", "device"};
        frames = {{"device", Rect{700, 1400, 500, 1000}}};
        for (const auto& [id, frame] : c.frames) {
            extras.push_back(id);
            frames[id] = frame;
        }
        // Set and reported before the canvas is made, so the row's own rotation is in the first
        // layout it shows.
        rotations = {{"headline", c.rotation}};
        touch(EditorDesign::hero);
        auto canvas = makeCanvas(EditorDesign::hero);
        model->setSelectedElement(headline());
        const app::SelectionItem& chrome = canvas->editLayers().selection();
        // The knob's centre, 28 points off the frame's edge.
        const QPointF knob = chrome.rotationHandle().mapToScene(QPointF(0, -28));
        // Mapping into the chrome's own coordinates takes the element's rotation out again, which
        // lets a turned row name its side as if it were upright. Dividing by the length leaves
        // just the direction.
        const QPointF side = chrome.mapFromScene(knob);
        EXPECT_NEAR(side.x() / std::hypot(side.x(), side.y()), c.side.x(), 1e-9);
        EXPECT_NEAR(side.y() / std::hypot(side.x(), side.y()), c.side.y(), 1e-9);
        // Turns the line from the centre to the knob and keeps its length. For a knob 40.5 points
        // straight up, 40° leads to about 26 points right and 31 up.
        const auto turnedBy = [&](double degrees) {
            const double radians = degrees * std::numbers::pi / 180;
            const QPointF arm = knob - headlineCentre;
            return headlineCentre +
                   QPointF(arm.x() * std::cos(radians) - arm.y() * std::sin(radians),
                           arm.x() * std::sin(radians) + arm.y() * std::cos(radians));
        };
        pressAt(*canvas, knob);
        // A quarter of the way first, to catch a jump. If the angle were measured from upright
        // whatever the knob's side, a knob below the element would add 180° at the first movement.
        moveTo(*canvas, turnedBy(c.turn / 4));
        ASSERT_TRUE(canvas->interaction().has_value());
        // Viewport pixels round the points: a degree or two at this radius.
        EXPECT_NEAR(std::get<CanvasInteraction::Rotate>(canvas->interaction()->gesture).degrees,
                    c.rotation + c.turn / 4, 2.5);
        moveTo(*canvas, turnedBy(c.turn));
        EXPECT_NEAR(std::get<CanvasInteraction::Rotate>(canvas->interaction()->gesture).degrees,
                    c.rotation + c.turn, 2.5);
        releaseAt(*canvas, turnedBy(c.turn));
        EXPECT_EQ(lastUndo(), "Rotate Headline");
    }
}

// Drops, as a file manager sends them.
class CanvasDropTest : public CanvasEditingTest {
protected:
    // Both files hold a PNG picture, so the ".gif" is refused for its name and not because it
    // cannot be read. The capitals in the other name check that the case of the ending does not
    // matter.
    CanvasDropTest() {
        QImage picture(40, 80, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        picture.save(folder.filePath("SHOT.PNG"), "PNG");
        picture.save(folder.filePath("moving.gif"), "PNG");
    }
    QUrl file(const QString& name) const { return QUrl::fromLocalFile(folder.filePath(name)); }
    // Drags the URLs over the point and drops them unless `drop` is false;
    // true when the drag, and then the drop, were accepted.
    static bool dropAt(EditorCanvas& canvas, QPointF scenePoint, const QList<QUrl>& urls,
                       bool drop = true) {
        // Qt's drag events keep only a pointer to this data, so it has to outlive the three events
        // sent below.
        QMimeData data;
        data.setUrls(urls);
        const QPointF local = viewportPoint(canvas, scenePoint);
        QDragEnterEvent enter(local.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QApplication::sendEvent(canvas.viewport(), &enter);
        // The answer to this move decides: a file manager drops only where the last move was
        // accepted, so the helper stops here otherwise.
        QDragMoveEvent over(local.toPoint(), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas.viewport(), &over);
        // A drag that is not accepted is never dropped.
        if (!drop || !over.isAccepted()) {
            return over.isAccepted();
        }
        QDropEvent dropped(local, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(canvas.viewport(), &dropped);
        // A target can refuse by not accepting the event or by setting the action to ignore, so
        // both have to be looked at.
        return dropped.isAccepted() && dropped.dropAction() != Qt::IgnoreAction;
    }
    // A device without a slot reads as one with an empty slot, so its screenshot can be compared
    // before and after a drop.
    ScreenshotRef screenshotOf(const ElementLayout& device) {
        return model->deviceSlot(device).value_or(DeviceSlot{}).screenshot;
    }

    // Removed with its files when the fixture goes, so the pictures exist just for the length of
    // one test.
    QTemporaryDir folder;
};

TEST_F(CanvasDropTest, ADeviceTakesTheFirstImageFileDroppedOnIt) {
    auto canvas = makeCanvas(EditorDesign::hero);
    const std::optional<ElementLayout> device = firstOfKind(*canvas, ElementLayout::Kind::device);
    ASSERT_TRUE(device.has_value());
    const QPointF onDevice = centreOf(*canvas, *device);
    const ScreenshotRef before = screenshotOf(*device);
    struct Case {
        std::string name;
        QList<QUrl> urls;
        bool accepted;
    };
    // The last row has the GIF in front: an unsuitable file is passed over, and the first suitable
    // one is used, instead of the whole drop failing.
    const std::vector<Case> cases = {
        {"a GIF alone", {file("moving.gif")}, false},
        {"a web address", {QUrl("https://example.com/shot.png")}, false},
        {"a GIF and a PNG in capitals", {file("moving.gif"), file("SHOT.PNG")}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Counted anew in each row, as an accepted drop adds a step and a refused one adds none.
        const int steps = undo.stack().count();
        EXPECT_EQ(dropAt(*canvas, onDevice, c.urls), c.accepted);
        EXPECT_EQ(undo.stack().count(), steps + (c.accepted ? 1 : 0));
        // No target may stay marked, whether the files were taken or turned away.
        EXPECT_FALSE(canvas->dropTarget().has_value());
    }
    EXPECT_EQ(lastUndo(), "Set Screenshot");
    EXPECT_EQ(model->selectedElement(), device->uid());
    EXPECT_NE(screenshotOf(*device), before);
}

TEST_F(CanvasDropTest, OtherElementsRefuseFilesAndTheHintFollowsTheDrag) {
    auto canvas = makeCanvas(EditorDesign::hero);
    const int steps = undo.stack().count();
    // The very file that the device accepts, so the refusal comes from the element under the
    // pointer.
    EXPECT_FALSE(dropAt(*canvas, headlineCentre, {file("SHOT.PNG")}));
    EXPECT_EQ(undo.stack().count(), steps);

    const std::optional<ElementLayout> device = firstOfKind(*canvas, ElementLayout::Kind::device);
    ASSERT_TRUE(device.has_value());
    const app::DropScreenshotHint* hint = canvas->editLayers().hitItem(device->uid())->hint();
    ASSERT_TRUE(hint->isVisible());
    EXPECT_EQ(hint->text(), "Drop a screenshot\nor click to choose");
    // Stops before the drop, so the drag still hangs over the device and its marked state can be
    // read.
    EXPECT_TRUE(dropAt(*canvas, centreOf(*canvas, *device), {file("SHOT.PNG")}, false));
    EXPECT_EQ(canvas->dropTarget(), device->uid());
    EXPECT_TRUE(hint->targeted());
    EXPECT_EQ(hint->text(), "Drop to use it");

    // The gesture belongs to the headline and still hides the device's hint: hints give way to any
    // move on the board, not just to one of their own device.
    canvas->setInteraction(CanvasInteraction{CanvasInteraction::Move{headline(), {5, 5}, {}}});
    EXPECT_FALSE(hint->isVisible());
}

// The demo driver's scripted drags, on virtual time.
class DemoDragTest : public CanvasEditingTest {
protected:
    // The target is a fraction of the slide's width and height for the element's centre. The
    // canvas is not called; it picks the request up from the model.
    void request(const std::string& element, Point to, double seconds, const std::string& id) {
        model->setDemoDrag(
            app::ProjectModel::DemoDrag{.uid = element, .to = to, .seconds = seconds, .id = id});
    }
};

TEST_F(DemoDragTest, TheElementGlidesAlongTheEasedPathAndCommitsOnce) {
    auto canvas = makeCanvas(EditorDesign::hero);
    const int steps = undo.stack().count();
    // From (250, 425) pixels to (0.3, 0.7) of the slide: (396, 2007.6).
    request(headline(), {0.3, 0.7}, 1, "first");
    EXPECT_EQ(model->selectedElement(), headline());
    // The whole way in points: half of (146, 1582.6) pixels, which is (73, 791.3).
    const QPointF path = (QPointF(396, 2007.6) - QPointF(250, 425)) * 0.5;
    int frames = 0;
    // At 16 milliseconds a frame, these counts are 0.256, 0.496 and 0.752 seconds, close to a
    // quarter, a half and three quarters of the one-second run.
    for (const int until : {16, 31, 47}) {
        while (frames < until) {
            runtime.advance(0.016);
            ++frames;
        }
        const double eased = app::GestureMath::easedProgress(frames * 0.016);
        SCOPED_TRACE(eased);
        // Snapping may hold it up to 6 points off the path.
        EXPECT_NEAR(move(*canvas).offset.x(), eased * path.x(), 6);
        EXPECT_NEAR(move(*canvas).offset.y(), eased * path.y(), 6);
        // The steps on the way are only shown; storing any of them would fill the undo stack with
        // parts of one drag.
        EXPECT_EQ(undo.stack().count(), steps);
    }
    runtime.advance(1);
    EXPECT_FALSE(canvas->interaction().has_value());
    EXPECT_EQ(undo.stack().count(), steps + 1);
    EXPECT_EQ(lastUndo(), "Move Headline");
    // A further second after the end, to see that no leftover timer stores the move again.
    runtime.advance(1);
    EXPECT_EQ(undo.stack().count(), steps + 1);
}

TEST_F(DemoDragTest, ARunInPlaceStillPlacesAndANewerRequestCommitsTheOlderFirst) {
    auto canvas = makeCanvas(EditorDesign::hero);
    const int steps = undo.stack().count();
    const ElementLayout laidOut = *canvas->loader().composed()->element(headline());
    // The element must still be placed automatically. Moving it to where it already stands then
    // changes something after all, because the place becomes a fixed one, and this is why a step
    // is expected.
    ASSERT_FALSE(laidOut.isManual);
    const Placement here = model->currentPlacement(laidOut);
    request(headline(), {here.x, here.y}, 0, "in place");
    runtime.advance(0.2);
    EXPECT_EQ(undo.stack().count(), steps + 1);
    EXPECT_EQ(lastUndo(), "Move Headline");

    request(headline(), {0.5, 0.9}, 2, "slow");
    runtime.advance(0.5);
    ASSERT_TRUE(canvas->interaction().has_value());
    // Comes half a second into a run of two. The older run is stored at once, as the second step,
    // and the newer one begins; its own step, the third, follows when it ends.
    request(headline(), {0.5, 0.1}, 2, "newer");
    EXPECT_EQ(undo.stack().count(), steps + 2);
    EXPECT_TRUE(canvas->interaction().has_value());
    runtime.advance(2.5);
    EXPECT_EQ(undo.stack().count(), steps + 3);
}

TEST_F(DemoDragTest, ARequestForAnElementNotOnTheBoardChangesNothing) {
    auto canvas = makeCanvas(EditorDesign::hero);
    model->setSelectedElement(headline());
    const int steps = undo.stack().count();
    // The slide is the one shown, but it has no such element. The selection must survive as well,
    // so the request may not select before it has found its element.
    request(uid(EditorDesign::hero, "nowhere"), {0.5, 0.5}, 1, "lost");
    runtime.advance(2);
    EXPECT_EQ(model->selectedElement(), headline());
    EXPECT_FALSE(canvas->interaction().has_value());
    EXPECT_EQ(undo.stack().count(), steps);
}

TEST_F(DemoDragTest, ARequestBeforeTheFirstBoardRunsOnceTheBoardIsShown) {
    // Built by hand because makeCanvas returns a canvas that already shows its board, and this
    // test needs one that is still waiting.
    EditorCanvas canvas(*bridge, runtime, renderer.service());
    canvas.setCanvasSize(QSizeF(660, 1434));
    canvas.setSlide(EditorDesign::hero, 1);
    const int steps = undo.stack().count();
    request(headline(), {0.5, 0.5}, 0.5, "early");
    // The request is held, not lost and not half started: a run selects its element first, and
    // nothing is selected yet.
    EXPECT_FALSE(model->selectedElement().has_value());
    renderer.completeAll();
    EXPECT_EQ(model->selectedElement(), headline());
    runtime.advance(1);
    EXPECT_EQ(undo.stack().count(), steps + 1);
}

// A scripted drag asked for while another slide is on its way waits for
// it, as a hand's edits do: one for an element of the coming board runs
// once that board is in; one for the board going changes nothing.
TEST_F(DemoDragTest, ARequestWhileTheBoardIsReplacedWaitsForTheNewBoard) {
    struct Case {
        const char* what;
        std::string element;
        bool moves;
    };
    const std::vector<Case> cases = {
        {"an element of the coming board", uid(EditorDesign::textOnly, "headline"), true},
        {"an element of the board going", headline(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        model->setSelection(EditorDesign::hero);
        auto canvas = makeCanvas(EditorDesign::hero);
        // Makes the coming board render its headline anew, so the swap stays open while the
        // request is made.
        revision["headline"] = std::string("/") + c.what;
        model->setSelection(EditorDesign::textOnly);
        canvas->setSlide(EditorDesign::textOnly, 1);
        ASSERT_TRUE(canvas->loader().replacing());
        const int steps = undo.stack().count();
        request(c.element, {0.5, 0.8}, 0.5, c.what);
        // Twice the length of the run, so one that started too early would have finished by now
        // and left an undo step.
        runtime.advance(1);
        EXPECT_FALSE(canvas->interaction().has_value());
        EXPECT_EQ(undo.stack().count(), steps);

        renderer.completeAll();
        ASSERT_FALSE(canvas->loader().replacing());
        runtime.advance(1);
        // The hero's headline is not on the text-only board, so its request finds no element once
        // the swap is done and is let go.
        EXPECT_EQ(undo.stack().count(), steps + (c.moves ? 1 : 0));
        EXPECT_FALSE(canvas->interaction().has_value());
    }
}

TEST_F(DemoDragTest, ARunWhoseCanvasGoesAwayIsDropped) {
    auto canvas = makeCanvas(EditorDesign::hero);
    const int steps = undo.stack().count();
    request(headline(), {0.5, 0.9}, 1, "dropped");
    runtime.advance(0.3);
    // Gone in the middle of the run, while the runtime lives on. The advance below would fire any
    // timer the run left behind, on a canvas that no longer exists.
    canvas.reset();
    runtime.advance(2);
    EXPECT_EQ(undo.stack().count(), steps);
}

// The chrome as a person sees it, over the fake renders' solid layers.
class CanvasChromeGoldenTest : public CanvasEditingTest {
protected:
    // The part of the canvas around a point of the board, in points.
    static QImage around(EditorCanvas& canvas, QPointF centre, QSizeF size) {
        // Cut out of a picture of the whole canvas. The cut counts in picture pixels while
        // mapFromScene gives widget points, so the two have to be the same size.
        const QImage shown = grabbed(canvas);
        const QPoint middle = canvas.mapFromScene(centre);
        return shown.copy(QRect(middle.x() - static_cast<int>(size.width() / 2),
                                middle.y() - static_cast<int>(size.height() / 2),
                                static_cast<int>(size.width()), static_cast<int>(size.height())));
    }
};

TEST_F(CanvasChromeGoldenTest, TheSelectionWithItsLabelHandlesAndKnob) {
    auto canvas = makeCanvas(EditorDesign::hero);
    model->setSelectedElement(headline());
    // The cut reaches 70 points up from the centre. The knob needs 12.5 to the frame's edge and 40
    // more, so it fits.
    EXPECT_TRUE(matchesEditorGolden(around(*canvas, headlineCentre, {160, 140}),
                                    "canvas-selection-chrome"));
}

TEST_F(CanvasChromeGoldenTest, GuidesOnASpreadWithItsSeams) {
    model->setSelection(EditorDesign::deviceTop);
    // An eighth of the slide's 1320 by 2868 pixels, which keeps the stored picture of both slides
    // small.
    auto canvas = makeCanvas(EditorDesign::deviceTop, 2, QSizeF(165, 358.5));
    const std::string moved = uid(EditorDesign::deviceTop, "device");
    // The device's centre dragged onto the seam, level with the middle.
    const ElementLayout& element = *canvas->loader().composed()->element(moved);
    const double k = canvas->displayFactor();
    // Aims one point past the seam at 1320 and one point short of the middle at 1434 (half of
    // 2868), so it is the snap that has to bring the device exactly onto both.
    const QPointF towards((1320 - element.frame.midX()) * k + 1,
                          (1434 - element.frame.midY()) * k - 1);
    const app::Snapping::Snapped snapped =
        app::Snapping::snap(element, towards, true, &*canvas->loader().composed(), k);
    // Guides in a gesture are in board pixels, unlike the lines of the guides item, which are in
    // scene points.
    ASSERT_EQ(snapped.guides.x, std::vector<double>{1320});
    // Set directly with the snapped values, so the picture does not depend on how a mouse position
    // rounds at this small size.
    canvas->setInteraction(
        CanvasInteraction{CanvasInteraction::Move{moved, snapped.translation, snapped.guides}});
    EXPECT_TRUE(matchesEditorGolden(grabbed(*canvas), "canvas-spread-guides"));
}

TEST_F(CanvasChromeGoldenTest, TheDropHintPlainAndTargeted) {
    auto canvas = makeCanvas(EditorDesign::hero);
    const std::optional<ElementLayout> device = firstOfKind(*canvas, ElementLayout::Kind::device);
    ASSERT_TRUE(device.has_value());
    const QPointF centre = centreOf(*canvas, *device);
    EXPECT_TRUE(matchesEditorGolden(around(*canvas, centre, {180, 130}), "canvas-drop-hint"));
    // Marks the device as a drag over it would, without sending one. The cut stays the same, so
    // the two pictures differ by the hint's state.
    canvas->setDropTarget(device->uid());
    EXPECT_TRUE(
        matchesEditorGolden(around(*canvas, centre, {180, 130}), "canvas-drop-hint-targeted"));
}

}  // namespace
}  // namespace kelto::testing
