/*
 * Drives a project model through the activity log that an agent appends to, and checks what
 * reaches the feed, the calls in progress and the editor's position. A test writes events to the
 * log and delivers a watcher event; the model then reads on from the offset it stored and applies
 * the lines it finds there. A started call can move the selection, target and mode, a finished or
 * failed one goes to the feed. Sweeps and held follows run on the fixture's clock, so they happen
 * when a test advances it, and advancing by zero runs what waits for the next turn.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <system_error>

#include "LiveFixture.hpp"

namespace kelto::testing {
namespace {

namespace fs = std::filesystem;
using app::Field;
using Mode = app::ProjectModel::Mode;

// Two targets let a test see the model move from the iPhone to the iPad, and the creative "hero"
// gives the agent something to work on that is not among the slides.
Project projectWithCreative() {
    Project project = FixturePackage::sampleProject();
    project.targets = {"ios.iphone-6.9", "ios.ipad-13"};
    project.creatives = {Creative{.canvas = "ios.header", .slide = Slide{.id = "hero"}}};
    return project;
}

class ProjectModelActivity : public LiveFixture {
protected:
    ProjectModelActivity() : LiveFixture(projectWithCreative()) {}

    // Adds no newline of its own, so a test can leave half a line in the log. Binary mode keeps
    // the file's size equal to the bytes passed in, which the offset checks rely on, and the
    // stream closes on return, so the bytes are in the file before a watcher event is delivered.
    void appendRaw(std::string_view bytes) const {
        std::ofstream out(log().url(), std::ios::app | std::ios::binary);
        out << bytes;
    }
    // The ids come in the container's order, not in the order of the log: "older", logged before
    // "newer", is expected after it further down.
    std::vector<std::string> inflightIDs() const {
        std::vector<std::string> ids;
        for (const auto& [id, event] : model->inflight()) {
            ids.push_back(id);
        }
        return ids;
    }
};

TEST_F(ProjectModelActivity, ALineIsAppliedOnceItIsWhole) {
    // The line is cut after 20 bytes and has no newline yet, as a reader would find it in the
    // middle of a write. The offset has to stay at 0, because moving past the first half would
    // leave the second half unreadable as an event.
    const std::string line = JSONCoding<ActivityEvent>::encodeLine(event("split", Phase::started));
    appendRaw(line.substr(0, 20));
    watchers.deliverRelative({".activity.jsonl"});
    EXPECT_TRUE(model->inflight().empty());
    EXPECT_EQ(model->activityOffset().offset, 0U);

    appendRaw(line.substr(20) + "\n");
    watchers.deliverRelative({".activity.jsonl"});
    // The second delivery finds nothing new. Were the line applied twice, the revision below would
    // be 2 instead of 1.
    watchers.deliverRelative({".activity.jsonl"});
    EXPECT_EQ(inflightIDs(), std::vector<std::string>{"split"});
    EXPECT_EQ(model->agentRevision(), 1);
}

// A line that does not parse must not stop the reader: the event behind it still arrives. The
// offset ends at the file's size, so the bad line counts as consumed and is not tried again at the
// next read.
TEST_F(ProjectModelActivity, AGarbledLineIsSkippedAndConsumed) {
    append(event("before", Phase::finished));
    appendRaw("{ not an event\n");
    append(event("after", Phase::finished));
    watchers.deliverRelative({".activity.jsonl"});
    EXPECT_EQ(feedIDs(), (std::vector<std::string>{"before", "after"}));
    EXPECT_EQ(model->activityOffset().offset, fs::file_size(log().url()));
}

TEST_F(ProjectModelActivity, ADeletedLogIsReadFromItsStartWhenItIsBack) {
    agentLogged({event("first", Phase::finished)});
    fs::remove(log().url());
    watchers.deliverRelative({".activity.jsonl"});
    // The cursor falls back to its default as soon as the missing file is noticed. If it kept the
    // old offset, reading the new file would begin beyond its first bytes and "second" would be
    // lost. The feed is not tied to the file and keeps "first".
    EXPECT_EQ(model->activityOffset(), ActivityLog::Cursor{});

    agentLogged({event("second", Phase::finished)});
    EXPECT_EQ(feedIDs(), (std::vector<std::string>{"first", "second"}));
}

TEST_F(ProjectModelActivity, EndedCallsLeaveTheCallsInProgressForTheFeed) {
    ActivityEvent started = event("both", Phase::started);
    started.slide = "share";
    // One read brings the start and the end of "both", so the call is gone from the calls in
    // progress by the time the read is over, yet its start has still moved the selection to
    // "share". "orphan" ends without a start and goes straight to the feed.
    agentLogged({started, event("both", Phase::finished), event("orphan", Phase::finished)});
    EXPECT_TRUE(model->inflight().empty());
    EXPECT_EQ(feedIDs(), (std::vector<std::string>{"both", "orphan"}));
    // Followed once, for its start.
    EXPECT_EQ(model->agentRevision(), 1);
    EXPECT_EQ(model->selection(), "share");
    // The events carry the clock's current time, as no age was given to them, so the last event's
    // time equals now.
    EXPECT_EQ(model->lastAgentEvent(), runtime.now());
}

TEST_F(ProjectModelActivity, TheFeedKeepsTheNewestSixty) {
    std::vector<ActivityEvent> events;
    // Calls 0 to 60 make 61 events, one more than the feed holds, so the oldest, "call-0", has to
    // fall out and "call-1" becomes the front.
    for (int call = 0; call < 61; ++call) {
        events.push_back(event("call-" + std::to_string(call), Phase::finished));
    }
    observer.clear();
    agentLogged(events);
    ASSERT_EQ(model->feed().size(), 60U);
    EXPECT_EQ(model->feed().front().id, "call-1");
    EXPECT_EQ(model->feed().back().id, "call-60");
    // However many events a single read brings, observers of the feed hear of it once.
    EXPECT_EQ(observer.count(Field::feed), 1U);
}

TEST_F(ProjectModelActivity, StaleCallsAreSweptHalfASecondAfterTheyTurnTwoMinutesOld) {
    observer.clear();
    // The third argument is the event's age in seconds. At 130 it is past the limit of 120 before
    // the model has even read it.
    agentLogged({event("ancient", Phase::started, 130)});
    // Followed and dropped in the same read.
    EXPECT_EQ(model->agentRevision(), 1);
    EXPECT_TRUE(model->inflight().empty());
    // One notice for the call coming in and one for it being dropped. With nothing left in
    // progress no timer may stay behind, which the next check covers.
    EXPECT_EQ(observer.count(Field::inflight), 2U);
    EXPECT_EQ(runtime.nextTimerIn(), std::nullopt);

    agentLogged({event("older", Phase::started, 20), event("newer", Phase::started)});
    // The timer is set for the oldest call: it has 120 - 20 = 100 seconds left, plus the half
    // second of grace, which makes 100.5.
    EXPECT_EQ(runtime.nextTimerIn(), 100.5);
    // After 100.4 seconds "older" is 120.4 seconds old and still listed; the next 0.1 brings it to
    // 120.5 and the sweep takes it.
    runtime.advance(100.4);
    EXPECT_EQ(inflightIDs(), (std::vector<std::string>{"newer", "older"}));
    runtime.advance(0.1);
    EXPECT_EQ(inflightIDs(), std::vector<std::string>{"newer"});
    // "newer" is 100.5 seconds old by now, so the timer set again after the sweep has 120.5 -
    // 100.5 = 20 seconds to run.
    EXPECT_EQ(runtime.nextTimerIn(), 20.0);
    runtime.advance(20.0);
    EXPECT_TRUE(model->inflight().empty());
    EXPECT_EQ(runtime.nextTimerIn(), std::nullopt);
}

// The agent's clock may run ahead of the editor's: a call stamped later than
// now runs from the moment the editor read it, and is swept as any other.
TEST_F(ProjectModelActivity, ACallStampedInTheFutureIsSweptTwoMinutesAfterItWasRead) {
    struct Case {
        std::string id;
        double secondsAhead;
    };
    const std::vector<Case> cases = {
        {"a second ahead", 1.0}, {"an hour ahead", 3600.0}, {"a year ahead", 365.0 * 86400}};
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.id);
        // A negative age puts the stamp ahead of the clock. Counted from its stamp, the call from
        // an hour ahead would stay in progress for 3720 seconds instead of 120.
        agentLogged({event(testCase.id, Phase::started, -testCase.secondsAhead)});
        ASSERT_TRUE(model->currentAgentAction().has_value());
        EXPECT_EQ(model->currentAgentAction()->id, testCase.id);
        // The same 120.5 seconds for each case, however far ahead the stamp lies. Each call is
        // swept before the loop goes on, so the next one starts with nothing in progress and no
        // timer.
        EXPECT_EQ(runtime.nextTimerIn(), 120.5);
        runtime.advance(120.4);
        EXPECT_EQ(inflightIDs(), std::vector<std::string>{testCase.id});
        runtime.advance(0.1);
        EXPECT_TRUE(model->inflight().empty());
        EXPECT_FALSE(model->currentAgentAction().has_value());
        EXPECT_EQ(runtime.nextTimerIn(), std::nullopt);
    }
}

TEST_F(ProjectModelActivity, WithoutFollowingOnlyTheAgentStateChanges) {
    // The started call below names a slide, a target, a locale and an overview tool, each
    // different from where the editor stands, so any part that was followed by mistake would show.
    // What the model knows about the agent, meaning the call in progress and the time of its last
    // event, is still updated.
    model->setFollowAgent(false);
    ActivityEvent started = event("call", Phase::started);
    started.slide = "share";
    started.target = "ios.ipad-13";
    started.locale = "de-DE";
    started.tool = "render_overview";
    agentLogged({started});
    EXPECT_EQ(model->selection(), "intro");
    EXPECT_EQ(model->targetID(), "ios.iphone-6.9");
    EXPECT_EQ(model->locale(), "en-US");
    EXPECT_EQ(model->mode(), Mode::slide);
    EXPECT_EQ(model->agentRevision(), 0);
    EXPECT_TRUE(model->agentTouched().empty());
    EXPECT_EQ(inflightIDs(), std::vector<std::string>{"call"});
    EXPECT_EQ(model->lastAgentEvent(), started.time);

    ActivityEvent renamed = event("call", Phase::finished);
    // The agent's name is taken from the event that ends a call too, not just from a start.
    renamed.agent = "Codex";
    agentLogged({renamed});
    EXPECT_EQ(feedIDs(), std::vector<std::string>{"call"});
    EXPECT_EQ(model->agentName(), "Codex");
}

TEST_F(ProjectModelActivity, FollowsTheAgentToWhatItWorksOn) {
    struct Case {
        std::string name;
        std::optional<std::string> slide;
        std::string tool;
        std::string summary;
        std::string selection;
        Mode mode;
    };
    const std::vector<Case> cases = {
        {"a slide", "share", "slide_upsert", "Edited", "share", Mode::slide},
        {"a creative", "hero", "creative_upsert", "Edited", "hero", Mode::slide},
        {"the looks compared", std::nullopt, "render_overview", "Compared the looks", "intro",
         Mode::looks},
        {"the whole set", std::nullopt, "render_overview", "Rendered the set", "intro",
         Mode::overview},
        {"an overview of one slide", "notes", "render_overview", "Rendered", "notes", Mode::slide},
        {"a slide it does not have", "gone", "render_overview", "Rendered", "intro",
         Mode::overview},
        {"another tool", std::nullopt, "lint", "Linted", "intro", Mode::looks},
    };
    int call = 0;
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.name);
        model->setSelection("intro");
        // Each case begins in the looks view, so that a move to the slide or the overview is
        // visible. The last case stays there: a tool other than the overview, with no slide named,
        // leaves the view alone.
        model->setMode(Mode::looks);
        ActivityEvent started = event("call-" + std::to_string(++call), Phase::started);
        started.slide = testCase.slide;
        started.tool = testCase.tool;
        started.summary = testCase.summary;
        started.target = "ios.ipad-13";
        agentLogged({started});
        EXPECT_EQ(model->selection(), testCase.selection);
        EXPECT_EQ(model->mode(), testCase.mode);
        EXPECT_EQ(model->targetID(), "ios.ipad-13");
        // The mark belongs to the slide the call names and the project has. Where the call names
        // no slide, or "gone", the selection is still "intro" and must not be marked, so both
        // sides are false.
        EXPECT_EQ(model->agentTouched().contains(testCase.selection),
                  testCase.slide == testCase.selection);
        // Puts the target back, because otherwise the next case would find the iPad already chosen
        // and pass without the model having followed anything.
        model->setTargetID("ios.iphone-6.9");
        runtime.advance(2.2);
    }
}

// While the user has anything open, following waits and the marks do not.
// Once the last edit closes, the window follows where the agent went last,
// by a started call or by an outside change of one slide, on the next turn:
// an edit opening on that turn (the focus moving on to another field) holds
// it on. Turning following off drops what waits.
TEST_F(ProjectModelActivity, FollowingWaitsForTheUsersEditsToClose) {
    using Edit = app::ProjectModel::UserEdit;
    model->setUserEdit(Edit::boardText, true);
    ActivityEvent toNotes = event("notes", Phase::started);
    toNotes.slide = "notes";
    toNotes.target = "ios.ipad-13";
    agentLogged({toNotes});
    // An outside change to the one slide "share", arriving while the call to "notes" is still
    // held. The later place wins the selection, but the iPad from the earlier call is kept, as the
    // checks after the last edit closes show.
    Project changed = model->project();
    changed.slides[2].headline = "Agent's";
    model->show(changed);
    EXPECT_EQ(model->selection(), "intro");
    EXPECT_EQ(model->targetID(), "ios.iphone-6.9");
    EXPECT_TRUE(model->agentTouched().contains("notes"));
    EXPECT_TRUE(model->agentTouched().contains("share"));

    // The gesture opens before the board text closes, so there is no moment without an open edit,
    // and running the turn releases nothing.
    model->setUserEdit(Edit::gesture, true);
    model->setUserEdit(Edit::boardText, false);
    runtime.advance(0);
    // Here the last edit does close, but the form field opens before the queued turn runs. That
    // turn has to look again for open edits rather than trust the state it was queued in.
    model->setUserEdit(Edit::gesture, false);
    model->setUserEdit(Edit::formField, true);
    runtime.advance(0);
    EXPECT_EQ(model->selection(), "intro");
    model->setUserEdit(Edit::formField, false);
    // Closing the last edit does not move the window by itself; the move comes with the turn run
    // on the next line.
    EXPECT_EQ(model->selection(), "intro");
    runtime.advance(0);
    EXPECT_EQ(model->selection(), "share");
    EXPECT_EQ(model->targetID(), "ios.ipad-13");
    EXPECT_EQ(model->heldFollow(), std::nullopt);

    model->setUserEdit(Edit::boardText, true);
    ActivityEvent toIntro = event("intro", Phase::started);
    toIntro.slide = "intro";
    agentLogged({toIntro});
    // Turned off while the follow to "intro" waits. Closing the edit afterwards finds nothing to
    // carry out, so the selection stays on "share".
    model->setFollowAgent(false);
    model->setUserEdit(Edit::boardText, false);
    runtime.advance(0);
    EXPECT_EQ(model->selection(), "share");
}

// The user choosing where to be while an edit is open, or in the same turn
// as the edit closes, drops the follow that waits: the choice stays, and
// only the marks show where the agent works. The model's own repair of a
// choice that names nothing is no choice and keeps it.
TEST_F(ProjectModelActivity, TheUsersChoiceOfWhereToBeDropsTheFollowThatWaits) {
    using Edit = app::ProjectModel::UserEdit;
    struct Choice {
        const char* name;
        std::function<void()> choose;
    };
    const std::vector<Choice> choices = {
        {"a slide", [&] { model->setSelection("notes"); }},
        {"a target", [&] { model->setTargetID("ios.ipad-13"); }},
        {"a language", [&] { model->setLocale("de-DE"); }},
        {"a view", [&] { model->setMode(Mode::overview); }},
    };
    int calls = 0;
    // Runs each choice in both orders: made while the edit is open, and made after it closed but
    // before the queued turn has run. In both the follow has to be gone by the time of that turn.
    for (const bool closedFirst : {false, true}) {
        for (const Choice& choice : choices) {
            SCOPED_TRACE(std::string(choice.name) + (closedFirst ? ", closing first" : ""));
            // Back to a place that differs from each of the four choices, so choosing is a real
            // change every time. This happens before the edit opens, while no follow is waiting.
            model->setSelection("intro");
            model->setTargetID("ios.iphone-6.9");
            model->setLocale("en-US");
            model->setMode(Mode::slide);
            model->setUserEdit(Edit::formField, true);
            ActivityEvent toShare = event("call-" + std::to_string(++calls), Phase::started);
            toShare.slide = "share";
            agentLogged({toShare});
            // Without a follow that waits the checks below would pass for nothing, so the case
            // stops here if there is none.
            ASSERT_TRUE(model->heldFollow().has_value());
            if (closedFirst) {
                model->setUserEdit(Edit::formField, false);
                choice.choose();
            } else {
                choice.choose();
                model->setUserEdit(Edit::formField, false);
            }
            runtime.advance(0);
            EXPECT_NE(model->selection(), "share");
            EXPECT_EQ(model->heldFollow(), std::nullopt);
            EXPECT_TRUE(model->agentTouched().contains("share"));
        }
    }

    model->setSelection("intro");
    model->setUserEdit(Edit::formField, true);
    ActivityEvent toShare = event("call-last", Phase::started);
    toShare.slide = "share";
    agentLogged({toShare});
    Project changed = model->project();
    // Removes the slide that is selected, which forces the model to pick another selection itself
    // while the follow to "share" waits.
    std::erase_if(changed.slides, [](const Slide& slide) { return slide.id == "intro"; });
    changed.slides.back().headline = "Agent's";
    model->show(changed);
    EXPECT_NE(model->selection(), "intro");
    model->setUserEdit(Edit::formField, false);
    runtime.advance(0);
    EXPECT_EQ(model->selection(), "share");
}

TEST_F(ProjectModelActivity, TheLaterOfTwoStartedCallsWins) {
    ActivityEvent first = event("first", Phase::started, 1);
    first.slide = "notes";
    ActivityEvent second = event("second", Phase::started);
    second.slide = "share";
    // The log's order and the stamps disagree on purpose: "second" is written first, but "first"
    // is stamped one second earlier. Following goes by the order in the log and the current action
    // by the stamp, so the two checks name different calls.
    agentLogged({second, first});
    EXPECT_EQ(model->selection(), "notes");  // followed in the log's order
    EXPECT_EQ(model->currentAgentAction().value().id, "second");

    agentLogged({event("second", Phase::finished), event("first", Phase::finished)});
    EXPECT_EQ(model->currentAgentAction(), std::nullopt);
}

TEST_F(ProjectModelActivity, AFailedCallWithAnErrorIsToldFromTheAgent) {
    ActivityEvent silent = event("silent", Phase::failed);
    ActivityEvent loud = event("loud", Phase::failed);
    loud.error = "No slide named moon.";
    // A failure that carries no error text has nothing to tell and raises no toast. With a text,
    // the toast puts the agent's name in front of it.
    agentLogged({silent});
    EXPECT_EQ(model->toast(), std::nullopt);
    agentLogged({loud});
    EXPECT_EQ(toastText(), "Claude: No slide named moon.");
    EXPECT_TRUE(model->toast()->fromAgent);
}

// The engine cuts its log to the newest lines by replacing the file; the
// reader then reads the new file from its start, and everything in it that
// was applied already must not play again.
TEST_F(ProjectModelActivity, ACompactedLogReplaysNothing) {
    // Long summaries fill the log to its bound with far fewer events.
    const std::string padding(900, 'x');
    int call = 0;
    // Every event gets an id of its own, so a started call is never ended by a later event and
    // stays in progress. Slide and error are set on each, so a replayed failure would bring back a
    // toast and a replayed start would move the selection to "notes".
    const auto next = [&](Phase phase) {
        ActivityEvent logged = event("call-" + std::to_string(call++), phase);
        logged.summary = padding;
        logged.slide = "notes";
        logged.error = "Failed " + logged.id;
        return logged;
    };
    // A log that does not exist yet counts as empty, which lets the filling loop begin before the
    // first append.
    const auto size = [&] {
        std::error_code missing;
        const std::uintmax_t bytes = fs::file_size(log().url(), missing);
        return missing ? 0 : bytes;
    };
    // Fill the log up to just below its bound, and read it all.
    while (size() + 2 * (padding.size() + 300) < ActivityLog::sizeBound) {
        append(next(Phase::failed));
        append(next(Phase::started));
    }
    watchers.deliverRelative({".activity.jsonl"});
    // Moves away from "notes", where the started calls led, so that a replay would show as a
    // changed selection. The three seconds that follow are far below the two minutes after which
    // the running calls would be swept.
    model->setSelection("intro");
    runtime.advance(3);  // the toast and the marks are gone
    const std::vector<std::string> before = feedIDs();
    const std::int64_t revision = model->agentRevision();
    const std::size_t running = model->inflight().size();

    // Appends until the engine compacted the file.
    std::uintmax_t last = size();
    // Each append makes the file longer, so a size below the previous one means that it was
    // replaced. The loop ends right after that append, with its event in the new file.
    while (size() >= last) {
        last = size();
        append(next(Phase::finished));
    }
    watchers.deliverRelative({".activity.jsonl"});

    const std::vector<std::string> after = feedIDs();
    EXPECT_EQ(std::set(after.begin(), after.end()).size(), after.size()) << "an event came twice";
    EXPECT_EQ(after.back(), "call-" + std::to_string(call - 1));
    EXPECT_EQ(model->toast(), std::nullopt);
    // The events added since are all finished calls with ids that never started. They reach the
    // feed but are not followed, raise no toast and end none of the running calls, so any
    // difference here would come from a replay.
    EXPECT_EQ(model->agentRevision(), revision);
    EXPECT_EQ(model->selection(), "intro");
    EXPECT_EQ(model->inflight().size(), running);
    // Makes sure the new events did arrive; a reader that stopped altogether would satisfy the
    // checks above that expect no change.
    EXPECT_NE(before, after);
}

}  // namespace
}  // namespace kelto::testing
