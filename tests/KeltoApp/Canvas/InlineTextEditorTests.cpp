/*
 * Opens the inline text editor over a board's text and changes that text by keys, clipboard,
 * drops, drags and input methods, then compares three places: the field, the value stored in the
 * project and the undo stack. The fixture shapes each layout through a callback, makeCanvas
 * composes the board, and open puts the editor over an element, in that order. Because the
 * callback reads the fixture's members while a layout is made, a test sets them before makeCanvas.
 * Expected values come from elsewhere where possible: the board's own typesetter, a plain
 * QTextEdit, or the ink in a rendered picture. Positions set in a field count the hidden markup,
 * whereas arrow keys count the letters shown.
 */
#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Platform/Text/PangoTypesetter.hpp"
#include "KeltoKit/Render/Layout/SlideLayoutEngine.hpp"
#include "KeltoKit/Render/Text/TextLayout.hpp"
#include "KeltoKit/Render/Text/TextMarkup.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "KeltoApp/Canvas/EditorCanvas.hpp"
#include "KeltoApp/Canvas/InlineTextEditor.hpp"
#include "KeltoApp/Support/AppearanceScope.hpp"
#include "KeltoApp/Support/EditorGolden.hpp"
#include "KeltoApp/Support/QtPrinters.hpp"
#include "KeltoApp/UIKit/HiddenMarkup.hpp"
#include "KeltoApp/UIKit/MarkupTextEdit.hpp"
#include "StageFixture.hpp"
#include "TestSupport/ScopeExit.hpp"
#include "TestSupport/TestPaths.hpp"

namespace kelto::testing {
namespace {

using app::EditorCanvas;
using app::InlineTextEditor;

// The hero slide with a free text "note" beside its headline.
Project inlineTextProject() {
    Project project = stageProject();
    project.modifyBoard(EditorDesign::hero, [](Slide& slide) {
        // The note carries a text and no look of its own; the fixture's layout callback finds it
        // by this id and gives it a frame and a spec.
        slide.elements.push_back(SlideElement{
            .id = "note",
            .text = LocalizedText(std::map<std::string, std::string>{{"en-US", "A note"}})});
    });
    return project;
}

// The board's texts laid out as text elements with their labels: the
// headline at 600 × 100 pixels around (660, 500), turned by `turn`, an
// eyebrow while the slide has one, and the free text.
class InlineTextEditorTest : public StageFixture {
protected:
    InlineTextEditorTest() : StageFixture(inlineTextProject()) {
        // The callback captures the fixture and reads turn, lineHeight and reshape when a layout
        // is made, not now. Changing one of them has no effect on a board already composed; it
        // needs a new layout.
        renderer.functions().shapeLayouts([this](ComposedSlide& layout) {
            // The eyebrow is decided from the model's present board, so clearing it in the project
            // also takes the element out of the next layout. The test of the emptied eyebrow
            // relies on this to see its editor close.
            const std::optional<Slide> board = model->project().board(layout.slideID);
            if (board && board->eyebrow) {
                layout.elements.push_back(
                    ElementLayout{.id = "eyebrow",
                                  .owner = ElementOwner::slide(layout.slideID),
                                  .label = "Eyebrow",
                                  .frame = Rect{360, 300, 600, 60},
                                  .content = TextSpec{.size = 40},
                                  .contentKey = layout.slideID + "/eyebrow"});
            }
            // The elements are changed in place and looked up by id, so an id that the layout
            // lacks is passed over without a failure.
            for (ElementLayout& element : layout.elements) {
                if (element.id == "headline") {
                    element.label = "Headline";
                    element.frame = Rect{360, 450, 600, 100};
                    element.rotation = turn;
                    // At the canvas scale of 0.5 the 80 pixels become 40-point type and the 600 ×
                    // 100 frame becomes 300 × 50 points. The numbers in the tests below start from
                    // these.
                    element.content = TextSpec{.size = 80,
                                               .weight = FontWeight::bold,
                                               .color = RGBColor{0.1, 0.2, 0.9, 1},
                                               .alignment = TextAlign::center,
                                               .lineHeight = lineHeight};
                } else if (element.id == "note") {
                    element.label = "Text";
                    element.frame = Rect{360, 900, 600, 80};
                    element.content = TextSpec{.size = 50};
                }
            }
            // Running after the fixed frames are set lets a test override them, and an empty
            // function is skipped, as calling one would throw.
            if (reshape) {
                reshape(layout);
            }
        });
    }

    // Hides nothing of the base class's work by accident: this canvas is built here because the
    // editor needs an active window for keyboard focus. The renders are completed before it is
    // returned, so the elements are laid out by the time a test calls open.
    std::unique_ptr<EditorCanvas> makeCanvas() {
        auto made = std::make_unique<EditorCanvas>(*bridge, runtime, renderer.service());
        made->setCanvasSize(QSizeF(660, 1434));  // half the board's pixels
        made->setRenderScale(0.5);
        made->setSlide(EditorDesign::hero, 1);
        made->show();
        made->activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowActive(made.get()));
        renderer.completeAll();
        return made;
    }
    // Opens the editor on an element of the hero slide.
    InlineTextEditor& open(EditorCanvas& canvas, const std::string& element) {
        // The editor is reached through the canvas, as the application does it, and belongs to the
        // canvas. The reference returned must not be used once the edit is closed.
        canvas.setEditing(uid(EditorDesign::hero, element));
        InlineTextEditor* editor = canvas.inlineTextEditor();
        EXPECT_NE(editor, nullptr);
        return *editor;
    }
    static app::MarkupTextEdit& field(InlineTextEditor& editor) { return editor.field(); }
    std::string headlineText(const std::string& locale) const {
        const LocalizedText& text = slide(EditorDesign::hero).headline;
        const auto found = text.values.find(locale);
        return found == text.values.end() ? "<none>" : found->second;
    }
    // The labels run from the oldest step to the newest, so back() is the latest one. Steps that
    // were undone but can be redone are still listed, as QUndoStack counts them too.
    std::vector<std::string> undoLabels() {
        std::vector<std::string> labels;
        for (int index = 0; index < undo.stack().count(); ++index) {
            labels.push_back(undo.stack().text(index).toStdString());
        }
        return labels;
    }

