/*
 * Lists device frames and running devices, boots a device, and captures screenshots and videos of
 * an app into a project. Device work goes through the context's Capturer: simulators through
 * simctl, Android through an Adb that is looked up afresh in each call. The listing turns a
 * failing platform tool into a field of its answer, while booting and capturing let the error end
 * the call. Both captures take the same path: the project is loaded to settle the locale, the
 * Capturer writes the file, and the file is read back for the preview and the size in the answer.
 * A device must be running before either capture.
 */
#include "KeltoMCP/Tools/DeviceTools.hpp"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "KeltoKit/Cache/ImageCache.hpp"
#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Coding/DecodingError.hpp"
#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"

#include "KeltoMCP/Kit/Schema.hpp"
#include "KeltoMCP/Tools/RenderTools.hpp"

namespace kelto::mcp {
namespace {

using nlohmann::json;

// Previews of captures are smaller than those of renders: they are a check
// that the screen shows real content, not a design to judge.
constexpr std::int64_t capturePreviewLimit = 1000;

// ---- devices_list ----

json frameEntry(const DeviceFrame& frame) {
    // A platform other than Android is written as "ios". The shape tells whether the frame has a
    // mask PDF ("xcode-mask") or is drawn without one ("builtin"). The screen is width first, so
    // 1320 by 2868 becomes "1320x2868".
    return {
        {"id", frame.id},
        {"name", frame.name},
        {"platform", frame.platform == Platform::android ? "android" : "ios"},
        {"family", std::string(enumName(frame.family))},
        {"screen", std::to_string(frame.screenWidth) + "x" + std::to_string(frame.screenHeight)},
        {"shape", frame.maskPDFPath ? "xcode-mask" : "builtin"},
        {"finishes", frame.spec.finishes},
    };
}

// Runs the listing and gives the message of what stopped it: a missing
// tool, one that fails or is too slow, or an answer that cannot be read.
std::optional<std::string> failureOf(const std::function<void()>& listing) {
    // Only these three kinds of error become a message; another exception passes through and ends
    // the call. Whatever the listing had assigned before it threw stays assigned, so a caller that
    // fills several variables has to reset them itself. No value means the listing finished.
    try {
        listing();
    } catch (const KeltoError& error) {
        return error.what();
    } catch (const DecodingError& error) {
        return error.what();
    } catch (const std::system_error& error) {
        return error.what();
    }
    return std::nullopt;
}

std::vector<ContentItem> listDevices(const Arguments&, const ToolContext& context) {
    // The frames come from the catalogue and need no platform tool, so they are answered even when
    // both listings below fail.
    json frames = json::array();
    for (const DeviceFrame& frame : context.catalog().frames) {
        frames.push_back(frameEntry(frame));
    }
    json out = {{"frames", std::move(frames)}};

    const Capturer& capturer = context.capturer();
    std::vector<Simctl::Device> booted;
    // On failure booted is still empty, since the assignment happens only after bootedDevices has
    // returned; nothing needs clearing here.
    if (const std::optional<std::string> error =
            failureOf([&] { booted = capturer.simctl.bootedDevices(); })) {
        out["simulatorError"] = *error;
    }
    // Written in either case. An empty list without simulatorError means that no simulator is
    // booted; with it, that they couldn't be listed.
    out["booted"] = encodeJSON(booted);

    std::vector<Adb::Device> android;
    std::vector<std::string> avds;
    // Finding adb, listing devices and listing AVDs share one guard, so the first to fail skips
    // the rest and gives the one message.
    if (const std::optional<std::string> error = failureOf([&] {
            const Adb adb = Adb::find(capturer.android, capturer.adbTiming);
            android = adb.devices();
            avds = adb.avds();
        })) {
        // If devices() succeeds and avds() then throws, android is already filled. Clearing both
        // keeps half a listing from standing beside androidError.
        android.clear();
        avds.clear();
        out["androidError"] = *error;
    }
    out["android"] = encodeJSON(android);
    out["androidVirtualDevices"] = avds;
    return {Content::json(out)};
}

// ---- device_boot ----

std::vector<ContentItem> bootDevice(const Arguments& arguments, const ToolContext& context) {
    // Both arguments are read before a device is touched, so a call that lacks one boots nothing.
    const std::string name = arguments.requireString("name");
    const std::string platform = arguments.requireString("platform");
    const Capturer& capturer = context.capturer();
    if (platform == "ios") {
        // The answer uses the simulator that was booted, not the text asked for: the name may have
        // been a UDID, and the reply then shows both.
        const Simctl::Device simulator = capturer.bootSimulator(name);
        return {Content::text("Booted " + simulator.name + " (" + simulator.udid + "), iOS " +
                              simulator.runtime + ".")};
    }
    if (platform == "android") {
        // The name is an AVD's, while the answer adds the serial the running emulator got. Either
        // can be given as the device of a later capture_screenshot.
        const Adb::Device device = Adb::find(capturer.android, capturer.adbTiming).boot(name);
        return {Content::text("Booted " + device.name() + " (" + device.serial + ").")};
    }
    // The comparison is exact, so "iOS" ends here too. The schema lists the two values, but the
    // call doesn't rely on that.
    throw KeltoError::invalid("platform must be ios or android.");
}

// ---- captures ----

// What both capture tools take beside the name and the seconds.
struct CaptureChoices {
    // Already settled: the locale asked for or the project's default, so the Capturer needn't know
    // the project's locales.
    std::string locale;
    // Left empty when the call names no device; the Capturer then picks the running one.
    std::optional<std::string> device;
    std::optional<std::string> deepLink;
    // Has to agree with the fallback in captureChoices and with the default stated in
    // cleanStatusBarProperty.
    bool cleanStatusBar = true;
};

// Designated initializers must follow the order in which the fields are declared, so reordering
// CaptureChoices means reordering these.
CaptureChoices captureChoices(const Arguments& arguments, const Project& project) {
    return {.locale = chosenLocale(arguments, project),
            .device = arguments.string("device"),
            .deepLink = arguments.string("deep_link"),
            .cleanStatusBar = arguments.boolean("clean_status_bar").value_or(true)};
}

// The frame to show a capture of `width` × `height` pixels in: on iOS the
// simulator's own screen, else the nearest of its family; on Android the
// generic frame of that size. Without a platform, the iOS frame only when
// its screen is as wide as the capture's shorter side, since an Android
// phone's capture rarely matches an iPhone by accident.
std::optional<DeviceFrame> matchedFrame(const DeviceCatalog& catalog, int width, int height,
                                        std::optional<Platform> platform) {
    // The catalogue isn't consulted: the generic frame is made from the capture's own size, so an
    // Android capture always gets a frame.
    if (platform == Platform::android) {
        return DeviceCatalog::genericAndroid(width, height);
    }
    std::optional<DeviceFrame> iosFrame = catalog.exactMatch(width, height, Platform::ios);
    // An exact match wins; the family is only worked out when no iOS frame has this very size.
    if (!iosFrame) {
        // The sides are sorted so that a capture gets the same family upright and on its side.
        const double shorter = std::min(width, height);
        const double longer = std::max(width, height);
        // Tablets are squarer than phones. 2064 by 2752 gives 0.75 and counts as a tablet; 1320 by
        // 2868 gives 0.46 and counts as a phone. The test for a longer side above 0 prevents a
        // division by zero for an empty image, which then counts as a phone.
        const DeviceFamily family =
            longer > 0 && shorter / longer > 0.6 ? DeviceFamily::tablet : DeviceFamily::phone;
        iosFrame = catalog.bestMatch(width, height, Platform::ios, family);
    }
    // May be empty when the catalogue has nothing suitable; the screenshot's answer then says
    // "none".
    if (platform == Platform::ios) {
        return iosFrame;
    }
    // Reached only when no platform was named. If the nearest iPhone's screen is 1320 wide, a
    // capture of 1080 by 2400 fails this test and gets the generic Android frame of its own size
    // instead.
    if (iosFrame && iosFrame->screenWidth == std::min(width, height)) {
        return iosFrame;
    }
    return DeviceCatalog::genericAndroid(width, height);
}

std::string pixelSize(const Image& image) {
    return std::to_string(image.width()) + "\u00D7" + std::to_string(image.height());
}

std::vector<ContentItem> captureScreenshot(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    // Loaded only to settle the locale; the capture adds a file and doesn't change the project
    // itself.
    const Project project = store.load();
    const std::string name = arguments.requireString("name");
    const CaptureChoices choices = captureChoices(arguments, project);
    // Only the exact names count; anything else leaves the platform to be
    // inferred from what is running, without an error.
    const std::optional<Platform> platform =
        enumValue<Platform>(arguments.string("platform").value_or(""));

    // The path that comes back is relative to the project's folder, which is why it is joined to
    // the root for loading but shown to the caller as it is.
    const std::string path =
        context.capturer().capture(store, {.name = name,
                                           .locale = choices.locale,
                                           .device = choices.device,
                                           .deepLink = choices.deepLink,
                                           .cleanStatusBar = choices.cleanStatusBar,
                                           .appearance = arguments.string("appearance"),
                                           .platform = platform});

    // Read from the saved file, so the preview, the size and the blank check describe what a slide
    // will really show.
    const Image image = Images::load(store.root() / path, false);
    const std::optional<DeviceFrame> frame =
        matchedFrame(context.catalog(), image.width(), image.height(), platform);
    std::string text;
    // A blank screen is a warning and not an error: the file stays, and the caller can judge from
    // the preview whether to capture again.
    if (const std::optional<std::string> note = Capturer::blankNote(image)) {
        text = "Warning: " + *note + "\n";
    }
    // The suggested path keeps "{locale}" as a literal placeholder instead of the locale just
    // captured, so one slide can serve each locale that has a capture of this name. A capture of
    // 2868 by 1320 is wider than high and gets the landscape remark.
    text += "Saved " + path + " (" + pixelSize(image) +
            "). Frame match: " + (frame ? frame->id : "none") +
            (image.width() > image.height() ? ", drawn on its side (a landscape capture)" : "") +
            ". Use \"captures/{locale}/" + name + ".png\" in a slide's device.screenshot.";
    return {previewItem(image, capturePreviewLimit), Content::text(std::move(text))};
}

std::vector<ContentItem> captureVideo(const Arguments& arguments, const ToolContext& context) {
    const FileProjectStore store = context.store(arguments.requireString("project"));
    const Project project = store.load();
    const std::optional<double> seconds = arguments.number("seconds");
    // The length has no default; a call without it is refused before recording starts.
    if (!seconds) {
        throw arguments.required("seconds");
    }
    const std::string name = arguments.requireString("name");
    const CaptureChoices choices = captureChoices(arguments, project);

    // Takes neither platform nor appearance, unlike a screenshot: recording is offered for iOS
    // simulators only.
    const std::string path =
        context.capturer().recordVideo(store, {.name = name,
                                               .locale = choices.locale,
                                               .device = choices.device,
                                               .seconds = *seconds,
                                               .deepLink = choices.deepLink,
                                               .cleanStatusBar = choices.cleanStatusBar});

    // This is the free function, not the Capturer's method of the same name. It turns the
    // recording into a still, which serves as the preview and gives the size.
    const Image firstFrame = capture(store.root() / path);
    // The seconds shown are those asked for, not a length measured from the file.
    return {previewItem(firstFrame, capturePreviewLimit),
            Content::text("Saved " + path + " (" + pixelSize(firstFrame) + ", " +
                          fixed(*seconds, 1) + " s). Use \"captures/{locale}/" + name +
                          ".mov\" as a device's screenshot in a creative with motion.")};
}

// This and the next two properties are shared by both capture tools, so their schemas can't drift
// apart.
json localeProperty() {
    return Schema::string("Locale folder. Default: the project's first locale.");
}

json deepLinkProperty() {
    return Schema::string("URL to open first, e.g. myapp://today.");
}

json cleanStatusBarProperty() {
    return {
        {"type", "boolean"},
        {"description", "Override the status bar to 9:41, full signal and battery. Default true."}};
}

// "<before><name>", or `fallback` when the call has no string name.
std::function<ToolActivity(const Arguments&)> summaryNamingName(std::string before,
                                                                std::string fallback,
                                                                bool withLocale) {
    // The strings are moved into the lambda because the returned function outlives this call;
    // capturing the parameters by reference would leave it dangling.
    return [before = std::move(before), fallback = std::move(fallback),
            withLocale](const Arguments& arguments) {
        const std::optional<std::string> name = arguments.stringIfAny("name");
        // With "Captured " and the name today, the summary is "Captured today".
        ToolActivity activity{.summary = name ? before + *name : fallback};
        // Only a locale given in the call is passed on. The project's default isn't filled in,
        // since the summary is made from the arguments alone.
        if (withLocale) {
            activity.locale = arguments.stringIfAny("locale");
        }
        return activity;
    };
}

}  // namespace

// Takes no arguments and changes nothing, hence the empty schema and the read-only mark.
KeltoTool devicesListTool() {
    return KeltoTool{
        .name = "devices_list",
        .description =
            "List device frames Kelto can draw (screen size, corner radius, finishes, whether the "
            "shape comes from Xcode) and the simulators currently booted.",
        .inputSchema = Schema::object({}),
        .annotations = ToolAnnotations::readOnly(),
        .call = listDevices,
        .activity = [](const Arguments&) { return ToolActivity{.summary = "Checked devices"}; },
    };
}

// Needs no project, as booting concerns the machine only; for the same reason the activity carries
// no locale.
KeltoTool deviceBootTool() {
    return KeltoTool{
        .name = "device_boot",
        .description =
            "Boot an iOS simulator (by name, e.g. \"iPhone 17 Pro Max\") or an Android emulator "
            "(by AVD name) and wait until it's ready. Use devices_list to see names. Then install "
            "and launch the app with your usual build tools (xcodebuild/simctl, gradle/adb) "
            "before capturing. The iPhone Duo boots folded; only Device Hub's Unfolded button "
            "opens it, so ask the user.",
        .inputSchema = Schema::object(
            {
                {"platform",
                 Schema::string("ios or android.", std::vector<std::string>{"ios", "android"})},
                {"name", Schema::string("Simulator name or UDID, or AVD name.")},
            },
            {"platform", "name"}),
        .call = bootDevice,
        .activity = summaryNamingName("Booted ", "Booted a device", false),
    };
}

// The platform decides more than where to capture: it also selects the frame match, so leaving it
// out means the frame is inferred from the capture's size.
KeltoTool captureScreenshotTool() {
    return KeltoTool{
        .name = "capture_screenshot",
        .description =
            "Screenshot a booted iOS simulator or a running Android emulator/device into "
            "captures/<locale>/<name>.png. Sets a clean 9:41 status bar (simctl override on iOS, "
            "SystemUI demo mode on Android), optionally opens a deep link and sets appearance, "
            "then waits for the screen to settle. Returns the capture so you can check it shows "
            "real, populated content. Use Android captures for Google Play targets.",
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"name", Schema::string("Capture name, e.g. today. Letters, digits, . _ -")},
                {"locale", localeProperty()},
                {"device", Schema::string("Simulator name/UDID, or Android serial/AVD name. "
                                          "Default: the only running device.")},
                {"platform",
                 Schema::string("ios or android. Default: inferred from device, else iOS.",
                                std::vector<std::string>{"ios", "android"})},
                {"deep_link", deepLinkProperty()},
                {"appearance", Schema::string("Force light or dark mode.",
                                              std::vector<std::string>{"light", "dark"})},
                {"clean_status_bar", cleanStatusBarProperty()},
            },
            {"project", "name"}),
        .call = captureScreenshot,
        .activity = summaryNamingName("Captured ", "Captured a screen", true),
    };
}

