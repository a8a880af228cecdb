/*
 * These tests cover what a model keeps from finished renders and how it lists a slide's issues.
 * Reports and layouts go in through record and are found again by slide, as long as target and
 * locale are the ones shown. The issue list joins the layout's findings, or the report's where
 * there is no layout, with the linter's findings on the shown project, and puts the most severe
 * first. The fixture shows de-DE and gives "notes" linter findings that the tests can count on.
 */
#include <gtest/gtest.h>

#include "ModelFixture.hpp"

namespace kelto::testing {
namespace {

using app::Field;
using Severity = Issue::Severity;

// "notes" has an English headline only and a long one, so the linter finds
// it untranslated in two languages and wordy.
Project issuesProject() {
    Project project = FixturePackage::sampleProject();
    project.locales = {"en-US", "de-DE", "fr-FR"};
    for (Slide& slide : project.slides) {
        // French is filled in everywhere first, so the other slides aren't reported for it. The
        // new headline of "notes" below replaces all its languages and drops the French again.
        slide.headline.values["fr-FR"] = "Le " + slide.id;
    }
    project.modifyBoard("notes", [](Slide& slide) {
        slide.headline = LocalizedText("One two three four five six seven eight nine");
    });
    return project;
}

// The locale is the one the fixture shows, so only the target decides whether the model finds the
// report.
RenderReport reportOf(const std::string& slide, const std::string& target,
                      std::vector<Issue> issues = {}) {
    return RenderReport{
        .slide = slide, .target = target, .locale = "de-DE", .issues = std::move(issues)};
}

// Target and locale match what the fixture shows, so a lookup by slide finds this layout.
ComposedSlide layoutOf(const std::string& slide, std::vector<Issue> issues = {}) {
    return ComposedSlide{.slideID = slide,
                         .target = StoreTarget::iphone69(),
                         .locale = "de-DE",
                         .slideIDs = {slide},
                         .issues = std::move(issues)};
}

std::vector<std::string> codes(const std::vector<Issue>& issues) {
    std::vector<std::string> result;
    for (const Issue& issue : issues) {
        result.push_back(issue.code);
    }
    return result;
}

class RenderRecords : public ModelFixture {
protected:
    RenderRecords() : ModelFixture(issuesProject()) {}

    void SetUp() override {
        ModelFixture::SetUp();
        model->setLocale("de-DE");
        // Setting the locale may notify the observer too; clearing it afterwards lets the tests
        // count only their own notices.
        observer.clear();
    }
};

TEST_F(RenderRecords, AnEqualReportIsAnnouncedOnceAndALayoutEveryTime) {
    model->record(reportOf("notes", "ios.iphone-6.9"));
    model->record(reportOf("notes", "ios.iphone-6.9"));
    model->record(layoutOf("notes"));
    model->record(layoutOf("notes"));
    // Two equal reports give one notice, while two equal layouts give two.
    EXPECT_EQ(observer.count(Field::reports), 1U);
    EXPECT_EQ(observer.count(Field::layouts), 2U);
    EXPECT_EQ(model->report("notes"), reportOf("notes", "ios.iphone-6.9"));
    EXPECT_EQ(model->layout("notes"), layoutOf("notes"));

    // A changed report replaces the stored one.
    model->record(reportOf("notes", "ios.iphone-6.9", {Issue(Severity::info, "x", "X.")}));
    EXPECT_EQ(observer.count(Field::reports), 2U);
    EXPECT_EQ(model->report("notes")->issues.size(), 1U);
}

TEST_F(RenderRecords, RecordsOfAnotherTargetOrLocaleAreNotFound) {
    model->record(reportOf("notes", "ios.ipad-13"));
    EXPECT_FALSE(model->report("notes"));
    model->record(reportOf("notes", "ios.iphone-6.9"));
    model->record(layoutOf("notes"));
    EXPECT_TRUE(model->report("notes"));
    EXPECT_TRUE(model->layout("notes"));
    EXPECT_FALSE(model->layout("intro"));

    // Nothing recorded has changed; the same records just don't match the new locale.
    model->setLocale("en-US");
    EXPECT_FALSE(model->report("notes"));
    EXPECT_FALSE(model->layout("notes"));
}

TEST_F(RenderRecords, IssuesJoinTheLayoutsAndTheLintersMostSevereFirst) {
    model->record(layoutOf(
        "notes", {
                     Issue(Severity::warning, "layout.tight", "Tight.", "notes"),
                     Issue(Severity::error, "layout.broken", "Broken."),
                     Issue(Severity::info, "layout.elsewhere", "Elsewhere.", "share"),
                     // The linter finds this too; the layout's copy, with its element, stays.
                     Issue(Severity::warning, "text.missing-locale", "Headline has no de-DE text.",
                           "notes", std::nullopt, "de-DE", "slide:notes/headline"),
                 }));
    const std::vector<Issue> issues = model->issues("notes");
    // The French finding is of another locale; the wordy one has none.
    EXPECT_EQ(codes(issues), (std::vector<std::string>{"layout.broken", "layout.tight",
                                                       "text.missing-locale", "text.long"}));
    EXPECT_EQ(issues[2].element, "slide:notes/headline");
}

TEST_F(RenderRecords, IssuesFallBackOnTheReportAndOnTheLinterAlone) {
    EXPECT_EQ(codes(model->issues("notes")),
              (std::vector<std::string>{"text.missing-locale", "text.long"}));
    EXPECT_TRUE(model->issues("intro").empty());

    model->record(
        reportOf("notes", "ios.iphone-6.9", {Issue(Severity::info, "report.note", "N.")}));
    // At equal severity a recorded finding comes before the linter's, so "report.note" stands
    // ahead of "text.long".
    EXPECT_EQ(codes(model->issues("notes")),
              (std::vector<std::string>{"text.missing-locale", "report.note", "text.long"}));

    // A layout replaces the report as the source even when it has no issues, so "report.note"
    // disappears.
    model->record(layoutOf("notes"));
    EXPECT_EQ(codes(model->issues("notes")),
              (std::vector<std::string>{"text.missing-locale", "text.long"}));
}

TEST_F(RenderRecords, TheLinterSeesTheShownProject) {
    ASSERT_EQ(codes(model->issues("notes")).front(), "text.missing-locale");
    // No render follows this edit, so the finding can only go away because the linter reads the
    // edited project.
    model->editBoard("notes", "Edit Headline", std::nullopt,
                     [](Slide& slide) { slide.headline.values["de-DE"] = "Kurz"; });
    EXPECT_EQ(codes(model->issues("notes")), std::vector<std::string>{"text.long"});
}

}  // namespace
}  // namespace kelto::testing