    // In degrees, handed to the headline's element as its rotation, which the editor takes over
    // unchanged.
    double turn = 0;
    double lineHeight = 1.0;
    // Runs last on every layout.
    std::function<void(ComposedSlide&)> reshape;
};

TEST_F(InlineTextEditorTest, OpensOverTheElementAndWritesNothing) {
    turn = -12;
    auto canvas = makeCanvas();
    // The package's bytes are taken before the editor opens; comparing them again after five
    // seconds of the fake clock also catches a save that is only scheduled.
    const auto stored = package.bytes();
    InlineTextEditor& editor = open(*canvas, "headline");

    EXPECT_EQ(field(editor).markupText(), "Write faster");
    EXPECT_TRUE(field(editor).hasFocus());
    EXPECT_EQ(undo.stack().count(), 0);
    runtime.advance(5.0);
    EXPECT_EQ(package.bytes(), stored);

    // As wide as the element plus the frame, centred on it, turned with it.
    EXPECT_DOUBLE_EQ(editor.size().width(), 600 * 0.5 + 8);
    // The height is a lower bound and not an exact value, because the box follows its text and may
    // be taller than the element's frame.
    EXPECT_GE(editor.size().height(), 100 * 0.5 + 8);
    // The box's middle is mapped through the rotation. The centre is the one point a turn about it
    // leaves in place, so it must land on (330, 250) at this angle as at any other.
    const QPointF centre = editor.mapToScene(QRectF(QPointF(), editor.size()).center());
    EXPECT_NEAR(centre.x(), 660 * 0.5, 1e-9);
    EXPECT_NEAR(centre.y(), 500 * 0.5, 1e-9);
    EXPECT_DOUBLE_EQ(editor.rotation(), -12);
}

TEST_F(InlineTextEditorTest, TypingIsOneStepNamedAfterTheText) {
    struct Case {
        const char* element;
        const char* label;
    };
    for (const Case& test : {Case{"headline", "Edit Headline"}, Case{"note", "Edit Text"}}) {
        SCOPED_TRACE(test.element);
        auto canvas = makeCanvas();
        // Counted before the editor opens, because the second round runs on the same undo stack
        // and finds the first round's step already there.
        const int before = undo.stack().count();
        InlineTextEditor& editor = open(*canvas, test.element);
        field(editor).moveCursor(QTextCursor::End);
        QTest::keyClicks(&field(editor), "!!!");
        // Three key presses add one step, not three, so a single undo takes back the whole burst.
        ASSERT_EQ(undo.stack().count(), before + 1);
        EXPECT_EQ(undoLabels().back(), test.label);
        EXPECT_EQ(model->text(editor.element()).value(), field(editor).markupText());
    }
    // Checked after both rounds: typing into the note must have left the headline as the first
    // round stored it.
    EXPECT_EQ(headlineText("en-US"), "Write faster!!!");
}

TEST_F(InlineTextEditorTest, GrowsWithItsLinesAndTheirSpacingAndStaysCentred) {
    // Four lines of 40-point type; a line height of 1.6 adds 0.4 × 40 after
    // each.
    std::map<double, double> heights;
    for (const double lines : {1.0, 1.6}) {
        // Set before the canvas is made, since the layout takes the line height while it is
        // composed.
        lineHeight = lines;
        auto canvas = makeCanvas();
        InlineTextEditor& editor = open(*canvas, "headline");
        const double oneLine = editor.size().height();
        field(editor).moveCursor(QTextCursor::End);
        for (int line = 0; line < 3; ++line) {
            QTest::keyClick(&field(editor), Qt::Key_Return);
            QTest::keyClicks(&field(editor), "more");
        }
        // Three more lines at 40 points each add about 120. The bound of 80 leaves room for
        // differences in the first line's height, yet fails if the box does not grow.
        EXPECT_GT(editor.size().height(), oneLine + 2 * 40);
        // The middle must stay at 250 points although the height changed, so the box grows upwards
        // and downwards by the same amount.
        const QPointF centre = editor.mapToScene(QRectF(QPointF(), editor.size()).center());
        EXPECT_NEAR(centre.y(), 500 * 0.5, 1e-9);
        heights[lines] = editor.size().height();
        canvas->setEditing(std::nullopt);
    }
    // Four lines with 0.4 × 40 = 16 points more each make about 64 points. The check asks for more
    // than three lines' worth, 48, so that rounding cannot upset it.
    EXPECT_GT(heights[1.6], heights[1.0] + 3 * 0.4 * 40);
}

// The engine's lines of `text` in a column of `width`.
TextLayout::BoundedText boardText(const std::string& text, const TextSpec& spec, double width) {
    // The height limit of 100,000 pixels is there to be out of reach: the column's width alone
    // decides where lines break, and no line is cut off at the bottom. A caller can pass the same
    // number as the width to learn how wide an unbroken line is.
    const PangoTypesetter& typesetter = PangoTypesetter::shared();
    return TextLayout::typesetWithin(typesetter, text, TextLayout::Style::from(typesetter, spec),
                                     {width, 100'000});
}

// The pixel size a block of the field is drawn at.
int shownPixelSize(const QTextBlock& block) {
    // A fragment's format may set only part of a font, so the rest is resolved from the document's
    // default; asking the format alone could give no pixel size. An empty block has no fragment,
    // and its own format is used. Only the first fragment is read, which is enough as long as a
    // line has one size.
    const QFont base = block.document()->defaultFont();
    const QTextBlock::iterator first = block.begin();
    const QTextCharFormat format =
        first.atEnd() ? block.charFormat() : first.fragment().charFormat();
    return format.font().resolve(base).pixelSize();
}

TEST_F(InlineTextEditorTest, IsAsTallAsTheBoardsTextAndCoversNoTextAroundIt) {
    // Line heights below the font's own spacing (about 1.2) and above it;
    // lines with a size prefix, alone and mixed, and emphasis.
    struct Case {
        const char* text;
        double lineHeight;
    };
    const Case cases[] = {
        {"Write faster", 0.9},
        {"Write faster", 1.1},
        {"Write\nfaster", 0.9},
        {"Write\nfaster", 1.1},
        {"Write\nfaster", 1.6},
        {"Write\nfaster\nand\nbetter", 0.9},
        {"Write\nfaster\nand\nbetter", 1.1},
        {"Write\nfaster\nand\nbetter", 1.6},
        {"Write faster\n{0.7}and smaller", 1.0},
        {"Write faster\n{0.7}and smaller", 1.1},
        {"{1.2}Big\nWrite faster\n{0.5}small print", 1.1},
        {"A **day**\n{0.7}and **well**", 1.0},
    };
    // The eyebrow above and the subhead below, as far from the headline as
    // the board stacks its texts.
    constexpr double gap = 34;
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.text) + " at " + std::to_string(test.lineHeight));
        const TextSpec spec{.size = 80,
                            .weight = FontWeight::bold,
                            .family = "Inter",
                            .alignment = TextAlign::center,
                            .lineHeight = test.lineHeight};
        // The board's result is worked out first and the element's frame is built from it, so the
        // editor is compared with the height that this very text needs and not with a fixed one.
        const TextLayout::BoundedText board = boardText(test.text, spec, 600);
        const double height = std::ceil(board.frame.height());
        // Everything is placed around y = 500. With a height of 100 the headline spans 450 to 550,
        // the eyebrow 356 to 416 and the subhead starts at 584. The gap of 34 board pixels is 17
        // points on the canvas, and the editor's padding has to fit inside it.
        const Rect headlineFrame{360, 500 - height / 2, 600, height};
        const Rect eyebrowFrame{360, headlineFrame.minY() - gap - 60, 600, 60};
        const Rect subheadFrame{360, headlineFrame.maxY() + gap, 600, 60};
        // The function refers to this round's frames and spec. It has to be replaced here, before
        // the edits below cause a new layout, since the previous round's values are gone.
        reshape = [&](ComposedSlide& layout) {
            // The layout may already hold an eyebrow or a subhead; they are dropped first so that
            // there is one of each, at the frame chosen here.
            std::erase_if(layout.elements, [](const ElementLayout& element) {
                return element.id == "eyebrow" || element.id == "subhead";
            });
            for (ElementLayout& element : layout.elements) {
                if (element.id == "headline") {
                    element.frame = headlineFrame;
                    element.content = spec;
                }
            }
            for (const auto& [id, frame] :
                 {std::pair{"eyebrow", eyebrowFrame}, std::pair{"subhead", subheadFrame}}) {
                layout.elements.push_back(
                    ElementLayout{.id = id,
                                  .owner = ElementOwner::slide(layout.slideID),
                                  .frame = frame,
                                  .content = TextSpec{.size = 40, .family = "Inter"},
                                  .contentKey = layout.slideID + "/" + id});
            }
        };
        // A new eyebrow for a new layout, whatever the text.
        touch(EditorDesign::hero);
        model->editBoard(EditorDesign::hero, "Edit", std::nullopt, [&](Slide& slide) {
            slide.headline =
                LocalizedText(std::map<std::string, std::string>{{"en-US", test.text}});
        });
        auto canvas = makeCanvas();
        InlineTextEditor& editor = open(*canvas, "headline");
        // Stops the round early: measuring the box makes sense only if the field holds this case's
        // text, size prefixes and markers included.
        ASSERT_EQ(field(editor).markupText(), test.text);

        // The box is the board's text height at half size plus the padding above and below. One
        // point of tolerance covers the rounding up of the height, which is worth at most half a
        // point here.
        EXPECT_NEAR(editor.size().height(), height * 0.5 + 2 * InlineTextEditor::padding, 1.0);
        // Each written line as tall as the board's, in type of its size: a
        // block reaches from its top to the next one's, the last to the
        // bottom margin.
        const QTextDocument& document = *field(editor).document();
        // The loop below walks the board's lines and the field's blocks side by side, so their
        // numbers must agree. This also means that none of these lines wraps: a wrapped line would
        // give the board two lines for one block.
        ASSERT_EQ(static_cast<std::size_t>(document.blockCount()), board.frame.lines.size());
        QTextBlock block = document.begin();
        for (const TextLine& line : board.frame.lines) {
            SCOPED_TRACE(block.text().toStdString());
            const double top = document.documentLayout()->blockBoundingRect(block).top();
            const double bottom =
                block.next().isValid()
                    ? document.documentLayout()->blockBoundingRect(block.next()).top()
                    : document.size().height() - document.documentMargin();
            EXPECT_NEAR(bottom - top, line.height * 0.5, 0.01);
            // The size is asked for at the line's own start, because a size prefix can differ from
            // line to line. It is halved and rounded, as a font's pixel size is a whole number.
            const double size = TextLayout::fontSize(board.attributed, line.begin, 0).size;
            EXPECT_EQ(shownPixelSize(block), static_cast<int>(std::round(size * 0.5)));
            block = block.next();
        }
        const QRectF box = editor.mapRectToScene(QRectF(QPointF(), editor.size()));
        for (const Rect& neighbour : {eyebrowFrame, subheadFrame}) {
            const QRectF shown(neighbour.minX() * 0.5, neighbour.minY() * 0.5,
                               neighbour.width() * 0.5, neighbour.height() * 0.5);
            // QRectF does not count rectangles that merely share an edge as intersecting, so the
            // box may reach up to a neighbour but not over it.
            EXPECT_FALSE(box.intersects(shown))
                << "the box ends at " << box.top() << " and " << box.bottom()
                << ", the text beside it spans " << shown.top() << " to " << shown.bottom();
        }
        // Closes the edit while this round's canvas and layout still exist; the next round builds
        // a new canvas.
        canvas->setEditing(std::nullopt);
    }
}

// The sample's first slide as the engine lays it out.
ComposedSlide sampleHome() {
    // The package is read from disk and laid out by the real engine, so the frames and the spec
    // are those of an actual slide and not the round numbers the fixture sets.
    const Project project = FileProjectStore(samplePackage()).load();
    return SlideLayoutEngine(DeviceCatalog::shared())
        .layout(project, samplePackage(), project.slides.front(), StoreTarget::iphone69(), "en-US");
}

