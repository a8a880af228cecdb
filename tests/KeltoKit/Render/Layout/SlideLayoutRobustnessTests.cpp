/*
 * Feeds the layout extreme numbers, captures that cannot be read and parallel callers, and checks
 * that it still gives finite, repeatable results. Most tests build one slide, lay it out through a
 * LayoutBench and look at the findings and elements that come back; expectFinite walks a whole
 * composed slide for them. The concurrency test instead builds a project with busyProject, lays
 * out its slides for all targets and canvases in two locales, first one by one and then in
 * parallel, and compares the two sets index by index.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <tbb/parallel_for.h>

#include <cmath>
#include <exception>
#include <fstream>
#include <limits>
#include <mutex>

#include "SlideLayoutFixtures.hpp"

namespace kelto {
namespace {

using SE = SlideLayoutEngine;
using testing::codesOf;
using testing::countOf;
using testing::findIssue;
using testing::headlineSlide;
using testing::LayoutBench;

const StoreTarget& phone = StoreTarget::iphone69();

bool isFinite(const Rect& rect) {
    return std::isfinite(rect.minX()) && std::isfinite(rect.minY()) &&
           std::isfinite(rect.width()) && std::isfinite(rect.height());
}

// The font size is checked only for elements that hold a text. The headline size is optional and
// is skipped when the slide has none.
void expectFinite(const ComposedSlide& composed) {
    for (const ElementLayout& element : composed.elements) {
        EXPECT_TRUE(isFinite(element.frame)) << element.id;
        EXPECT_TRUE(std::isfinite(element.bleed)) << element.id;
        EXPECT_TRUE(std::isfinite(element.rotation)) << element.id;
        if (const auto* spec = std::get_if<TextSpec>(&element.content)) {
            EXPECT_TRUE(std::isfinite(spec->size)) << element.id;
        }
    }
    if (composed.headlineFontSize) {
        EXPECT_TRUE(std::isfinite(*composed.headlineFontSize));
    }
}

TEST(SlideLayoutRobustness, AGenericAndroidIdWithoutAScreenFallsBackToAnAutomaticFrame) {
    const LayoutBench bench;
    Slide slide = headlineSlide("Hello");
    // The id has the form of a generic frame, but its size reads as 0 by 2400, which leaves no
    // screen to place a capture in. The layout reports the id and goes on with the catalog's
    // default phone frame.
    slide.device = DeviceSlot{.screenshot = "", .frame = "android-generic-0x2400"};
    const auto composed = bench.layout(slide, StoreTarget::playPhone());
    EXPECT_EQ(countOf(composed.issues, "frame.unknown"), 1);
    ASSERT_TRUE(composed.element("device", std::nullopt));
    EXPECT_EQ(composed.frameID,
              bench.engine.catalog().defaultFrame(Platform::android, DeviceFamily::phone)->id);
}

TEST(SlideLayoutRobustness, ValuesBeyondReasonAreSanitized) {
    const LayoutBench bench;
    const double infinity = std::numeric_limits<double>::infinity();
    Slide slide = headlineSlide("Hello");
    slide.eyebrow = LocalizedText("Eyebrow");
    slide.subhead = LocalizedText("Subhead");
    slide.device =
        DeviceSlot{.screenshot = "", .width = -5, .offsetY = 1e300, .rotation = std::nan("")};
    // A reference into the map stays valid while other keys are added, so the override can be
    // filled in step by step.
    SlideOverride& own = slide.overrides[phone.id];
    own.headlineScale = 1e9;
    // The override's offset takes the place of the slot's 1e300, so the device has to cope with a
    // negative infinity here.
    own.deviceOffsetY = -infinity;
    own.placements = std::map<std::string, Placement>{
        {"headline", Placement{.x = 1e308, .y = 0.5, .width = -1, .fontScale = 1e9}},
        {"eyebrow", Placement{.x = infinity,
                              .y = -infinity,
                              .width = infinity,
                              .height = std::nan(""),
                              .fontScale = 0,
                              .rotation = infinity}},
    };
    // Neither cap is a usable limit. expectFinite below catches a NaN or an infinity that reaches
    // a text's size.
    slide.textSizeCaps = {{"subhead", std::nan("")}, {"eyebrow", infinity}};

    const auto composed = bench.layout(slide, phone);
    expectFinite(composed);
    const ElementLayout& headline = *composed.element("slide:a/headline");
    // Out-of-range numbers move to the nearest bound: x from 1e308 to 10,000, width from -1 to 0
    // and font scale from 1e9 to 100.
    EXPECT_EQ(headline.placement, (Placement{.x = 10'000, .y = 0.5, .width = 0, .fontScale = 100}));
    const ElementLayout& eyebrow = *composed.element("slide:a/eyebrow");
    // Infinities are clamped by their sign, and a font scale of 0 rises to 0.01. A height that is
    // not a number is dropped, which leaves the text to find its own height, and an infinite
    // rotation becomes 0.
    EXPECT_EQ(eyebrow.placement, (Placement{.x = 10'000,
                                            .y = -10'000,
                                            .width = 10'000,
                                            .height = std::nullopt,
                                            .fontScale = 0.01}));
    EXPECT_EQ(eyebrow.rotation, 0);
    const ElementLayout& device = *composed.element("slide:a/device");
    // The slot's width of -5 is clamped to 0, so the device stays in the result with an empty
    // frame.
    EXPECT_EQ(device.frame.width(), 0);
    EXPECT_EQ(device.rotation, 0);

    // What a designer could mean stays as it is.
    const Placement ordinary{
        .x = -1.5, .y = 2.5, .width = 3, .height = 0.2, .fontScale = 0.3, .rotation = -720};
    // Sanitizing must give back the same value for numbers in range. Positions off the canvas, a
    // width of three canvases and two full turns all count as in range.
    EXPECT_EQ(SlideLayoutSteps::sanitized(ordinary), ordinary);
    const DeviceSlot slot{.screenshot = "a.png", .width = 1.2, .offsetY = -0.4, .rotation = 30};
    EXPECT_EQ(SlideLayoutSteps::sanitized(slot), slot);
}

TEST(SlideLayoutRobustness, UnreadableCapturesLeaveAnEmptyScreen) {
    const LayoutBench bench;
    // This also creates the captures folder, which mkfifo and the output stream below need, since
    // neither creates parent folders.
    std::filesystem::create_directories(bench.root() / "captures" / "folder.png");
    // Opening a pipe for reading normally blocks until something opens it for writing, and nothing
    // here does. A layout that simply opened the file would hang the test instead of failing it.
    ASSERT_EQ(::mkfifo((bench.root() / "captures" / "pipe.png").c_str(), 0600), 0);
    std::ofstream(bench.root() / "captures" / "empty.png").flush();
    for (const char* name : {"folder.png", "pipe.png", "empty.png"}) {
        Slide slide = headlineSlide("Hello");
        slide.device = DeviceSlot{.screenshot = std::string("captures/") + name};
        const auto composed = bench.layout(slide, phone);
        EXPECT_EQ(countOf(composed.issues, "capture.missing"), 1) << name;
        EXPECT_EQ(findIssue(composed.issues, "capture.missing")->severity, Issue::Severity::error);
        const ElementLayout* device = composed.element("slide:a/device");
        ASSERT_NE(device, nullptr) << name;
        // The device is still laid out, and only its optional capture is left unset.
        EXPECT_FALSE(std::get<ElementLayout::DeviceContent>(device->content).capture) << name;
    }
}

TEST(SlideLayoutRobustness, ACaptureOnePixelHighIsStillShown) {
    const LayoutBench bench;
    // At 1206 by 1 the aspect ratio is extreme but not zero or infinite, so the capture is kept
    // and earns only the aspect finding.
    bench.writeCapture("captures/line.png", 1206, 1);
    Slide slide = headlineSlide("Hello");
    slide.device = DeviceSlot{.screenshot = "captures/line.png"};
    const auto composed = bench.layout(slide, phone);
    expectFinite(composed);
    const ElementLayout* device = composed.element("slide:a/device");
    ASSERT_NE(device, nullptr);
    EXPECT_TRUE(std::get<ElementLayout::DeviceContent>(device->content).capture);
    EXPECT_EQ(countOf(composed.issues, "capture.aspect"), 1);
}

// A project whose slides use most of what layout reads, laid out for every
// target and two locales.
Project busyProject(const std::filesystem::path& root, const LayoutBench& bench) {
    // Only the en-US file is written for the path with {locale} in it, so the de-DE layouts of
    // slide b have to fall back. The concurrency test relies on the finding this gives.
    bench.writeCapture("captures/en-US/home.png", 1320, 2868);
    bench.writeCapture("captures/wide.png", 2622, 1206);
    Project project = LayoutBench::projectWith(headlineSlide("Ship **faster**\nevery day", "a"));
    Slide second = headlineSlide("Plan", "b");
    second.eyebrow =
        LocalizedText(std::map<std::string, std::string>{{"en-US", "New"}, {"de-DE", "Neu"}});
    second.subhead = LocalizedText("A subhead that runs on for a while to wrap");
    second.device = DeviceSlot{.screenshot = "captures/{locale}/home.png", .rotation = 4};
    second.archetype = Archetype::deviceTop;
    Slide third = headlineSlide("Wide", "c");
    third.device = DeviceSlot{
        .screenshot = "captures/wide.png", .frame = "none", .outline = RGBColor{1, 0, 0, 1}};
    // No file is written at this path, so slide c also takes the route of a missing background.
    third.background = Fill{ImageFill{.path = (root / "missing.png").string()}};
    // Overrides are keyed by target id, so this turned headline appears on one target while the
    // others keep the automatic place.
    third.overrides["ios.ipad-13"].placements = std::map<std::string, Placement>{
        {"headline", Placement{.x = 0.4, .y = 0.2, .width = 0.6, .rotation = 12}}};
    project.slides.push_back(second);
    project.slides.push_back(third);
    return project;
}

TEST(SlideLayoutConcurrency, ParallelLayoutsEqualSerialOnes) {
    LayoutBench bench;
    const Project project = busyProject(bench.root(), bench);
    // A plain engine: the recording one is for one thread.
    const SE engine(testing::builtinCatalog(), bench.typesetter, bench.fonts);
    // Jobs point into project.slides and targets. Neither vector may grow once the first job is
    // stored, because a reallocation would leave the pointers dangling.
    struct Job {
        const Slide* slide;
        const StoreTarget* target;
        std::string locale;
    };
    std::vector<Job> jobs;
    std::vector<StoreTarget> targets = StoreTarget::all();
    for (const StoreTarget& canvas : StoreTarget::canvases()) {
        targets.push_back(canvas);
    }
    for (const Slide& slide : project.slides) {
        for (const StoreTarget& target : targets) {
            for (const char* locale : {"en-US", "de-DE"}) {
                jobs.push_back({&slide, &target, locale});
            }
        }
    }
    const auto run = [&](const Job& job) {
        return engine.layout(project, bench.root(), *job.slide, *job.target, job.locale);
    };
    std::vector<ComposedSlide> serial;
    for (const Job& job : jobs) {
        serial.push_back(run(job));
    }
    // The vector has its full size before the loop starts. An iteration writes only to its own
    // index, so the results need no lock.
    std::vector<ComposedSlide> parallel(jobs.size());
    std::mutex failuresLock;
    std::vector<std::string> failures;
    tbb::parallel_for(std::size_t{0}, jobs.size(), [&](std::size_t index) {
        // An exception that left the body would cancel the remaining iterations and be rethrown
        // from parallel_for. Catching it here lets the other jobs finish and keeps the message.
        try {
            parallel[index] = run(jobs[index]);
        } catch (const std::exception& error) {
            const std::lock_guard guard(failuresLock);
            failures.emplace_back(error.what());
        }
    });
    // The streamed message is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(failures.empty()) << failures.front();
    ASSERT_EQ(serial.size(), parallel.size());
    for (std::size_t i = 0; i < serial.size(); ++i) {
        EXPECT_EQ(serial[i], parallel[i])
            << jobs[i].slide->id << " " << jobs[i].target->id << " " << jobs[i].locale;
    }
    // The project exercises devices, fallbacks and findings, not just texts.
    std::size_t devices = 0;
    for (const ComposedSlide& composed : serial) {
        devices += composed.frameID ? 1 : 0;
    }
    // Two of the three slides carry a device, so about two thirds of the jobs can name a frame.
    // Asking for more than half means that both of them have to contribute.
    EXPECT_GT(devices, jobs.size() / 2);
    EXPECT_TRUE(std::ranges::any_of(serial, [](const ComposedSlide& composed) {
        return countOf(composed.issues, "capture.locale") == 1;
    }));
}

}  // namespace
}  // namespace kelto
