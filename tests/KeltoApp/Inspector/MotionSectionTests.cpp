/*
 * Drives the motion section of a creative's inspector panel, whose one button turns a still into a
 * moving creative and back. Each test sets up the project and the model's playback state, clicks
 * the button, and reads the stored motion, the playback state and the undo labels. The button's
 * text follows the model, so an undo has to turn it back as well.
 */
#include <gtest/gtest.h>

#include <QPushButton>

#include "InspectorFixture.hpp"
#include "KeltoApp/Inspector/MotionSection.hpp"
#include "KeltoApp/Inspector/SecondaryLabel.hpp"

namespace kelto::app {
namespace {

using testing::EditorDesign;
using testing::editorDesignWith;

using WaveMap = std::map<std::string, std::vector<Wave>>;

class MotionSectionTest : public testing::InspectorFixture {
protected:
    // The fixture's creative as a still, with a device or without.
    void stillCreative(bool withDevice) {
        // Taking the motion away makes the fixture's creative a still, which the tests of Make It
        // Move have to start from.
        model->setProject(editorDesignWith([&](Project& project) {
            Creative& art = project.creatives[0];
            art.motion.reset();
            if (withDevice) {
                art.slide.device = DeviceSlot{.screenshot = "captures/{locale}/home.png"};
            }
        }));
    }
    MotionSection& motionOfTheCreative() {
        return panelFor(EditorDesign::creative).motionSection();
    }
    // Dereferences the creative unchecked, so it can't be called once the board is deleted.
    std::optional<Motion> motion() const {
        return model->project().creative(EditorDesign::creative)->motion;
    }
};

TEST_F(MotionSectionTest, MakeItMoveWritesTheStarterMotionWithADeviceWaveOnlyForADevice) {
    const Wave camera{.property = MotionProperty::scale, .amplitude = 0.012, .cycles = 1};
    const Wave device{.property = MotionProperty::y, .amplitude = 0.006, .cycles = 2};
    struct Case {
        const char* name;
        bool withDevice;
        WaveMap waves;
    };
    // The camera wave is there in both cases; the device wave joins it only when the slide has a
    // device to move.
    const Case cases[] = {
        {"without a device", false, {{"camera", {camera}}}},
        {"with a device", true, {{"camera", {camera}}, {"device", {device}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stillCreative(c.withDevice);
        MotionSection& section = motionOfTheCreative();
        EXPECT_EQ(section.button().text(), "Make It Move");
        section.button().click();
        EXPECT_EQ(motion(), (Motion{.duration = 10.0, .fps = 30, .waves = c.waves}));
    }
}

TEST_F(MotionSectionTest, ANewMotionPlaysFromTheStartAndUndoesToTheStill) {
    stillCreative(false);
    // A time other than zero beforehand, so that 0.0 after the click proves a rewind.
    model->setMotionTime(3.0);
    MotionSection& section = motionOfTheCreative();
    section.button().click();
    EXPECT_EQ(model->motionTime(), 0.0);
    EXPECT_TRUE(model->isPlayingMotion());
    EXPECT_EQ(section.button().text(), "Make It a Still");
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Make It Move"});
    // The same section is kept across the undo: its button must change back without the panel
    // being asked for again.
    undo.stack().undo();
    EXPECT_EQ(motion(), std::nullopt);
    EXPECT_EQ(section.button().text(), "Make It Move");
}

TEST_F(MotionSectionTest, MakeItAStillStopsPlaybackAndClearsTheTime) {
    // No stillCreative here: the fixture's creative already moves, which is what the button needs
    // to offer the way back.
    model->setSelection(EditorDesign::creative);
    model->setMotionTime(1.5);
    model->setPlayingMotion(true);
    motionOfTheCreative().button().click();
    EXPECT_EQ(motion(), std::nullopt);
    EXPECT_FALSE(model->isPlayingMotion());
    // A still has no time at all, so the time is cleared and not set to zero.
    EXPECT_EQ(model->motionTime(), std::nullopt);
    EXPECT_EQ(undoLabels(), std::vector<std::string>{"Make It a Still"});
}

TEST_F(MotionSectionTest, TheCaptionGivesTheLoopInWholeSeconds) {
    struct Case {
        Motion motion;
        const char* seconds;
    };
    // A default motion gives 10, and 12.25 seconds are told as 12.
    const Case cases[] = {{Motion{}, "10"}, {Motion{.duration = 12.25}, "12"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        model->setProject(
            editorDesignWith([&](Project& project) { project.creatives[0].motion = c.motion; }));
        EXPECT_EQ(motionOfTheCreative().caption().text().toStdString(),
                  std::string("A ") + c.seconds +
                      "-second loop. Play it under the canvas; export writes it as an MP4 "
                      "beside its poster frame.");
    }
}

TEST_F(MotionSectionTest, ACreativeThatHasGoneStopsPlaybackAndStartsNothing) {
    stillCreative(false);
    // Fetched while the creative still exists, so that the click below reaches a section whose
    // board has gone.
    MotionSection& section = motionOfTheCreative();
    model->setPlayingMotion(true);
    model->setMotionTime(2.0);
    model->deleteBoard(EditorDesign::creative);
    // Counted after the deletion, so a step made by deleting isn't blamed on the click.
    const int steps = undoSteps();
    section.button().click();
    EXPECT_FALSE(model->isPlayingMotion());
    EXPECT_EQ(model->motionTime(), std::nullopt);
    EXPECT_EQ(undoSteps(), steps);
}

}  // namespace
}  // namespace kelto::app