// The bands of rows of `picture` that hold ink: pixels of another colour
// than the corner's, which is the editor's own fill.
int inkBands(const QImage& picture) {
    // Row 2 in the middle column is taken as bare ground. That holds while the text starts lower
    // than that; if a letter covered this pixel, ink and ground would change places.
    const QRgb ground = picture.pixel(picture.width() / 2, 2);
    int bands = 0;
    bool inBand = false;
    for (int y = 0; y < picture.height(); ++y) {
        bool ink = false;
        // Eight pixels at either side are left out, so that what is drawn at the field's edges
        // does not count as ink. The search in a row ends at its first ink pixel.
        for (int x = 8; x < picture.width() - 8 && !ink; ++x) {
            const QRgb pixel = picture.pixel(x, y);
            // The three channels' differences are added up and must pass 96, so the palest edge
            // pixels of smoothed letters still count as ground and do not join two lines into one
            // band.
            ink = std::abs(qRed(pixel) - qRed(ground)) + std::abs(qGreen(pixel) - qGreen(ground)) +
                      std::abs(qBlue(pixel) - qBlue(ground)) >
                  96;
        }
        // A band is counted where an ink row follows a bare one: rows of bare, ink, ink, bare, ink
        // give 2. For this to equal the number of lines, a bare row must lie between two lines and
        // none within one.
        bands += ink && !inBand ? 1 : 0;
        inBand = ink;
    }
    return bands;
}

// Over the sample's first slide, in either appearance, the editor sets its
// lines where the board does, the emphasis markers taking no room, and its
// box stays clear of the eyebrow above and the subhead below.
TEST_F(InlineTextEditorTest, BreaksItsLinesWhereTheBoardDoesAndCoversNoNeighbour) {
    // The three pointers and the spec below point into this slide, so it has to live until the end
    // of the test.
    const ComposedSlide home = sampleHome();
    const ElementLayout* sampleHeadline = home.element("headline", std::nullopt);
    const ElementLayout* eyebrow = home.element("eyebrow", std::nullopt);
    const ElementLayout* subhead = home.element("subhead", std::nullopt);
    // All three are needed: the headline to edit and the two neighbours to keep clear of. The
    // check comes before the first use of a pointer.
    ASSERT_TRUE(sampleHeadline != nullptr && eyebrow != nullptr && subhead != nullptr);
    const TextSpec& spec = std::get<TextSpec>(sampleHeadline->content);
    // Canvas points per board pixel in a 1280 × 800 window: 256 points for
    // the board's 1320 pixels at 100 %, a little less at the fit.
    constexpr double fit = 0.18;
    constexpr double full = 0.194;
    // A line that nearly fills the headline's frame: the frame a hair wider
    // than the line the board sets.
    const std::string filling = "Plan **every** day";
    // Measured with practically no width limit, so the line cannot break. The frame is later made
    // 1.02 times as wide, which leaves 2 % to spare: if the four stars took up room, the field
    // would wrap the line where the board does not.
    const double fillingWidth = boardText(filling, spec, 100'000).frame.lines.front().width;
    struct Case {
        const char* name;
        std::string text;
        double scale;
        double frameWidth;  // 0: the sample's own
    };
    // The same headline is tried at two scales because font sizes are rounded to whole pixels, and
    // a rounding that does no harm at one scale can push a word to the next line at another.
    const Case cases[] = {
        {"the sample's headline at fit", spec.text, fit, 0},
        {"the sample's headline at 100 %", spec.text, full, 0},
        {"a headline that nearly fills its frame", filling, full, fillingWidth * 1.02},
    };
    for (const app::AppearanceSetting appearance :
         {app::AppearanceSetting::light, app::AppearanceSetting::dark}) {
        // Lives for one pass of the outer loop, so the three cases run in one appearance before
        // the other is set.
        const AppearanceScope scope(appearance);
        for (const Case& test : cases) {
            SCOPED_TRACE(std::string(test.name) +
                         (appearance == app::AppearanceSetting::dark ? ", dark" : ", light"));
            ElementLayout element = *sampleHeadline;
            // The sample's slide is not part of this test's project. Giving the element to the
            // hero slide makes the editor read and name the headline written there a few lines
            // below.
            element.owner = ElementOwner::slide(EditorDesign::hero);
            if (test.frameWidth > 0) {
                // Narrows the frame about its own middle and keeps its top and height, so the
                // neighbours above and below stay where they were.
                element.frame = Rect{element.frame.midX() - test.frameWidth / 2,
                                     element.frame.minY(), test.frameWidth, element.frame.height()};
            }
            model->editBoard(EditorDesign::hero, "Edit", std::nullopt, [&](Slide& slide) {
                slide.headline =
                    LocalizedText(std::map<std::string, std::string>{{"en-US", test.text}});
            });
            // Typeset in the width the editor gets, after it was changed, so both break their
            // lines in the same column.
            const TextLayout::BoundedText board = boardText(test.text, spec, element.frame.width());

            QGraphicsScene scene;
            QGraphicsView view(&scene);
            // The editor is built directly, without a canvas, because the canvas would bring the
            // fixture's layout and scale. Adding it to the scene hands over its ownership. The
            // view is declared after the scene and so goes first.
            auto* editor = new InlineTextEditor(*model, element, test.scale);
            scene.addItem(editor);
            view.show();
            ASSERT_EQ(field(*editor).markupText(), test.text);

            const QTextDocument& document = *field(*editor).document();
            // Counts the lines as laid out and not the blocks: one written line that wraps is a
            // single block with several lines.
            int lines = 0;
            for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
                lines += block.layout()->lineCount();
            }
            EXPECT_EQ(lines, static_cast<int>(board.frame.lines.size()));
            QImage shown(field(*editor).size(), QImage::Format_ARGB32_Premultiplied);
            shown.fill(Qt::white);
            // The line count above tells what was laid out, this picture what can be seen. A line
            // scrolled or cut out of the field would still be counted there but would leave no ink
            // here.
            field(*editor).viewport()->render(&shown);
            EXPECT_EQ(inkBands(shown), static_cast<int>(board.frame.lines.size()));

            const QRectF box = editor->mapRectToScene(QRectF(QPointF(), editor->size()));
            for (const ElementLayout* neighbour : {eyebrow, subhead}) {
                const Rect frame = neighbour->frame;
                const QRectF drawn(frame.minX() * test.scale, frame.minY() * test.scale,
                                   frame.width() * test.scale, frame.height() * test.scale);
                // The scene has its origin at the board's corner, so a neighbour's frame times the
                // scale can be compared with the box directly.
                EXPECT_FALSE(box.intersects(drawn))
                    << neighbour->id << ": the box spans " << box.top() << " to " << box.bottom()
                    << ", the text beside it " << drawn.top() << " to " << drawn.bottom();
            }
        }
    }
}

// The two texts differ when emptied. A slide keeps its headline, so only the locale's entry goes
// and the editor stays; an eyebrow is optional, so the whole value goes, its element with it, and
// the editor has nothing left to stand over.
TEST_F(InlineTextEditorTest, EmptyingTheTextRemovesTheLocalesEntryAndAnEmptiedEyebrowCloses) {
    model->editBoard(EditorDesign::hero, "Add", std::nullopt, [](Slide& slide) {
        slide.eyebrow = LocalizedText(std::map<std::string, std::string>{{"en-US", "NEW"}});
    });
    auto canvas = makeCanvas();

    InlineTextEditor& headline = open(*canvas, "headline");
    field(headline).selectAll();
    QTest::keyClick(&field(headline), Qt::Key_Delete);
    // The new layout must arrive before the checks, as it is the moment at which the canvas could
    // put the fallback text into the open field or replace the editor.
    renderer.completeAll();
    // The entry is erased and not stored as an empty string, so this language falls back to
    // another one again.
    EXPECT_EQ(headlineText("en-US"), "<none>");
    // The canvas falls back to another language; the editor stays empty.
    ASSERT_EQ(canvas->inlineTextEditor(), &headline);
    EXPECT_EQ(field(headline).markupText(), "");

    // Opening the eyebrow while the headline is being edited moves the edit over; from here on the
    // headline's reference is no longer used.
    InlineTextEditor& eyebrow = open(*canvas, "eyebrow");
    field(eyebrow).selectAll();
    QTest::keyClick(&field(eyebrow), Qt::Key_Backspace);
    EXPECT_FALSE(slide(EditorDesign::hero).eyebrow.has_value());
    renderer.completeAll();
    // The stored eyebrow is gone with the key press, but the editor goes only now, once a layout
    // without the element has arrived.
    EXPECT_EQ(canvas->inlineTextEditor(), nullptr);
    EXPECT_FALSE(canvas->editing().has_value());
}

TEST_F(InlineTextEditorTest, ALocaleWithoutItsOwnTextShowsTheFallbackAndTheFirstKeyStoresIt) {
    model->editBoard(EditorDesign::hero, "Drop", std::nullopt,
                     [](Slide& slide) { slide.headline.values.erase("de-DE"); });
    // The locale is changed before the canvas is made, so the board is composed in German from the
    // start.
    model->setLocale("de-DE");
    auto canvas = makeCanvas();
    InlineTextEditor& editor = open(*canvas, "headline");
    EXPECT_EQ(field(editor).markupText(), "Write faster");
    field(editor).moveCursor(QTextCursor::End);
    QTest::keyClicks(&field(editor), "!");
    // The first key stores the whole text shown, fallback included, and not just the letter typed.
    // The English value it came from must stay as it was.
    EXPECT_EQ(headlineText("de-DE"), "Write faster!");
    EXPECT_EQ(headlineText("en-US"), "Write faster");
}

