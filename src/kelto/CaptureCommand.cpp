#include "kelto/CaptureCommand.hpp"

#include <exception>
#include <memory>

#include "KeltoKit/Coding/Decoder.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "kelto/CommandLine.hpp"
#include "kelto/CommandOutput.hpp"

namespace kelto::cli {

void CaptureCommand::run(const Capturer& capturer) const {
    const FileProjectStore store = projectOption.store();
    std::string chosenLocale;
    if (locale) {
        chosenLocale = *locale;
    } else {
        const Project project = store.load();
        chosenLocale = project.locales.empty() ? "en-US" : project.locales.front();
    }

    if (video) {
        // Recordings come from iOS simulators only, whatever --platform says.
        printResult(capturer.recordVideo(store, {.name = name,
                                                 .locale = chosenLocale,
                                                 .device = device,
                                                 .seconds = *video,
                                                 .deepLink = url,
                                                 .cleanStatusBar = true}));
        return;
    }

    // Only the exact names count; any other text leaves the choice to what
    // is running, as no --platform does.
    const std::optional<Platform> chosenPlatform = enumValue<Platform>(platform.value_or(""));
    const std::string written = capturer.capture(store, {.name = name,
                                                         .locale = chosenLocale,
                                                         .device = device,
                                                         .deepLink = url,
                                                         .cleanStatusBar = true,
                                                         .platform = chosenPlatform});
    printResult(written);
    // The capture is done and reported; the check for a black screen is a
    // courtesy that a picture we cannot read back simply skips.
    std::optional<std::string> note;
    try {
        note = Capturer::blankNote(Images::load(store.root() / written, false));
    } catch (const std::exception&) {
        return;
    }
    if (note) {
        printWarning("Warning: " + *note);
    }
}

void addCaptureCommand(CLI::App& root) {
    auto command = std::make_shared<CaptureCommand>();
    CLI::App& capture =
        addCommand(root, "capture", "Screenshot a booted simulator into the project.");
    command->projectOption.addTo(capture);
    capture.add_option("name", command->name, "Capture name, e.g. today.")->required();
    capture.add_option("--device", command->device,
                       "Simulator name or UDID. Defaults to the only booted one.");
    capture.add_option("--locale", command->locale,
                       "Locale folder. Defaults to the project's first locale.");
    capture.add_option("--url", command->url, "Deep link to open before capturing.");
    capture.add_option("--platform", command->platform, "ios or android. Default: inferred.");
    capture.add_option("--video", command->video,
                       "Record the iOS simulator's screen for this many seconds into "
                       "captures/<locale>/<name>.mov instead of a screenshot.");
    capture.callback([command] {
        // Not a temporary: one destroyed where it is made, inlined at -O3,
        // makes g++ 12 report its strings as possibly uninitialised.
        static const Capturer capturer;
        command->run(capturer);
    });
}

}  // namespace kelto::cli