// Offers no platform property, in keeping with captureVideo, and requires the seconds that
// captureVideo refuses to go without.
KeltoTool captureVideoTool() {
    return KeltoTool{
        .name = "capture_video",
        .description =
            "Record a booted iOS simulator's screen for some seconds into "
            "captures/<locale>/<name>.mov: the app itself in motion (a live number ticking, a "
            "chart drawing, a list scrolling under a scripted demo) for creatives in motion. Use "
            "it as a device's screenshot, \"captures/{locale}/<name>.mov\": every video frame "
            "then shows the recording at that moment, looping it. Put the app on the screen to "
            "record first (launch arguments or a deep link). Returns its first frame. Header and "
            "search results videos only: App Store Connect's app previews have rules of their "
            "own.",
        .inputSchema = Schema::object(
            {
                {"project", Schema::project()},
                {"name", Schema::string("Capture name, e.g. today-live. Letters, digits, . _ -")},
                {"seconds",
                 {{"type", "number"},
                  {"description",
                   "How long to record, 1\u201330. Match the creative's loop (or a "
                   "whole fraction of it) so it loops cleanly."}}},
                {"locale", localeProperty()},
                {"device", Schema::string("Simulator name or UDID. Default: the only booted one.")},
                {"deep_link", deepLinkProperty()},
                {"clean_status_bar", cleanStatusBarProperty()},
            },
            {"project", "name", "seconds"}),
        .call = captureVideo,
        .activity = summaryNamingName("Recorded ", "Recorded the screen", true),
    };
}

}  // namespace kelto::mcp