TEST_F(InlineTextEditorTest, EscapeAndALossOfFocusClose) {
    // Declared before the canvas on purpose. The layout makes the window the canvas's parent,
    // while the unique_ptr still owns it; being destroyed first, the canvas leaves its parent, and
    // the window does not delete it a second time.
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* other = new QLineEdit;
    layout->addWidget(other);
    auto canvas = makeCanvas();
    layout->addWidget(canvas.get());
    window.show();
    window.activateWindow();
    // makeCanvas activated the canvas as a window of its own. Now that it sits inside this one,
    // the window has to become active again before a focus change means anything.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));

    struct Case {
        const char* name;
        std::function<void(app::MarkupTextEdit&)> leave;
    };
    const std::vector<Case> cases = {
        {"escape", [](app::MarkupTextEdit& edit) { QTest::keyClick(&edit, Qt::Key_Escape); }},
        {"focus elsewhere",
         [other](app::MarkupTextEdit&) { other->setFocus(Qt::MouseFocusReason); }},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::string selected = uid(EditorDesign::hero, "headline");
        // Selected anew in each round, so that the check at its end shows that leaving the text
        // kept the selection. Escape in the canvas itself would clear it.
        model->setSelectedElement(selected);
        InlineTextEditor& editor = open(*canvas, "headline");
        // Without the focus in the field, moving it to the line edit would not be a loss of focus
        // and the second case would pass or fail for the wrong reason.
        ASSERT_TRUE(field(editor).hasFocus());
        test.leave(field(editor));
        EXPECT_FALSE(canvas->editing().has_value());
        EXPECT_EQ(canvas->inlineTextEditor(), nullptr);
        // Closing writes nothing and keeps the selection.
        EXPECT_EQ(undo.stack().count(), 0);
        EXPECT_EQ(model->selectedElement(), selected);
    }
}

TEST_F(InlineTextEditorTest, ARequestForATextStillOnItsWayOpensOnceItIsLaidOut) {
    auto canvas = makeCanvas();
    model->insertText();
    ASSERT_TRUE(model->inlineEditRequest().has_value());
    // The canvas takes note of the request at once, though no layout holds the new element yet.
    // Until one does there is no frame to place a box on, so editing() has a value while
    // inlineTextEditor() is null.
    EXPECT_EQ(canvas->editing(), model->inlineEditRequest()->element);
    EXPECT_EQ(canvas->inlineTextEditor(), nullptr);

    renderer.completeAll();
    ASSERT_NE(canvas->inlineTextEditor(), nullptr);
    EXPECT_EQ(field(*canvas->inlineTextEditor()).markupText(), "New text");
}

// "Write faster!" has 13 characters and leaves the caret at 13; "Agent words" has 11. The caret
// must be brought down to 11, and the next key must build on the new words instead of writing the
// old ones back.
TEST_F(InlineTextEditorTest, AnOutsideChangeWhileOpenIsLoadedNotOverwritten) {
    auto canvas = makeCanvas();
    InlineTextEditor& editor = open(*canvas, "headline");
    field(editor).moveCursor(QTextCursor::End);
    QTest::keyClicks(&field(editor), "!");

    Project changed = model->project();
    changed.modifyBoard(EditorDesign::hero,
                        [](Slide& slide) { slide.headline.values["en-US"] = "Agent words"; });
    // The change comes in as a whole project shown by the model, with the field open and its last
    // typing already stored.
    model->show(changed);
    EXPECT_EQ(field(editor).markupText(), "Agent words");

    // The caret was held to the shorter text, so typing goes on at its end.
    QTest::keyClicks(&field(editor), "?");
    EXPECT_EQ(headlineText("en-US"), "Agent words?");
}

