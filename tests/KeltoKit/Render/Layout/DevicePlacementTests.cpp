/*
 * Checks how a slide's device is built in two steps. resolveDevice() finds the capture, picks a
 * frame and finish and reads the capture's size; deviceElement() then puts the result on a canvas,
 * decodes the capture and reports how well it fits. pickFrame() and otherLocaleCapture() are also
 * called directly, for the choices made in the first step. Problems go to an IssueSink, so the
 * tests compare the codes that a Findings collected, in order. Captures are real files in
 * temporary folders, and a Findings keeps adding to its list until it is cleared.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Devices/BuiltinSpecs.hpp"
#include "KeltoKit/Devices/DeviceCatalog.hpp"
#include "KeltoKit/Devices/DeviceGeometry.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/Process/WorkBurst.hpp"
#include "KeltoKit/Render/Layout/DevicePlacement.hpp"
#include "KeltoKit/Render/Paint/DeviceRenderer.hpp"

#include "TestSupport/TemporaryFolder.hpp"

namespace kelto {
namespace {

using namespace DevicePlacement;
using Severity = Issue::Severity;

// Every finding a call reported, in order.
struct Findings {
    std::vector<Issue> issues;

    // The returned function holds a pointer to this object, so the Findings has to stay alive and
    // in place for as long as the sink may be called.
    IssueSink sink() {
        return [this](Severity severity, const std::string& code, const std::string& message) {
            issues.emplace_back(severity, code, message);
        };
    }
    // Codes alone, for comparing a whole run in one go. Order and repeats are kept, so a finding
    // reported twice fails such a comparison.
    std::vector<std::string> codes() const {
        std::vector<std::string> codes;
        for (const Issue& issue : issues) {
            codes.push_back(issue.code);
        }
        return codes;
    }
    // Gives the first finding with that code, or null. The pointer leads into the vector, so
    // clearing it or reporting another finding can leave the pointer dangling; read it before the
    // next call.
    const Issue* find(const std::string& code) const {
        for (const Issue& issue : issues) {
            if (issue.code == code) {
                return &issue;
            }
        }
        return nullptr;
    }
};

// A capture's size, as layout knows it.
PixelSize capture(int width, int height) {
    return {width, height};
}

// An opaque grey capture of the given size.
Image captureImage(int width, int height) {
    PixelBuffer buffer(width, height, PixelFormat::argb32);
    // The pixel is one 32-bit word with alpha in its top byte, so FF makes it opaque. It is copied
    // with memcpy because row() is addressed in bytes, four to a pixel.
    const std::uint32_t grey = 0xFF808080;
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            std::memcpy(buffer.row(row) + static_cast<std::size_t>(column) * 4, &grey, 4);
        }
    }
    return Image(std::move(buffer), true);
}

void writeCapture(const std::filesystem::path& path, int width, int height) {
    Images::write(captureImage(width, height), path, ImageType::png());
}

void writeBytes(const std::filesystem::path& path, const std::string& bytes) {
    std::filesystem::create_directories(path.parent_path());
    // The stream is a temporary, so it is flushed and closed at the end of this statement, and the
    // file is complete before a test reads it.
    std::ofstream(path, std::ios::binary) << bytes;
}

// The built-in frames, as a machine without Xcode has them.
const DeviceCatalog& builtins() {
    // Built on first use and shared by the tests, which is sound because it is const: a test that
    // needs other frames makes its own catalog.
    static const DeviceCatalog catalog{.frames = BuiltinSpecs::fallbackFrames()};
    return catalog;
}

// A frame with just enough set to be placed. Its bezel and band make the body larger than the
// screen, so a test that needs the two to be equal uses bareFrame() instead.
DeviceFrame plainFrame(std::string id, std::string name, int width, int height) {
    DeviceFrame frame;
    frame.id = std::move(id);
    frame.name = std::move(name);
    frame.screenWidth = width;
    frame.screenHeight = height;
    frame.spec.bezel = 10;
    frame.spec.band = 4;
    frame.spec.defaultFinish = "black";
    frame.spec.finishes = {"black"};
    return frame;
}

// A bare screen of the given size: its body is its screen, so its native
// width is exactly `width`.
DeviceFrame bareFrame(int width, int height) {
    DeviceFrame frame = plainFrame("bare", "Bare", width, height);
    // With bezel and band at zero, a body drawn 1340 wide shows the screen 1340 wide too, which
    // lets the resolution tests state their limits in whole pixels.
    frame.spec.bezel = 0;
    frame.spec.band = 0;
    return frame;
}

// GoogleTest makes a new fixture for each test, so the folder starts empty and the findings start
// at none. Within one test both carry over from call to call.
class DevicePlacementTest : public ::testing::Test {
protected:
    // The default locale is German, for which these tests write no capture. A path with {locale}
    // thus goes through the search of other locales unless a test asks for something else.
    std::optional<ResolvedDevice> resolve(const DeviceSlot& slot, const StoreTarget& target,
                                          const std::string& locale = "de-DE") {
        return resolveDevice(builtins(), slot, root.path(), target, locale, findings.sink());
    }

    testing::TemporaryFolder root;
    Findings findings;
};

TEST_F(DevicePlacementTest, AMissingLocaleShowsEnglishFirstThenAnotherLocale) {
    // French is there as a rival: with English as the sole file, the test could not tell a
    // preference from the lack of a choice.
    writeCapture(root / "captures/fr-FR/home.png", 1206, 2622);
    writeCapture(root / "captures/en-US/home.png", 1206, 2622);
    DeviceSlot slot{.screenshot = "captures/{locale}/home.png"};

    const auto resolved = resolve(slot, StoreTarget::iphone69());

    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->captureURL, (root / "captures/en-US/home.png").string());
    ASSERT_TRUE(resolved->capture);
    EXPECT_EQ(resolved->capture->width, 1206);
    // A capture borrowed from another locale is still shown, so this is a warning, and the message
    // names both locales.
    EXPECT_EQ(findings.codes(), std::vector<std::string>{"capture.locale"});
    EXPECT_EQ(findings.issues[0].severity, Severity::warning);
    EXPECT_EQ(findings.issues[0].message,
              "No de-DE screenshot for home.png yet; showing the en-US one.");
}

TEST_F(DevicePlacementTest, ACaptureNoLocaleHasIsMissingAndTheDeviceStaysEmpty) {
    // The locale folder exists but holds no file, so the search has a candidate to look into and
    // still comes back with nothing.
    std::filesystem::create_directories(root / "captures/en-US");
    DeviceSlot slot{.screenshot = "captures/{locale}/home.png"};

    const auto resolved = resolve(slot, StoreTarget::iphone69());

    ASSERT_TRUE(resolved);
    EXPECT_FALSE(resolved->capture);
    EXPECT_FALSE(resolved->captureURL);
    // Without a capture size to go by, the frame is the target's default.
    EXPECT_EQ(resolved->frame.id, "iphone-17-pro-max");
    ASSERT_EQ(findings.codes(), std::vector<std::string>{"capture.missing"});
    EXPECT_EQ(findings.issues[0].severity, Severity::error);
    // The path in the message has the requested locale filled in, not the placeholder and not a
    // locale that was tried in its place.
    EXPECT_EQ(findings.issues[0].message,
              "Screenshot captures/de-DE/home.png is missing. Drop an image on the phone, or "
              "choose one in the inspector.");
}

// A capture that is there but cannot be shown leaves the device empty, as
// a missing one does, with a sentence that says it is damaged rather than
// missing.
TEST_F(DevicePlacementTest, UnreadableCapturesAreMissingWithoutBlocking) {
    std::filesystem::create_directories(root / "captures/folder.png");
    std::filesystem::create_directories(root / "captures");
    // Opening a FIFO for reading waits until somebody opens it for writing, and nobody does here.
    // The kind of file has to be checked before it is opened, or this test would hang instead of
    // failing.
    ASSERT_EQ(::mkfifo((root / "captures/fifo.png").c_str(), 0600), 0);
    writeBytes(root / "captures/empty.png", "");
    // The text begins like a PNG signature and then goes wrong. The escape ends after 89 because P
    // is not a hexadecimal digit.
    writeBytes(root / "captures/broken.png", "\x89PNG not really");

    for (const std::string name : {"folder.png", "fifo.png", "empty.png", "broken.png"}) {
        SCOPED_TRACE(name);
        // Each file gets a Findings of its own, so the comparison of codes below sees what this
        // one call reported.
        Findings seen;
        const auto resolved =
            resolveDevice(builtins(), DeviceSlot{.screenshot = "captures/" + name}, root.path(),
                          StoreTarget::iphone69(), "en-US", seen.sink());
        ASSERT_TRUE(resolved);
        EXPECT_FALSE(resolved->capture);
        ASSERT_EQ(seen.codes(), std::vector<std::string>{"capture.missing"});
        EXPECT_EQ(seen.issues[0].message,
                  "Screenshot captures/" + name +
                      " cannot be read: the file is damaged or not an image Kelto can open. "
                      "Drop another image on the phone, or choose one in the inspector.");
    }
}

// A capture whose header reads but whose pixels do not is measured from its
// header, and found out by the one decode its placed device makes: that
// reports it as unreadable, named as the file shown (here another
// locale's), checks nothing of it and leaves the screen empty.
TEST_F(DevicePlacementTest, ACaptureDamagedPastItsHeaderIsFoundOutWhenPlaced) {
    const std::filesystem::path file = root / "captures/en-US/home.png";
    writeCapture(file, 1320, 2868);
    std::string whole;
    {
        std::ifstream stream(file, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(stream), std::istreambuf_iterator<char>());
    }
    // Half of the file keeps the header, which stands at the front of a PNG, and loses the rest of
    // the pixel data. Its size can still be read although a full decode fails.
    writeBytes(file, whole.substr(0, whole.size() / 2));

    const auto resolved =
        resolve({.screenshot = "captures/{locale}/home.png"}, StoreTarget::iphone69());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->capture, capture(1320, 2868));
    // So far the borrowed locale is the sole finding: resolving has no way to know of the damage,
    // since it does not decode.
    EXPECT_EQ(findings.codes(), std::vector<std::string>{"capture.locale"});

    Findings placed;
    const ElementLayout element = deviceElement(builtins(),
                                                {.id = "device",
                                                 .owner = ElementOwner::slide("a"),
                                                 .resolved = *resolved,
                                                 .body = {160, 430, 1000, 2172},
                                                 .canvasWidth = 1320,
                                                 .canvasHeight = 2868},
                                                placed.sink());
    ASSERT_EQ(placed.codes(), std::vector<std::string>{"capture.missing"});
    EXPECT_EQ(placed.issues[0].severity, Severity::error);
    EXPECT_EQ(placed.issues[0].message,
              "Screenshot captures/en-US/home.png cannot be read: the file is damaged or not an "
              "image Kelto can open. Drop another image on the phone, or choose one in the "
              "inspector.");
    EXPECT_FALSE(std::get<ElementLayout::DeviceContent>(element.content).capture);
    // The key lists the frame, finish, capture, width and opacity, with a dash for what is absent.
    // The damaged capture counts as absent, so the key matches the empty screen that is painted.
    EXPECT_EQ(element.contentKey, "device|" + resolved->frame.id + "|-|-|1000.0|o1.0");
}

TEST_F(DevicePlacementTest, ASlotWithoutAScreenshotForTheTargetHasNone) {
    const DeviceSlot empty{.screenshot = ""};
    // The slot has a screenshot, but for Android alone, while the target is an iPhone. That counts
    // as none chosen and not as a missing file.
    const DeviceSlot otherStore{
        .screenshot = ScreenshotRef(ScreenshotRef::ByTarget{{"android", "captures/a.png"}})};
    for (const DeviceSlot& slot : {empty, otherStore}) {
        Findings seen;
        const auto resolved = resolveDevice(builtins(), slot, root.path(), StoreTarget::iphone69(),
                                            "en-US", seen.sink());
        ASSERT_TRUE(resolved);
        EXPECT_FALSE(resolved->capture);
        EXPECT_EQ(seen.codes(), std::vector<std::string>{"capture.none"});
    }
}

TEST_F(DevicePlacementTest, OtherLocalesAreTriedEnglishFirstThenInByteOrder) {
    for (const std::string locale : {".hidden", "B", "aa", "en-US", "zz"}) {
        std::filesystem::create_directories(root / "captures" / locale);
    }
    // One byte that is no image is enough here, as the search asks whether a file exists and
    // leaves reading it to others.
    writeBytes(root / "captures/.hidden/shot.png", "x");
    writeBytes(root / "captures/aa/shot.png", "x");
    writeBytes(root / "captures/B/shot.png", "x");

    auto found = otherLocaleCapture("captures/{locale}/shot.png", root.path());
    ASSERT_TRUE(found);
    // In byte order a capital B (0x42) comes before a small a (0x61). The hidden folder would sort
    // ahead of both but is passed over, and en-US is skipped for now because it has no such file
    // yet.
    EXPECT_EQ(found->first, "B");
    EXPECT_EQ(found->second, root / "captures/B/shot.png");

    writeBytes(root / "captures/en-US/shot.png", "x");
    found = otherLocaleCapture("captures/{locale}/shot.png", root.path());
    ASSERT_TRUE(found);
    // Once English has the file it wins, although B still comes first in byte order.
    EXPECT_EQ(found->first, "en-US");

    // Every placeholder is filled; a recording moment exists when its file does.
    writeBytes(root / "captures/zz/zz-demo.mov", "x");
    found = otherLocaleCapture("captures/{locale}/{locale}-demo.mov@t=2", root.path());
    ASSERT_TRUE(found);
    // The moment after the @ is left out when looking for the file and put back into the result,
    // so the caller still knows which frame of the recording is meant.
    EXPECT_EQ(found->second, root / "captures/zz/zz-demo.mov@t=2");

    EXPECT_FALSE(otherLocaleCapture("captures/{locale}/nothing.png", root.path()));
    // A folder that does not exist gives an empty result, not an exception from listing it.
    EXPECT_FALSE(otherLocaleCapture("captures/{locale}/shot.png", root / "no-package"));
}

TEST_F(DevicePlacementTest, TheCaptureDecidesTurnAndDetail) {
    writeCapture(root / "wide.png", 2622, 1206);
    writeCapture(root / "tall.png", 1206, 2622);
    // Four different fractions, so the frame's id shows whether any two were swapped on the way.
    const CropRect crop{0.1, 0.25, 0.5, 0.3};
    struct Case {
        const char* name;
        DeviceSlot slot;
        std::string frameID;
    };
    // A wide capture turns the device, but a crop takes precedence and makes a detail card
    // instead. The last case has a crop but no file: without a capture there is nothing to cut
    // from, so the plain frame stays. Turning and cropping add to the id, which keeps the derived
    // frames apart from the one they came from.
    const std::vector<Case> cases = {
        {"wide", {.screenshot = "wide.png", .frame = "iphone-17-pro"}, "iphone-17-pro+landscape"},
        {"wide with crop",
         {.screenshot = "wide.png", .frame = "iphone-17-pro", .crop = crop},
         "iphone-17-pro+crop(0.1000,0.2500,0.5000,0.3000)"},
        {"tall", {.screenshot = "tall.png", .frame = "iphone-17-pro"}, "iphone-17-pro"},
        {"crop without capture",
         {.screenshot = "gone.png", .frame = "iphone-17-pro", .crop = crop},
         "iphone-17-pro"},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Findings seen;
        const auto resolved = resolveDevice(builtins(), test.slot, root.path(),
                                            StoreTarget::iphone69(), "en-US", seen.sink());
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->frame.id, test.frameID);
    }
}

TEST_F(DevicePlacementTest, OutlinesRingOnlyBareScreens) {
    const RGBColor red{1, 0, 0, 1};
    auto resolved =
        resolve({.screenshot = "", .frame = "none", .outline = red}, StoreTarget::iphone69());
    ASSERT_TRUE(resolved);
    // Frame "none" keeps the size of the target's default device but drops its body. The ring's
    // colour goes into the id as well, so two outlines do not share one.
    EXPECT_EQ(resolved->frame.id, "iphone-17-pro-max+screen+ring(#FF0000)");
    EXPECT_EQ(resolved->frame.outline, red);
    EXPECT_EQ(findings.codes(), std::vector<std::string>{"capture.none"});

    // Findings add up over calls, so they are emptied before the next exact comparison.
    findings.issues.clear();
    resolved = resolve({.screenshot = "", .frame = "iphone-17-pro", .outline = red},
                       StoreTarget::iphone69());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->frame.id, "iphone-17-pro");
    // The outline is dropped and reported, while the device itself is shown as asked.
    EXPECT_FALSE(resolved->frame.outline);
    ASSERT_EQ(findings.codes(), (std::vector<std::string>{"capture.none", "device.outline"}));
    EXPECT_EQ(findings.issues[1].severity, Severity::info);
    EXPECT_EQ(findings.issues[1].message,
              "Outlines draw only around bare screens and detail cards (frame none, or a crop).");

    // A body without any outline asked for is nothing to report.
    findings.issues.clear();
    resolve({.screenshot = "", .frame = "iphone-17-pro"}, StoreTarget::iphone69());
    EXPECT_EQ(findings.codes(), std::vector<std::string>{"capture.none"});
}

TEST(PickFrame, NamedFramesAndTheirExceptions) {
    // This is the screen of a 13-inch iPad, so in the first case the named phone gives way to the
    // tablet that fits. The second case has the same slot and target without a capture, and there
    // the name is kept.
    const PixelSize ipadCapture = capture(2064, 2752);
    struct Case {
        const char* name;
        std::optional<std::string> frame;
        std::optional<PixelSize> capture;
        StoreTarget target;
        std::string frameID;
        std::vector<std::string> codes;
    };
    // A frame of the other platform is replaced without a word, whereas a name that cannot be
    // resolved is reported. The generic Android name carries its size; a width of 0 makes it
    // unusable, so it is reported and a generic frame of the capture's own 1000 × 2400 is made
    // instead.
    const std::vector<Case> cases = {
        {"phone frame, tablet capture on a tablet",
         "iphone-17-pro",
         ipadCapture,
         StoreTarget::ipad13(),
         "ipad-pro-13-inch-m5",
         {}},
        {"phone frame, no capture on a tablet",
         "iphone-17-pro",
         std::nullopt,
         StoreTarget::ipad13(),
         "iphone-17-pro",
         {}},
        {"other platform's frame",
         "pixel-9-pro",
         std::nullopt,
         StoreTarget::iphone69(),
         "iphone-17-pro-max",
         {}},
        {"unknown frame",
         "iphone-1",
         std::nullopt,
         StoreTarget::iphone69(),
         "iphone-17-pro-max",
         {"frame.unknown"}},
        {"generic of no width",
         "android-generic-0x2400",
         capture(1000, 2400),
         StoreTarget::playPhone(),
         "android-generic-1000x2400",
         {"frame.unknown"}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        Findings seen;
        const auto frame = pickFrame(builtins(), DeviceSlot{.screenshot = "", .frame = test.frame},
                                     test.capture, test.target, seen.sink());
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->id, test.frameID);
        EXPECT_EQ(seen.codes(), test.codes);
    }
    // The table compares codes alone, so one unknown frame is run again for its severity and
    // wording.
    Findings seen;
    pickFrame(builtins(), DeviceSlot{.screenshot = "", .frame = "iphone-1"}, std::nullopt,
              StoreTarget::iphone69(), seen.sink());
    ASSERT_EQ(seen.issues.size(), 1U);
    EXPECT_EQ(seen.issues[0].severity, Severity::warning);
    EXPECT_EQ(seen.issues[0].message, "Unknown frame iphone-1; picked one from the capture size.");
}

TEST(PickFrame, AndroidCapturesGetTheNearestFrameOrAGenericOneOfTheirSize) {
    Findings seen;
    const DeviceSlot automatic{.screenshot = ""};
    // 1280 / 2870 is 0.49 % from the Pixels' 1280 / 2856.
    auto frame = pickFrame(builtins(), automatic, capture(1280, 2870), StoreTarget::playPhone(),
                           seen.sink());
    ASSERT_TRUE(frame);
    // The frame keeps its own screen of 1280 × 2856 and does not take over the capture's height.
    EXPECT_EQ(frame->screenWidth, 1280);
    EXPECT_EQ(frame->screenHeight, 2856);
    EXPECT_EQ(frame->platform, Platform::android);

    // 1280 / 2880 is 0.83 % off.
    frame = pickFrame(builtins(), automatic, capture(1280, 2880), StoreTarget::playPhone(),
                      seen.sink());
    ASSERT_TRUE(frame);
    // The difference is now too large for a frame of the catalog, so one is made to the capture's
    // size and the capture fits it exactly.
    EXPECT_EQ(frame->id, "android-generic-1280x2880");
    EXPECT_EQ(frame->screenWidth, 1280);
    EXPECT_EQ(frame->screenHeight, 2880);

    // A capture of a screen the iOS catalog holds exactly.
    frame =
        pickFrame(builtins(), automatic, capture(2064, 2752), StoreTarget::iphone69(), seen.sink());
    ASSERT_TRUE(frame);
    // The size of the capture outweighs the target: an iPad's capture gets an iPad even on an
    // iPhone slide.
    EXPECT_EQ(frame->id, "ipad-pro-13-inch-m5");
    EXPECT_TRUE(seen.issues.empty());
}

TEST_F(DevicePlacementTest, WithoutAnyFrameTheDeviceIsLeftOut) {
    // Without a capture the target's default is used...
    auto resolved = resolve({.screenshot = ""}, StoreTarget::ipad13());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->frame.id, "ipad-pro-13-inch-m5");

    // ...and an empty catalog has none.
    Findings seen;
    // No frames at all, so the target's default cannot be found either. The result is then empty,
    // and callers have to check for that before they use it.
    const DeviceCatalog empty{};
    EXPECT_FALSE(resolveDevice(empty, {.screenshot = ""}, root.path(), StoreTarget::playTablet10(),
                               "en-US", seen.sink()));
    // The capture is looked at before the frame, hence this order. The first finding alone does
    // not stop the device; the second does.
    ASSERT_EQ(seen.codes(), (std::vector<std::string>{"capture.none", "frame.none"}));
    EXPECT_EQ(seen.issues[1].severity, Severity::error);
    EXPECT_EQ(seen.issues[1].message, "No device frame available for android tablet.");
}

TEST_F(DevicePlacementTest, AFrameWithoutABodySizeCountsAsNoFrame) {
    // This has to be a bare frame: the bezel and band of plainFrame() would give even a 0 × 0
    // screen a body. A body without a size has no proportions to be placed by.
    DeviceFrame flat = bareFrame(0, 0);
    flat.id = "flat";
    const DeviceCatalog catalog{.frames = {flat}};
    EXPECT_FALSE(resolveDevice(catalog, {.screenshot = ""}, root.path(), StoreTarget::iphone69(),
                               "en-US", findings.sink()));
    EXPECT_EQ(findings.codes(), (std::vector<std::string>{"capture.none", "frame.none"}));
}

TEST_F(DevicePlacementTest, FinishesStayWhenTheStoreOffersThem) {
    struct Case {
        std::string finish;
        std::optional<std::string> kept;
        std::vector<std::string> codes;
    };
    // A finish is looked for beyond the chosen frame. One that another device of the same store
    // has is kept, one known from the other platform is dropped silently, and one that no device
    // has is dropped with a warning.
    const std::vector<Case> cases = {
        {"silver", "silver", {}},  // the frame's own
        {"chartreuse", std::nullopt, {"frame.finish"}},
        {"graphite", "graphite", {}},    // an iPad's
        {"obsidian", std::nullopt, {}},  // only Android devices come in it
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.finish);
        Findings seen;
        const DeviceSlot slot{.screenshot = "", .frame = "iphone-17-pro", .finish = test.finish};
        const auto resolved = resolveDevice(builtins(), slot, root.path(), StoreTarget::iphone69(),
                                            "en-US", seen.sink());
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->finish, test.kept);
        auto codes = seen.codes();
        // The slots have no screenshot, which is reported each time. That finding is taken out so
        // that what remains concerns the finish.
        std::erase(codes, "capture.none");
        EXPECT_EQ(codes, test.codes);
    }
    Findings seen;
    resolveDevice(builtins(), {.screenshot = "", .frame = "iphone-17-pro", .finish = "chartreuse"},
                  root.path(), StoreTarget::iphone69(), "en-US", seen.sink());
    const Issue* unknown = seen.find("frame.finish");
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->severity, Severity::warning);
    // The options listed are those of the frame in the slot, not all the finishes the store's
    // devices come in.
    EXPECT_EQ(unknown->message,
              "Unknown finish chartreuse. Options: deep-blue, cosmic-orange, silver, flat-black, "
              "flat-white.");
}

// A black device picture whose middle is cut out.
void writeFramePicture(const std::filesystem::path& path) {
    PixelBuffer buffer(100, 200, PixelFormat::argb32);
    const std::uint32_t black = 0xFF000000;
    for (int row = 0; row < 200; ++row) {
        for (int column = 0; column < 100; ++column) {
            // Leaves columns 10 to 89 and rows 10 to 189 unpainted, a hole of 80 × 180. It relies
            // on a new buffer being transparent, and the image is declared not opaque so that the
            // hole counts.
            const bool screen = column >= 10 && column < 90 && row >= 10 && row < 190;
            if (!screen) {
                std::memcpy(buffer.row(row) + static_cast<std::size_t>(column) * 4, &black, 4);
            }
        }
    }
    std::filesystem::create_directories(path.parent_path());
    Images::write(Image(std::move(buffer), false), path, ImageType::png());
}

TEST_F(DevicePlacementTest, ACustomFrameIsShownAsItIsOrReplacedWhenItCannotLoad) {
    writeFramePicture(root / "frames/phone.png");
    // Twice as wide as high, so a built-in phone would be turned for it. The custom frame has to
    // stay upright.
    writeCapture(root / "wide.png", 400, 200);
    const RGBColor red{1, 0, 0, 1};
    auto resolved = resolve({.screenshot = "wide.png",
                             .frame = "frames/phone.png",
                             .finish = "silver",
                             .crop = CropRect{0, 0, 0.5, 0.5},
                             .outline = red},
                            StoreTarget::iphone69());
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->frame.id, "frames/phone.png");
    EXPECT_EQ(resolved->frame.source, DeviceFrame::Source::custom);
    // A picture cannot be turned, cropped, ringed or given another finish, so all of these are
    // dropped, and without a finding.
    EXPECT_FALSE(resolved->frame.turn);
    EXPECT_FALSE(resolved->frame.crop);
    EXPECT_FALSE(resolved->frame.outline);
    EXPECT_FALSE(resolved->finish);
    EXPECT_TRUE(resolved->capture);
    EXPECT_TRUE(findings.issues.empty());

    resolved = resolve({.screenshot = "", .frame = "frames/missing.png"}, StoreTarget::iphone69());
    ASSERT_TRUE(resolved);
    // When the picture cannot be loaded, the target's default frame steps in. The error is
    // reported, but the slide still shows a device.
    EXPECT_EQ(resolved->frame.id, "iphone-17-pro-max");
    const Issue* custom = findings.find("frame.custom");
    ASSERT_TRUE(custom);
    EXPECT_EQ(custom->severity, Severity::error);
    EXPECT_EQ(custom->message, "Frame frames/missing.png: Image not found: " +
                                   (root / "frames/missing.png").string());
}

TEST_F(DevicePlacementTest, AFoldableTargetHintsAtTheDuoUnlessCropped) {
    // The frame is named outright, so the foldable target shows another phone, which is the
    // situation the hint is about.
    resolve({.screenshot = "", .frame = "iphone-17-pro"}, StoreTarget::iphoneDuo());
    const Issue* duo = findings.find("capture.duo");
    ASSERT_TRUE(duo);
    EXPECT_EQ(duo->severity, Severity::info);
    EXPECT_EQ(duo->message,
              "On iPhone Duo this slide shows iPhone 17 Pro and its capture. Capture the app on "
              "the iPhone Duo simulator (Xcode 27.1 or later) and set it for ios.iphone-duo in "
              "device.screenshot, so the Duo itself appears.");

    // The earlier hint would still be found by find() if the list were not emptied first.
    findings.issues.clear();
    resolve({.screenshot = "", .frame = "iphone-17-pro", .crop = CropRect{0, 0, 0.5, 0.5}},
            StoreTarget::iphoneDuo());
    EXPECT_FALSE(findings.find("capture.duo"));
}

// Resolving a device needs of its capture only its size, which the header
// tells: nothing is decoded yet. Once the device is placed, the capture is
// decoded for the canvas pixels its body covers (a card's for the whole its
// crop is part of), which tells that it decodes and which its painter then
// finds kept, and no more: a capture far larger than the 6.9-inch iPhone's
// 1320 × 2868 canvas, or a portrait one on the 3840 × 1646 header, is never
// whole in memory.
TEST_F(DevicePlacementTest, ALargeCaptureIsMeasuredWithoutBeingDecodedWhole) {
    // canvas() may know no such target, so its result is an optional. The header is wide and low,
    // which makes a portrait device on it much smaller than the canvas.
    const StoreTarget header = *StoreTarget::canvas("ios.header");
    struct Case {
        std::string name;
        StoreTarget target;
        PixelSize stored;
        std::optional<CropRect> crop;
        Rect body;
        PixelSize placed;
    };
    // The decoded sizes are halvings of the stored ones, the smallest that still covers the body,
    // with odd sizes rounded up: 8691 / 8 = 1086.4 becomes 1087, and 8691 / 4 = 2172.75 becomes
    // 2173. In the last case an eighth would be 500 wide, too narrow for the 700 needed, so a
    // quarter is taken.
    const Case cases[] = {
        // 750 × 1500 would not cover the body.
        {"on a device",
         StoreTarget::iphone69(),
         {3000, 6000},
         std::nullopt,
         {160, 430, 1000, 2000},
         {1500, 3000}},
        // The card shows a quarter of the whole, which is then 1200 × 2400.
        {"on a detail card",
         StoreTarget::iphone69(),
         {3000, 6000},
         CropRect{0.25, 0.25, 0.5, 0.5},
         {360, 830, 600, 1200},
         {1500, 3000}},
        // Far smaller on the header than the capture fitted inside it: an
        // eighth of it covers the body.
        {"on a creative", header, {4000, 8691}, std::nullopt, {1700, 400, 400, 840}, {500, 1087}},
        // Its upper half on a card 700 wide makes the whole 700 × 1520.
        {"on a detail card of a creative",
         header,
         {4000, 8691},
         CropRect{0, 0, 1, 0.5},
         {1570, 440, 700, 760},
         {1000, 2173}},
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        // Each case has a file of its own, so none finds a picture that an earlier case left in
        // the cache.
        const std::string name = test.name + ".png";
        writeCapture(root / name, test.stored.width, test.stored.height);
        const WorkBurst burst;
        // The cache is shared by the whole process and may already hold pictures, so growth is
        // measured and not the total.
        const std::int64_t before = ImageCache::shared().keptBytes();
        const auto resolved = resolve({.screenshot = name, .crop = test.crop}, test.target);
        ASSERT_TRUE(resolved);
        EXPECT_EQ(resolved->capture, test.stored);
        // Nothing was added, which shows that the size came from the header.
        EXPECT_EQ(ImageCache::shared().keptBytes(), before);

        Findings seen;
        deviceElement(builtins(),
                      {.id = "device",
                       .owner = ElementOwner::slide("a"),
                       .resolved = *resolved,
                       .body = test.body,
                       .canvasWidth = static_cast<double>(test.target.width),
                       .canvasHeight = static_cast<double>(test.target.height)},
                      seen.sink());
        // An empty image of the expected size supplies the cost, so the test need not know how
        // many bytes a row takes up. A decode one step larger or smaller would differ.
        const Image placed(PixelBuffer(test.placed.width, test.placed.height, PixelFormat::argb32),
                           true);
        EXPECT_EQ(ImageCache::shared().keptBytes() - before, placed.byteCost());
    }
}

TEST_F(DevicePlacementTest, DegenerateCapturesStillShowADevice) {
    // One pixel high, the most extreme shape a capture can have. It counts as wide, so the device
    // is turned.
    writeCapture(root / "line.png", 1206, 1);
    const auto resolved = resolve({.screenshot = "line.png"}, StoreTarget::iphone69());
    ASSERT_TRUE(resolved);
    ASSERT_TRUE(resolved->capture);
    EXPECT_EQ(resolved->frame.id, "iphone-17-pro+landscape");

    Findings seen;
    const auto element = deviceElement(builtins(),
                                       {.id = "device",
                                        .owner = ElementOwner::slide("a"),
                                        .resolved = *resolved,
                                        .body = {0, 0, 1000, 500},
                                        .canvasWidth = 1320,
                                        .canvasHeight = 2868},
                                       seen.sink());
    EXPECT_EQ(element.kind, ElementLayout::Kind::device);
    EXPECT_TRUE(seen.find("capture.aspect"));

    Canvas canvas = Images::transparentContext(240, 120);
    const DeviceRenderer renderer(resolved->frame);
    // The aspect is width over height, so dividing the width by it gives the height of the body.
    // The box starts 10 in from the canvas's edges.
    const auto drawn =
        renderer.draw(canvas, {10, 10, 220, 220 / DeviceGeometry::bodyAspect(renderer.frame())},
                      captureImage(resolved->capture->width, resolved->capture->height), true);
    // The capture's odd shape must not carry over to the screen: the renderer still has to report
    // an area where the capture went.
    EXPECT_FALSE(drawn.screenRect.isNull());
}

// A grey capture of the given size in `folder`, by the path a resolved
// device names it with: placing the device decodes it.
std::string capturedIn(const testing::TemporaryFolder& folder, int width, int height) {
    // The name is made from the size, so two captures of one size in the same folder are one file,
    // with the same content either way.
    const std::filesystem::path path =
        folder / (std::to_string(width) + "x" + std::to_string(height) + ".png");
    writeCapture(path, width, height);
    return path.string();
}

// A device element on a 1000 × 2000 canvas.
DeviceElementRequest request(ResolvedDevice resolved, Rect body) {
    return {.id = "device",
            .label = "Device",
            .owner = ElementOwner::slide("a"),
            .resolved = std::move(resolved),
            .body = body,
            .canvasWidth = 1000,
            .canvasHeight = 2000};
}

TEST(DeviceElement, ResolutionIsCheckedAgainstTheShownWidth) {
    const testing::TemporaryFolder folder;
    // A bare screen 1024 wide shows its capture exactly as wide as its body.
    const ResolvedDevice resolved{bareFrame(1024, 2048), std::nullopt,
                                  capturedIn(folder, 1206, 2412), capture(1206, 2412)};
    Findings seen;
    // The capture needs nine tenths of the width it is shown at: 0.9 × 1340 is exactly 1206, and
    // 0.9 × 1341 = 1206.9 is just more than it has.
    deviceElement(builtins(), request(resolved, {0, 0, 1340, 2680}), seen.sink());
    EXPECT_TRUE(seen.issues.empty());

    deviceElement(builtins(), request(resolved, {0, 0, 1341, 2682}), seen.sink());
    ASSERT_EQ(seen.codes(), std::vector<std::string>{"capture.lowres"});
    EXPECT_EQ(seen.issues[0].severity, Severity::warning);
    EXPECT_EQ(seen.issues[0].message,
              "Capture is 1206px wide but shown at 1341px; it will look soft.");
}

TEST(DeviceElement, ACropMayBeMagnifiedUpToOneOverPointSix) {
    // A 600-pixel crop of a 1200-pixel capture.
    const DeviceFrame detail = bareFrame(100, 200).detail({0, 0, 0.5, 0.5}, 1200, 2400);
    // The card's size comes from the capture, half of 1200, and not from the 100 × 200 frame it
    // was cut from. The limits below depend on this.
    ASSERT_EQ(detail.screenWidth, 600);
    const testing::TemporaryFolder folder;
    const ResolvedDevice resolved{detail, std::nullopt, capturedIn(folder, 1200, 2400),
                                  capture(1200, 2400)};
    Findings seen;
    // A crop is allowed more than a whole screen: 600 / 1000 is exactly 0.6. One pixel wider falls
    // below that and gives 1001 / 600 = 1.668, shown as 1.7×. The finding has a code of its own
    // and is information, not a warning.
    deviceElement(builtins(), request(resolved, {0, 0, 1000, 2000}), seen.sink());
    EXPECT_TRUE(seen.issues.empty());

    deviceElement(builtins(), request(resolved, {0, 0, 1001, 2002}), seen.sink());
    ASSERT_EQ(seen.codes(), std::vector<std::string>{"capture.zoom"});
    EXPECT_EQ(seen.issues[0].severity, Severity::info);
    EXPECT_EQ(seen.issues[0].message,
              "The cropped region is shown at 1.7× its pixels; it may look soft. Crop a larger "
              "region or show it smaller.");
}

TEST(DeviceElement, AMismatchedCaptureNamesAFrameThatFitsIt) {
    const DeviceFrame tall = plainFrame("tall", "Tall Phone", 1000, 2000);
    const DeviceFrame wide = plainFrame("wide", "Wide Phone", 1000, 1500);
    const DeviceCatalog catalog{.frames = {tall, wide}};
    // Both messages share this middle part; they differ in the percentage before it and the advice
    // after it.
    const std::string fitted =
        "; it was fitted to the width, so the bottom is trimmed or extended.";
    const testing::TemporaryFolder folder;
    const auto shown = [&](int width, int height) {
        return ResolvedDevice{tall, std::nullopt, capturedIn(folder, width, height),
                              capture(width, height)};
    };

    Findings seen;
    // The capture's aspect is 1000 / 1500 = 0.667 against the screen's 0.5, a third more, hence
    // 33.3%. The body is one pixel wide, so no capture here is too small for it and the resolution
    // check stays silent.
    deviceElement(catalog, request(shown(1000, 1500), {0, 0, 1, 2}), seen.sink());
    const Issue* aspect = seen.find("capture.aspect");
    ASSERT_TRUE(aspect);
    EXPECT_EQ(aspect->severity, Severity::warning);
    EXPECT_EQ(aspect->message, "Capture aspect differs from the Tall Phone screen by 33.3%" +
                                   fitted +
                                   " The Wide Phone frame fits this capture exactly (Automatic "
                                   "picks it).");

    seen.issues.clear();
    // A square capture is 1.0 against 0.5, so 100% off. Neither frame of the catalog has that
    // shape, and the advice changes from naming a frame to asking for another capture.
    deviceElement(catalog, request(shown(1000, 1000), {0, 0, 1, 2}), seen.sink());
    aspect = seen.find("capture.aspect");
    ASSERT_TRUE(aspect);
    EXPECT_EQ(aspect->message, "Capture aspect differs from the Tall Phone screen by 100.0%" +
                                   fitted + " Use a capture from a matching device.");

    // Within half a percent nothing is said.
    seen.issues.clear();
    // 1000 / 1995 = 0.50125, a quarter of a percent above 0.5.
    deviceElement(catalog, request(shown(1000, 1995), {0, 0, 1, 2}), seen.sink());
    EXPECT_FALSE(seen.find("capture.aspect"));
}

TEST(DeviceElement, TheElementSitsOnTheBodyAndKeysWhatItPaints) {
    const DeviceFrame frame = builtins().frame("iphone-17-pro").value();
    const ResolvedDevice plain{frame, std::nullopt, std::nullopt, std::nullopt};
    Findings seen;
    DeviceElementRequest asked = request(plain, {100, 300, 600, 1200});
    asked.z = 0.5;
    asked.opacity = 1;
    ElementLayout element = deviceElement(builtins(), asked, seen.sink());

    EXPECT_TRUE(seen.issues.empty());
    EXPECT_EQ(element.id, "device");
    EXPECT_EQ(element.label, "Device");
    EXPECT_EQ(element.owner, ElementOwner::slide("a"));
    EXPECT_EQ(element.kind, ElementLayout::Kind::device);
    EXPECT_EQ(element.frame, Rect(100, 300, 600, 1200));
    EXPECT_EQ(element.content, ElementLayout::Content(ElementLayout::DeviceContent{
                                   frame, std::nullopt, std::nullopt}));
    EXPECT_TRUE(element.shadow);
    EXPECT_EQ(element.z, 0.5);
    EXPECT_FALSE(element.isManual);
    // The placement holds the body's centre and width as fractions of the canvas: (100 + 300) /
    // 1000 = 0.4, (300 + 600) / 2000 = 0.45 and 600 / 1000 = 0.6.
    EXPECT_EQ(element.placement, (Placement{.x = 0.4, .y = 0.45, .width = 0.6}));
    // An element that is not turned leaves the rotation unset instead of storing a zero.
    EXPECT_FALSE(element.placement.rotation);
    EXPECT_EQ(element.bleed, 120);
    EXPECT_EQ(element.contentKey, "device|iphone-17-pro|-|-|600.0|o1.0");

    const testing::TemporaryFolder folder;
    const std::string shot = capturedIn(folder, 4, 8);
    const ResolvedDevice dressed{frame, "silver", shot, capture(4, 8)};
    // Fractional values, so that the key shows the width is kept to a decimal and not rounded to
    // whole pixels.
    asked = request(dressed, {100.25, 300, 600.5, 1201});
    asked.rotation = 8;
    asked.manual = true;
    asked.opacity = 0.5;
    element = deviceElement(builtins(), asked, seen.sink());
    EXPECT_EQ(element.rotation, 8);
    EXPECT_EQ(element.placement.rotation, 8);
    EXPECT_TRUE(element.isManual);
    EXPECT_EQ(element.opacity, 0.5);
    EXPECT_EQ(element.contentKey, "device|iphone-17-pro|silver|" + shot + "|600.5|o0.5");

    // Moving or turning keeps the key; resizing changes it.
    asked.body = {0, 0, 600.5, 1201};
    // Position and angle do not change what is painted inside the body, so they stay out of the
    // key. The width does change it, and half a pixel more already gives another key.
    asked.rotation = 0;
    EXPECT_EQ(deviceElement(builtins(), asked, seen.sink()).contentKey, element.contentKey);
    asked.body = {0, 0, 601, 1202};
    EXPECT_NE(deviceElement(builtins(), asked, seen.sink()).contentKey, element.contentKey);
}

}  // namespace
}  // namespace kelto