TEST_F(InlineTextEditorTest, KeysSentToTheCanvasEditTheTextAndNotTheBoard) {
    auto canvas = makeCanvas();
    QAction* undoAction = undo.stack().createUndoAction(canvas.get());
    // The shortcut sits on the canvas, so Ctrl+Z could be claimed by the window's undo or by the
    // field's own history. The check further down expects the project's text back.
    undoAction->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    canvas->addAction(undoAction);
    const std::string headline = uid(EditorDesign::hero, "headline");
    model->setSelectedElement(headline);
    InlineTextEditor& editor = open(*canvas, "headline");
    // The field is embedded in the scene, so to Qt the focused widget is the canvas view, which
    // passes keys on to the scene's focus item. The keys below are therefore sent to the canvas.
    ASSERT_EQ(QApplication::focusWidget(), canvas.get());

    // Keys reach the canvas view first, as they do from the keyboard.
    QTest::keyClick(canvas.get(), Qt::Key_End);
    QTest::keyClick(canvas.get(), Qt::Key_Backspace);
    QTest::keyClick(canvas.get(), Qt::Key_Left);
    QTest::keyClicks(canvas.get(), "X");
    // From "Write faster", End and Backspace leave "Write faste", Left steps before the last e,
    // and X goes in there. Had the board taken Backspace, the selected headline would have been
    // removed.
    EXPECT_EQ(headlineText("en-US"), "Write fastXe");
    // Five steps to the left with Shift select "fastX", from the caret just after the X back to
    // the f.
    for (int key = 0; key < 5; ++key) {
        QTest::keyClick(canvas.get(), Qt::Key_Left, Qt::ShiftModifier);
    }
    QTest::keyClick(canvas.get(), Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(headlineText("en-US"), "Write **fastX**e");
    // The burst of typing was one step.
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Edit Headline"});
    // One undo leads back past the typing and the emphasis together, which agrees with the single
    // step listed above.
    QTest::keyClick(canvas.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(field(editor).markupText(), "Write faster");
    EXPECT_EQ(model->selectedElement(), headline);

    // Escape ends the edit and must stop there: a canvas that saw the same key would drop the
    // selection.
    QTest::keyClick(canvas.get(), Qt::Key_Escape);
    EXPECT_EQ(canvas->inlineTextEditor(), nullptr);
    EXPECT_EQ(model->selectedElement(), headline);
    EXPECT_TRUE(slide(EditorDesign::hero).headline.values.contains("en-US"));
}

// What the field shows, a line for each of its lines, with the emphasised
// letters in brackets; the markup, drawn in no colour, is left out.
std::string shownText(const app::MarkupTextEdit& edit) {
    std::string shown;
    const QTextDocument& document = *edit.document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (block != document.begin()) {
            shown += '\n';
        }
        bool emphasised = false;
        for (QTextBlock::iterator part = block.begin(); !part.atEnd(); ++part) {
            const QTextFragment fragment = part.fragment();
            const QTextCharFormat format = fragment.charFormat();
            // The field gives plain letters no foreground of their own, so a set brush means
            // either emphasis or, with alpha 0, hidden markup. The markup is skipped without
            // touching the bracket state.
            const bool coloured = format.hasProperty(QTextFormat::ForegroundBrush);
            if (coloured && format.foreground().color().alpha() == 0) {
                continue;
            }
            // A bracket is written only where the look changes. "Your **day** now" comes out as
            // "Your [day] now", and two emphasised stretches with nothing but markers between them
            // share one pair of brackets.
            if (coloured != emphasised) {
                shown += coloured ? '[' : ']';
                emphasised = coloured;
            }
            shown += fragment.text().toStdString();
        }
        // Closes an emphasis that runs to the end of its line, since the state starts afresh with
        // the next block.
        if (emphasised) {
            shown += ']';
        }
    }
    return shown;
}

// The markers take no room, so the caret stands at one place on screen on
// either side of one: every key must still change what the user sees, and
// what is stored must never hold a marker without its pair.
TEST_F(InlineTextEditorTest, KeysMoveAndEraseTheLettersShownAndKeepTheMarkersPaired) {
    struct Press {
        // One entry is either a key with its modifiers, pressed `times` times, or a text to type.
        // When `typed` is set the key is not looked at.
        Qt::Key key = Qt::Key_unknown;
        Qt::KeyboardModifiers modifiers = Qt::NoModifier;
        int times = 1;
        const char* typed = nullptr;
    };
    const auto key = [](Qt::Key key, int times = 1) { return Press{key, Qt::NoModifier, times}; };
    const auto shift = [](Qt::Key key, int times) { return Press{key, Qt::ShiftModifier, times}; };
    const auto ctrl = [](Qt::Key key, int times = 1) {
        return Press{key, Qt::ControlModifier, times};
    };
    const auto ctrlShift = [](Qt::Key key, int times = 1) {
        return Press{key, Qt::ControlModifier | Qt::ShiftModifier, times};
    };
    // Typing goes in letter by letter, so "**" arrives as two separate stars. The field has to
    // cope with the moment when there is only one.
    const auto type = [](const char* text) { return Press{.typed = text}; };
    struct Case {
        const char* name;
        std::string text;
        std::vector<Press> presses;
        // The markup expected in the project. `shown` is the same text as shownText reads it, so a
        // case fails both when a marker is stored wrongly and when letters get the wrong look.
        std::string stored;
        std::string shown;
    };
    // In raw positions the opening marker is at 10 to 12, the letters at 12 to 18 and the closing
    // marker at 18 to 20. Arrow keys pass letters only: six times Left from the end stops at 12,
    // just after the opening marker, and ten times Right from the start stops at 10, just before
    // it.
    const std::string sorted = "Your day, **sorted**";
    // Here eight times Right passes "Your " and "day" and stops before the closing marker. Delete
    // then takes the comma behind the marker, not a star.
    const std::string day = "Your **day**, sorted";
    const Case cases[] = {
        {"backspace after the closing marker takes the last letter",
         sorted,
         {ctrl(Qt::Key_End), key(Qt::Key_Backspace)},
         "Your day, **sorte**",
         "Your day, [sorte]"},
        {"backspace takes the only emphasised letter with both markers",
         "Your day, **s**",
         {ctrl(Qt::Key_End), key(Qt::Key_Backspace)},
         "Your day, ",
         "Your day, "},
        {"backspace after the opening marker takes the letter before it",
         sorted,
         {ctrl(Qt::Key_End), key(Qt::Key_Left, 6), key(Qt::Key_Backspace)},
         "Your day,**sorted**",
         "Your day,[sorted]"},
        {"delete before the opening marker takes the first letter",
         sorted,
         {ctrl(Qt::Key_Home), key(Qt::Key_Right, 10), key(Qt::Key_Delete)},
         "Your day, **orted**",
         "Your day, [orted]"},
        {"delete takes the only emphasised letter with both markers",
         "Your **s** day",
         {ctrl(Qt::Key_Home), key(Qt::Key_Right, 5), key(Qt::Key_Delete)},
         "Your  day",
         "Your  day"},
        {"delete before the closing marker takes the letter after it",
         day,
         {ctrl(Qt::Key_Home), key(Qt::Key_Right, 8), key(Qt::Key_Delete)},
         "Your **day** sorted",
         "Your [day] sorted"},
        {"left from the end passes the last letter",
         sorted,
         {ctrl(Qt::Key_End), key(Qt::Key_Left), type("X")},
         "Your day, **sorteXd**",
         "Your day, [sorteXd]"},
        {"right from before the opening marker passes the first letter",
         sorted,
         {ctrl(Qt::Key_Home), key(Qt::Key_Right, 11), type("X")},
         "Your day, **sXorted**",
         "Your day, [sXorted]"},
        {"typed after the closing marker, a letter is plain",
         sorted,
         {ctrl(Qt::Key_End), type("!")},
         "Your day, **sorted**!",
         "Your day, [sorted]!"},
        {"typed before the opening marker, a letter is plain",
         sorted,
         {ctrl(Qt::Key_Home), key(Qt::Key_Right, 10), type("X")},
         "Your day, X**sorted**",
         "Your day, X[sorted]"},
        {"typed after the opening marker, a letter is emphasised",
         sorted,
         {ctrl(Qt::Key_End), key(Qt::Key_Left, 6), type("X")},
         "Your day, **Xsorted**",
         "Your day, [Xsorted]"},
        {"typed before the closing marker, a letter is emphasised",
         sorted,
         {ctrl(Qt::Key_End), key(Qt::Key_Left), key(Qt::Key_Right), type("X")},
         "Your day, **sortedX**",
         "Your day, [sortedX]"},
        {"a selection from plain letters into emphasised ones, erased",
         sorted,
         {ctrl(Qt::Key_Home), key(Qt::Key_Right, 5), shift(Qt::Key_Right, 8),
          key(Qt::Key_Backspace)},
         "Your **ted**",
         "Your [ted]"},
        {"a selection from emphasised letters into plain ones, typed over",
         day,
         {ctrl(Qt::Key_Home), key(Qt::Key_Right, 6), shift(Qt::Key_Right, 4), type("X")},
         "Your **dX**sorted",
         "Your [dX]sorted"},
        {"a selection of the emphasised word, deleted",
         sorted,
         {ctrl(Qt::Key_End), shift(Qt::Key_Left, 6), key(Qt::Key_Delete)},
         "Your day, ",
         "Your day, "},
        {"a selection from plain letters into emphasised ones, pasted over",
         sorted,
         {ctrl(Qt::Key_Home), key(Qt::Key_Right, 5), shift(Qt::Key_Right, 8), ctrl(Qt::Key_V)},
         "Your night **ted**",
         "Your night [ted]"},
        {"a selection over a whole pair, typed over",
         day,
         {ctrl(Qt::Key_Home), key(Qt::Key_Right, 4), shift(Qt::Key_Right, 5), type("X")},
         "YourX sorted",
         "YourX sorted"},
        {"ctrl+backspace after the emphasised word takes it with its markers",
         sorted,
         {ctrl(Qt::Key_End), ctrl(Qt::Key_Backspace)},
         "Your day, ",
         "Your day, "},
        // A line's size prefix is hidden markup too.
        {"home then a letter on a line with a size prefix",
         "{0.7}Small **big**",
         {key(Qt::Key_Home), type("X")},
         "{0.7}XSmall **big**",
         "XSmall [big]"},
        {"backspace at a line's start joins it to the line before, at that one's size",
         "{0.7}Small\n{1.3}Big",
         {ctrl(Qt::Key_End), key(Qt::Key_Home), key(Qt::Key_Backspace)},
         "{0.7}SmallBig",
         "SmallBig"},
        {"delete at a line's end joins the next one to it, at its size",
         "{0.7}Small\n{1.3}Big",
         {ctrl(Qt::Key_Home), key(Qt::Key_End), key(Qt::Key_Delete)},
         "{0.7}SmallBig",
         "SmallBig"},
        // What the Slide panel teaches: words wrapped in ** take the accent.
        {"typing ** around a word accents it and the letters after are plain",
         "Your day",
         {ctrl(Qt::Key_End), type(" **done**"), type("!")},
         "Your day **done**!",
         "Your day [done]!"},
        {"typing ** on either side of a word accents it",
         "Plan your day",
         {ctrl(Qt::Key_End), key(Qt::Key_Left, 3), type("**"), ctrl(Qt::Key_End), type("**")},
         "Plan your **day**",
         "Plan your [day]"},
        // The size prefix and the markers are passed by every key as if they
        // were not there: the caret stands at one place on screen on either
        // side of them.
        {"delete at a small line's start takes its first letter and keeps its size",
         "{0.7}Small",
         {key(Qt::Key_Home), key(Qt::Key_Delete)},
         "{0.7}mall",
         "mall"},
        {"delete at the start of a small second line takes its first letter",
         "Big\n{0.7}Small",
         {ctrl(Qt::Key_End), key(Qt::Key_Home), key(Qt::Key_Delete)},
         "Big\n{0.7}mall",
         "Big\nmall"},
        {"delete at a small Japanese line's start takes its first letter",
         "{0.7}毎日を整理",
         {key(Qt::Key_Home), key(Qt::Key_Delete)},
         "{0.7}日を整理",
         "日を整理"},
        {"delete at a small Hebrew line's start takes its first letter",
         "{0.7}היום שלך",
         {key(Qt::Key_Home), key(Qt::Key_Delete)},
         "{0.7}יום שלך",
         "יום שלך"},
        {"backspace at a small line's start, come back to, joins it to the line before",
         "{0.7}Small\n{1.3}Big",
         {ctrl(Qt::Key_End), key(Qt::Key_Home), key(Qt::Key_Right), key(Qt::Key_Left),
          key(Qt::Key_Backspace)},
         "{0.7}SmallBig",
         "SmallBig"},
        {"backspace after an emphasis opening a small line joins it to the line before",
         "{0.7}Small\n{1.3}**Big**",
         {ctrl(Qt::Key_End), key(Qt::Key_Home), key(Qt::Key_Right), key(Qt::Key_Left),
          key(Qt::Key_Backspace)},
         "{0.7}Small**Big**",
         "Small[Big]"},
        {"backspace at the start of the first line, come back to, keeps its size",
         "{0.7}Small",
         {key(Qt::Key_Home), key(Qt::Key_Right), key(Qt::Key_Left), key(Qt::Key_Backspace),
          type("X")},
         "{0.7}XSmall",
         "XSmall"},
        {"a small line's words selected from its start and typed over keep its size",
         "{0.7}Small **big**",
         {key(Qt::Key_Home), shift(Qt::Key_End, 1), type("Tiny")},
         "{0.7}Tiny",
         "Tiny"},
        {"all of a small line selected and typed over keeps its size",
         "{0.7}Small **big**",
         {ctrl(Qt::Key_A), type("Tiny")},
         "{0.7}Tiny",
         "Tiny"},
        {"a small second line's words selected from its end and typed over keep its size",
         "Big\n{0.7}Small",
         {ctrl(Qt::Key_End), shift(Qt::Key_Home, 1), type("Tiny")},
         "Big\n{0.7}Tiny",
         "Big\nTiny"},
        {"a small Arabic line's words typed over keep its size",
         "{0.7}يومك مرتب",
         {key(Qt::Key_Home), shift(Qt::Key_End, 1), type("X")},
         "{0.7}X",
         "X"},
        {"a line split in its words gives both halves its size",
         "{1.3}SmallBig",
         {key(Qt::Key_Home), key(Qt::Key_Right, 5), key(Qt::Key_Return)},
         "{1.3}Small\n{1.3}Big",
         "Small\nBig"},
        {"a Korean line split in its words gives both halves its size",
         "{1.3}하루를 정리",
         {key(Qt::Key_Home), key(Qt::Key_Right, 4), key(Qt::Key_Return)},
         "{1.3}하루를 \n{1.3}정리",
         "하루를 \n정리"},
        // A word move stops where it does in the same words without markup.
        {"ctrl+right passes an emphasis's end as it passes a plain word's",
         "Your day, **sorted** now",
         {ctrl(Qt::Key_Home), ctrl(Qt::Key_Right, 4), type("X")},
         "Your day, **sorted** Xnow",
         "Your day, [sorted] Xnow"},
        {"ctrl+left passes an emphasis's end as it passes a plain word's",
         "Your day, **sorted** now",
         {ctrl(Qt::Key_End), ctrl(Qt::Key_Left, 4), type("X")},
         "Your Xday, **sorted** now",
         "Your Xday, [sorted] now"},
        {"ctrl+shift+right from before an emphasis selects its word and the space after",
         "Your day, **sorted** now",
         {ctrl(Qt::Key_Home), ctrl(Qt::Key_Right, 3), ctrlShift(Qt::Key_Right), type("X")},
         "Your day, Xnow",
         "Your day, Xnow"},
        {"ctrl+right over a Japanese emphasis goes on as over the plain line",
         "毎日を**整理**する",
         {ctrl(Qt::Key_Home), ctrl(Qt::Key_Right, 2), type("X")},
         "毎日を**整理**するX",
         "毎日を[整理]するX"},
        {"ctrl+left over a Hebrew emphasis stops at the next word",
         "היום **שלך** מסודר",
         {ctrl(Qt::Key_Home), ctrl(Qt::Key_Left, 2), type("X")},
         "היום **שלך** Xמסודר",
         "היום [שלך] Xמסודר"},
        {"** typed, ctrl+right over the word, ** accents it",
         "Plan your week",
         {ctrl(Qt::Key_End), ctrl(Qt::Key_Left), type("**"), ctrl(Qt::Key_Right), type("**")},
         "Plan your **week**",
         "Plan your [week]"},
        {"** typed, ctrl+shift+right over the word and right, ** accents it",
         "Plan your week",
         {ctrl(Qt::Key_End), ctrl(Qt::Key_Left), type("**"), ctrlShift(Qt::Key_Right),
          key(Qt::Key_Right), type("**")},
         "Plan your **week**",
         "Plan your [week]"},
        {"** typed after a word, ctrl+left over it, ** accents it",
         "Plan your week",
         {ctrl(Qt::Key_End), type("**"), ctrl(Qt::Key_Left), type("**")},
         "Plan your **week**",
         "Plan your [week]"},
        {"** typed and left stores no empty pair",
         "Plan your week",
         {ctrl(Qt::Key_End), ctrl(Qt::Key_Left), type("**")},
         "Plan your week",
         "Plan your week"},
        {"** typed, then a letter elsewhere, stores no empty pair",
         "Plan your week",
         {ctrl(Qt::Key_End), ctrl(Qt::Key_Left), type("**"), ctrl(Qt::Key_Home), type("X")},
         "XPlan your week",
         "XPlan your week"},
        {"** typed, ctrl+right over a Korean word, ** accents it",
         "하루를 정리",
         {ctrl(Qt::Key_End), ctrl(Qt::Key_Left), type("**"), ctrl(Qt::Key_Right), type("**")},
         "하루를 **정리**",
         "하루를 [정리]"},
        // Right to left, ctrl+right goes back a word and ctrl+left on.
        {"** typed, ctrl+left over an Arabic word, ** accents it",
         "يومك مرتب",
         {ctrl(Qt::Key_End), ctrl(Qt::Key_Right), type("**"), ctrl(Qt::Key_Left), type("**")},
         "يومك **مرتب**",
         "يومك [مرتب]"},
    };
    // Used by the case that pastes over a selection. Eight letters from the fifth on are "day,
    // sor", so what is left is "Your night " with "ted" still emphasised.
    QGuiApplication::clipboard()->setText(QStringLiteral("night "));
    auto canvas = makeCanvas();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // The text is written while no editor is open, so each case starts from its own words and
        // not from what the last one left.
        model->editBoard(EditorDesign::hero, "Write", std::nullopt,
                         [&](Slide& slide) { slide.headline.values["en-US"] = test.text; });
        InlineTextEditor& editor = open(*canvas, "headline");
        // Guards the case's starting point: the presses count letters, and on another text they
        // would land elsewhere.
        ASSERT_EQ(field(editor).markupText(), test.text);
        for (const Press& press : test.presses) {
            // A typed text is repeated like a key; with the default of one it goes in once.
            for (int count = 0; count < press.times; ++count) {
                if (press.typed != nullptr) {
                    QTest::keyClicks(&field(editor), press.typed);
                } else {
                    QTest::keyClick(&field(editor), press.key, press.modifiers);
                }
            }
        }
        // The stored text is read before Escape, so it must be right while the editor is still
        // open and not only after some tidying at its close.
        EXPECT_EQ(headlineText("en-US"), test.stored);
        EXPECT_EQ(shownText(field(editor)), test.shown);
        QTest::keyClick(&field(editor), Qt::Key_Escape);
        // A canvas that still held the editor would carry the caret and the field's state into the
        // next case.
        ASSERT_EQ(canvas->inlineTextEditor(), nullptr);
    }
}

// Where a field position shows: the markup before it takes no place.
int shownPosition(const QString& text, int position) {
    int shown = position;
    for (const app::HiddenMarkup::Stretch& stretch : app::HiddenMarkup::of(text)) {
        // Takes off the part of a stretch that lies before the position: nothing when the stretch
        // starts later, all of it when it ends earlier, a share when the position is inside. In
        // "Your day, **sorted**" position 20 becomes 20 - 2 - 2 = 16, while 10 and 12 both become
        // 10, the same place on screen.
        shown -= std::clamp(position, stretch.start, stretch.end) - stretch.start;
    }
    return shown;
}

// A word move's stops over a text, from one of its ends: the caret and the
// selection's anchor after each press, where they show, until a press moves
// nothing.
struct WordMove {
    const char* name;
    // Pressed with Ctrl before the walk, so Home and End go to an end of the whole text and not of
    // a line, and a selection left by the previous move is dropped.
    Qt::Key start;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
};

std::vector<std::pair<int, int>> wordStops(QTextEdit& field, const WordMove& move) {
    // The raw text has one character per document position, a paragraph separator between lines
    // included, so cursor positions index it directly. Reading it once will do, as word moves
    // change no text.
    const QString text = field.document()->toRawText();
    QTest::keyClick(&field, move.start, Qt::ControlModifier);
    std::vector<std::pair<int, int>> stops;
    constexpr int enoughPresses = 40;
    // The limit keeps the walk finite should a key go back and forth. These texts have only a few
    // words, so a proper walk ends long before it.
    for (int press = 0; press < enoughPresses; ++press) {
        QTest::keyClick(&field, move.key, move.modifiers);
        const QTextCursor cursor = field.textCursor();
        const std::pair<int, int> stop{shownPosition(text, cursor.anchor()),
                                       shownPosition(text, cursor.position())};
        // Two equal stops in a row end the walk. A press that crosses nothing but a marker looks
        // just like that, so such a press shortens the list and makes it differ from the plain
        // field's. A walk that starts at the far end still records one stop.
        if (!stops.empty() && stops.back() == stop) {
            break;
        }
        // The anchor goes in beside the caret so that moves with Shift are checked as selections;
        // without Shift the two are equal.
        stops.push_back(stop);
    }
    return stops;
}

// Ctrl+Right and Ctrl+Left, with Shift too, stop at the words the user sees:
// on a text with markup, at each place where the same keys stop in a plain
// field holding the same words without it. Qt takes a marker for a word of
// its own; no move may stop once more at an emphasis, or once less.
TEST_F(InlineTextEditorTest, WordMovesStopWhereTheyDoInTheWordsShown) {
    const std::vector<std::pair<const char*, std::string>> texts = {
        {"an emphasis in the middle", "Your day, **sorted** now"},
        {"an emphasis at the start", "**Sorted** day, now"},
        {"an emphasis at the end", "Your day is **sorted**"},
        {"an emphasis before punctuation", "Your **day**, sorted now!"},
        {"an emphasis after punctuation", "Done: **sorted**."},
        {"an emphasis on part of a word", "un**sorted** day"},
        {"two emphases side by side", "**Your** **day**"},
        {"small lines with emphases", "{0.7}Your **day**\n{1.3}sorted **now** then"},
        {"a Japanese emphasis", "毎日を**整理**する"},
        {"a Korean emphasis", "하루를 **정리** 완료"},
        {"a Hebrew emphasis", "היום **שלך** מסודר"},
        {"an Arabic emphasis", "يومك **مرتب** الآن"},
    };
    const Qt::KeyboardModifiers shift = Qt::ControlModifier | Qt::ShiftModifier;
    // Both directions are tried from both ends because in right-to-left text Ctrl+Left goes
    // forwards. The walks that seem to lead nowhere in English are the long ones in Hebrew and
    // Arabic.
    const WordMove moves[] = {
        {"ctrl+right from the start", Qt::Key_Home, Qt::Key_Right, Qt::ControlModifier},
        {"ctrl+left from the start", Qt::Key_Home, Qt::Key_Left, Qt::ControlModifier},
        {"ctrl+right from the end", Qt::Key_End, Qt::Key_Right, Qt::ControlModifier},
        {"ctrl+left from the end", Qt::Key_End, Qt::Key_Left, Qt::ControlModifier},
        {"ctrl+shift+right from the start", Qt::Key_Home, Qt::Key_Right, shift},
        {"ctrl+shift+left from the end", Qt::Key_End, Qt::Key_Left, shift},
    };
    auto canvas = makeCanvas();
    for (const auto& [name, text] : texts) {
        SCOPED_TRACE(name);
        model->editBoard(EditorDesign::hero, "Write", std::nullopt,
                         [&](Slide& slide) { slide.headline.values["en-US"] = text; });
        InlineTextEditor& editor = open(*canvas, "headline");
        ASSERT_EQ(field(editor).markupText(), text);
        QString words = field(editor).document()->toRawText();
        const std::vector<app::HiddenMarkup::Stretch> markup = app::HiddenMarkup::of(words);
        // Removed from the last stretch to the first: taking out an early one would shift the
        // positions of those after it.
        for (auto stretch = markup.rbegin(); stretch != markup.rend(); ++stretch) {
            words.remove(stretch->start, stretch->end - stretch->start);
        }
        QTextEdit plain;
        // The plain field is filled from the same characters, with separators turned into line
        // breaks, so both fields have the same lines and differ in the markup alone.
        plain.setPlainText(words.replace(QChar::ParagraphSeparator, QLatin1Char('\n')));
        for (const WordMove& move : moves) {
            SCOPED_TRACE(move.name);
            // Qt's own word moves in the plain field are the measure, so no stops are written down
            // here. Positions are compared as shown, which for a text without markup are the raw
            // ones.
            EXPECT_EQ(wordStops(field(editor), move), wordStops(plain, move));
        }
        QTest::keyClick(&field(editor), Qt::Key_Escape);
        ASSERT_EQ(canvas->inlineTextEditor(), nullptr);
    }
}

// Whether the text holds as many markers as it pairs, as the board reads
// them.
bool markersPaired(const std::string& text) {
    std::size_t markers = 0;
    std::size_t lineStart = 0;
    for (;;) {
        const std::size_t lineEnd = text.find('\n', lineStart);
        // The view is taken one line at a time, as the markup is read by line. On the last line,
        // where no break is found, it runs to the end of the text.
        const std::string_view line = std::string_view(text).substr(
            lineStart, lineEnd == std::string::npos ? std::string::npos : lineEnd - lineStart);
        for (const TextMarkup::Span& span : TextMarkup::spans(line)) {
            markers += span.marker ? 1 : 0;
        }
        // The verdict falls after the last line, on the sum over all lines: an even number of
        // markers passes. An empty text has one empty line, no markers, and passes too.
        if (lineEnd == std::string::npos) {
            return markers % 2 == 0;
        }
        lineStart = lineEnd + 1;
    }
}

// Keys are one way of changing the text among many: a copy and a paste, a
// drop, a drag within the field or away from it, an input method. Whichever
// way a change comes, it shows, and the text stored keeps its markers
// paired and the look of the letters it leaves alone.
TEST_F(InlineTextEditorTest, EveryWayOfChangingTheTextKeepsTheMarkersPaired) {
    using Act = std::function<void(InlineTextEditor&, app::MarkupTextEdit&)>;
    // Sets raw positions that count stars and prefixes, unlike the key cases above. That is how a
    // selection can hold one marker and not its partner.
    const auto select = [](app::MarkupTextEdit& edit, int anchor, int position) {
        QTextCursor cursor(edit.document());
        cursor.setPosition(anchor);
        cursor.setPosition(position, QTextCursor::KeepAnchor);
        edit.setTextCursor(cursor);
    };
    const auto caretAt = [&select](app::MarkupTextEdit& edit, int position) {
        select(edit, position, position);
    };
    // The commit replaces `length` characters beginning `from` places away from the cursor, so -3
    // and 3 mean the three characters before it. With both at 0 the words are just inserted, over
    // a selection if there is one. A preedit text is shown but not yet committed.
    const auto inputMethod = [](app::MarkupTextEdit& edit, const QString& preedit,
                                const QString& commit, int from = 0, int length = 0) {
        QInputMethodEvent event(preedit, {});
        event.setCommitString(commit, from, length);
        QApplication::sendEvent(&edit, &event);
    };
    // Goes through the real clipboard, so the field sees plain text with stars in it, as it would
    // from another program.
    const auto pasteText = [](app::MarkupTextEdit& edit, const QString& text) {
        QGuiApplication::clipboard()->setText(text);
        edit.paste();
    };
    // "day, **so" of "Your day, **sorted**": the opening marker and not its
    // pair.
    const int from = 5;
    // Position 5 is the d of "day" and 14 lies between "so" and "rted": 5 + 5 for "day, ", 2 for
    // the marker, 2 for "so".
    const int to = 14;
    struct Case {
        const char* name;
        std::string text;
        Act act;
        std::string stored;
        std::string shown;
        // What a copy left on the clipboard, when the row copies.
        std::optional<std::string> copied;
        // What the field holds, when it keeps more than is stored.
        std::optional<std::string> held = std::nullopt;
    };
    const std::string sorted = "Your day, **sorted**";
    const Case cases[] = {
        {"a copy across one marker carries the words, and its paste their look", sorted,
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // The clipboard's plain text is "day, so" without stars, yet the paste brings the
             // emphasis back, so the copy must carry the look beside the plain text.
             select(edit, from, to);
             QTest::keyClick(&edit, Qt::Key_C, Qt::ControlModifier);
             caretAt(edit, 20);
             QTest::keyClick(&edit, Qt::Key_V, Qt::ControlModifier);
         },
         "Your day, **sorted**day, **so**", "Your day, [sorted]day, [so]", "day, so"},
        {"a cut across one marker keeps the other", sorted,
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // The cut takes the opening marker along with the words. The letters left behind,
             // "rted", must keep their emphasis, so an opening marker is put back before them.
             select(edit, from, to);
             QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
         },
         "Your **rted**", "Your [rted]", "day, so"},
        {"pasted markup with a lone marker from outside is closed at its end", sorted,
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // The second pair is opened and not closed in the pasted text. Its closing marker
             // goes at the end of the paste; otherwise the emphasis would run on into "Your day,
             // ".
             caretAt(edit, 0);
             pasteText(edit, QStringLiteral("**New** and **old "));
         },
         "**New** and **old **Your day, **sorted**", "[New] and [old ]Your day, [sorted]",
         std::nullopt},
        {"pasted emphasised words keep their look inside an emphasised word", sorted,
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // Position 15 lies between "sor" and "ted". The letters around it are emphasised
             // already, so the pasted word needs no markers, and keeping them would turn its own
             // emphasis off.
             caretAt(edit, 15);
             pasteText(edit, QStringLiteral("**big**"));
         },
         "Your day, **sorbigted**", "Your day, [sorbigted]", std::nullopt},
        {"a line break typed over a selection across one marker", sorted,
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // The break replaces "day, **so", and the rest of the emphasised word moves to the
             // second line with a marker pair of its own.
             select(edit, from, to);
             QTest::keyClick(&edit, Qt::Key_Return);
         },
         "Your \n**rted**", "Your \n[rted]", std::nullopt},
        {"a drag within the field moves the words with their look", sorted,
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // The target, 20, is a position in the text before the move. The words land after
             // "rted", and both halves of the former emphasis end up with a full pair.
             select(edit, from, to);
             edit.moveSelection(20);
         },
         "Your **rted**day, **so**", "Your [rted]day, [so]", std::nullopt},
        {"a drag moved away to another program takes its words, not one marker", sorted,
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             select(edit, from, to);
             // What Qt's own drag does once another program takes the move.
             edit.textCursor().removeSelectedText();
         },
         "Your **rted**", "Your [rted]", std::nullopt},
        {"a drop from outside with a lone marker is closed at its end", sorted,
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // The data must outlive both events, which only point to it. The place comes from the
             // caret's rectangle at the text's start, in viewport coordinates, so the events go to
             // the viewport. The enter event comes first, as it does in a real drop.
             QMimeData data;
             data.setText(QStringLiteral("a **b "));
             QTextCursor start(edit.document());
             const QPoint at = edit.cursorRect(start).center();
             QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(edit.viewport(), &enter);
             QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
             QApplication::sendEvent(edit.viewport(), &drop);
         },
         "a **b **Your day, **sorted**", "a [b ]Your day, [sorted]", std::nullopt},
        {"an input method's words over a selection across one marker", sorted,
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // Committed words replace the selection without a key event, so pairing the markers
             // cannot be left to the key handling alone.
             select(edit, from, to);
             inputMethod(edit, {}, QStringLiteral("night, "));
         },
         "Your night, **rted**", "Your night, [rted]", std::nullopt},
        {"an input method replacing letters before the caret and a marker", sorted,
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // The three characters before position 20 are "d**", a letter and the closing marker.
             // The X takes the letter's place, and the marker has to come back after it.
             caretAt(edit, 20);
             inputMethod(edit, {}, QStringLiteral("X"), -3, 3);
         },
         "Your day, **sorteX**", "Your day, [sorteX]", std::nullopt},
        {"an input method's composition over a selection, then its words", sorted,
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // The composition already removes the selection, and only the second event brings the
             // final words. The markers must be right after both, with the preedit text not stored
             // in between.
             select(edit, from, to);
             inputMethod(edit, QStringLiteral("に"), {});
             inputMethod(edit, {}, QStringLiteral("にち"));
         },
         "Your にち**rted**", "Your にち[rted]", std::nullopt},
        {"delete between two single stars takes the letter and a star", "*a*",
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // Home and Right put the caret between the first star and the letter. Taking only the
             // letter would bring the two stars together as a marker without a partner, so one
             // star goes with it.
             QTest::keyClick(&edit, Qt::Key_Home, Qt::ControlModifier);
             QTest::keyClick(&edit, Qt::Key_Right);
             QTest::keyClick(&edit, Qt::Key_Delete);
         },
         "*", "*", std::nullopt},
        {"a star typed beside a lone one opens an emphasis, paired at once", "a*",
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // The second star turns "a*" into a lone opening marker, and the field adds its
             // partner at once. With no letters between them the four stars stay in the field,
             // ready for a word, while the project gets plain "a".
             QTest::keyClick(&edit, Qt::Key_End, Qt::ControlModifier);
             QTest::keyClicks(&edit, "*");
         },
         "a", "a", std::nullopt, "a****"},
        {"a size prefix pasted in the middle of a line is left out", sorted,
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // A size prefix means something only at the start of a line. In the middle it would
             // be seen as letters, so it is dropped and "tiny " goes in.
             caretAt(edit, 5);
             pasteText(edit, QStringLiteral("{0.7}tiny "));
         },
         "Your tiny day, **sorted**", "Your tiny day, [sorted]", std::nullopt},
        {"lines pasted at a line's start leave its size to its words", "{0.7}Small",
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // Position 0 is before the hidden prefix. The prefix must stay with the words it
             // sized and end up on the second line, while "New" becomes a line without one.
             caretAt(edit, 0);
             pasteText(edit, QStringLiteral("New\nOld "));
         },
         "New\n{0.7}Old Small", "New\nOld Small", std::nullopt},
        {"a cut across a line break keeps the first line's size", "{0.7}Small\n{1.3}Big",
         [&](InlineTextEditor&, app::MarkupTextEdit& edit) {
             // Positions 7 to 11 cover "all" and the line break. The joined line can have one size
             // only and keeps the first line's; the second line's prefix, now in the middle, goes.
             select(edit, 7, 11);
             QTest::keyClick(&edit, Qt::Key_X, Qt::ControlModifier);
         },
         "{0.7}SmBig", "SmBig", "all\n"},
        {"delete to the end of a line at its end joins the next one",
         "Your day, **sorted**\nTomorrow",
         [&](InlineTextEditor& editor, app::MarkupTextEdit& edit) {
             // Position 20 is the end of the first line, after the closing marker. With nothing
             // left to erase on the line, the key takes the line break.
             caretAt(edit, 20);
             // The platform names the key: Ctrl+K under X11, none offscreen.
             editor.eraseAsKey(QKeySequence::DeleteEndOfLine);
         },
         "Your day, **sorted**Tomorrow", "Your day, [sorted]Tomorrow", std::nullopt},
    };
    auto canvas = makeCanvas();
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // An earlier row's copy must not be able to satisfy a later row's check of the clipboard.
        QGuiApplication::clipboard()->clear();
        model->editBoard(EditorDesign::hero, "Write", std::nullopt,
                         [&](Slide& slide) { slide.headline.values["en-US"] = test.text; });
        InlineTextEditor& editor = open(*canvas, "headline");
        ASSERT_EQ(field(editor).markupText(), test.text);
        test.act(editor, field(editor));
        EXPECT_EQ(headlineText("en-US"), test.stored);
        // Read from the stored text by the board's own markup reader, so it holds whatever the
        // expected string of a row says.
        EXPECT_TRUE(markersPaired(headlineText("en-US")));
        // Field and project normally agree. A row sets `held` when the field keeps an empty pair
        // that is not stored.
        EXPECT_EQ(field(editor).markupText(), test.held.value_or(test.stored));
        EXPECT_EQ(shownText(field(editor)), test.shown);
        if (test.copied) {
            EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), *test.copied);
        }
        QTest::keyClick(&field(editor), Qt::Key_Escape);
        ASSERT_EQ(canvas->inlineTextEditor(), nullptr);
    }
}

TEST(InlineTextLook, FollowsTheSpecsFontColourAlignmentAndSpacingOnly) {
    // The pitch is the board's: the line height of the shown size, below
    // the font's own spacing too, and taller for stickers.
    struct Case {
        const char* name;
        double lineHeight;
        EmphasisStyle emphasis;
        TextAlign alignment;
        // Worked out from the size shown, 100 × 0.5 = 50 pixels: 50 × 1.2 is 60, 50 × 1.5 is 75,
        // and stickers take 50 × 1.18 = 59.
        double pitch;
        Qt::Alignment expected;
    };
    const std::vector<Case> cases = {
        {"tight lines", 1.0, EmphasisStyle::color, TextAlign::left, 50, Qt::AlignLeft},
        {"1.2 lines", 1.2, EmphasisStyle::color, TextAlign::center, 60, Qt::AlignHCenter},
        {"loose lines", 1.5, EmphasisStyle::marker, TextAlign::right, 75, Qt::AlignRight},
        {"sticker lines", 1.0, EmphasisStyle::sticker, TextAlign::left, 50 * 1.18, Qt::AlignLeft},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Tracking and uppercase are set on purpose although the look must leave them out. With
        // their defaults here, the checks on letter spacing and capitalisation would pass even if
        // the look followed them.
        const ElementLayout element{.content = TextSpec{.size = 100,
                                                        .weight = FontWeight::semibold,
                                                        .family = "Noto Serif",
                                                        .color = RGBColor{1, 0, 0, 0.5},
                                                        .alignment = test.alignment,
                                                        .lineHeight = test.lineHeight,
                                                        .tracking = 0.2,
                                                        .uppercase = true,
                                                        .emphasisStyle = test.emphasis,
                                                        .italic = true}};
        const app::InlineTextLook look = app::InlineTextLook::of(element, 0.5, QPalette());
        EXPECT_EQ(look.font.family(), "Noto Serif");
        EXPECT_EQ(look.font.pixelSize(), 50);
        EXPECT_EQ(look.font.weight(), QFont::DemiBold);
        EXPECT_TRUE(look.font.italic());
        EXPECT_EQ(look.font.letterSpacing(), 0);
        EXPECT_EQ(look.font.capitalization(), QFont::MixedCase);
        // The alpha of 0.5 is kept, so half-transparent type is edited half-transparent as well.
        EXPECT_EQ(look.color, QColor::fromRgbF(1, 0, 0, 0.5));
        EXPECT_EQ(look.alignment, test.expected);
        EXPECT_NEAR(look.linePitch, test.pitch, 1e-9);
    }

    QPalette palette;
    palette.setColor(QPalette::Text, QColor(20, 30, 40));
    // An element that holds no text spec must still give a usable look: bold, centred, in the
    // palette's text colour. Its 10 pixels at a scale of 0.25 correspond to type of 40 board
    // pixels.
    const ElementLayout noSpec{.kind = ElementLayout::Kind::shape, .content = ShapeSpec{}};
    const app::InlineTextLook fallback = app::InlineTextLook::of(noSpec, 0.25, palette);
    EXPECT_EQ(fallback.font.pixelSize(), 10);
    EXPECT_EQ(fallback.font.weight(), QFont::Bold);
    EXPECT_EQ(fallback.color, QColor(20, 30, 40));
    EXPECT_EQ(fallback.alignment, Qt::AlignHCenter);
    EXPECT_GE(fallback.linePitch, 10);
}

TEST_F(InlineTextEditorTest, GoldenOverARotatedText) {
    turn = 8;
    // A caret that does not blink, whatever the time between focus and
    // picture.
    const ScopeExit flashing([flash = QApplication::cursorFlashTime()] {
        QApplication::setCursorFlashTime(flash);
    });
    QApplication::setCursorFlashTime(0);
    auto canvas = makeCanvas();
    open(*canvas, "headline");
    const QImage shown = grabbed(*canvas);
    // The cut-out is centred on the headline: 130 + 400 / 2 is 330 and 170 + 160 / 2 is 250. It is
    // wide and high enough for the box at 8 degrees and leaves the rest of the board out of the
    // comparison.
    const QPoint corner = canvas->mapFromScene(QPointF(130, 170));
    EXPECT_TRUE(
        matchesEditorGolden(shown.copy(QRect(corner, QSize(400, 160))), "inline-text-editor"));
}

}  // namespace
}  // namespace kelto::testing
