#include "KeltoKit/Capture/Capturer.hpp"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <system_error>

#include "KeltoKit/Capture/ToolCalls.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Files/PackageFolder.hpp"
#include "KeltoKit/Platform/Files/FileDescriptor.hpp"
#include "KeltoKit/Platform/UUID.hpp"
#include "KeltoKit/Store/FileName.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

namespace kelto {
namespace {

namespace fs = std::filesystem;

constexpr double shortestRecording = 1;
constexpr double longestRecording = 30;

// "^[A-Za-z0-9._-]+$", judged byte by byte: any byte of a multi-byte
// character fails.
bool isCaptureName(std::string_view name) {
    return !name.empty() && std::all_of(name.begin(), name.end(), [](char character) {
        return (character >= 'A' && character <= 'Z') || (character >= 'a' && character <= 'z') ||
               (character >= '0' && character <= '9') || character == '.' || character == '_' ||
               character == '-';
    });
}

// `addedBytes`: what the longest file made of the name adds to it.
void checkNameAndLocale(std::string_view name, std::string_view locale, std::size_t addedBytes) {
    if (!isCaptureName(name)) {
        throw KeltoError::invalid(
            "Capture names may use letters, digits, dot, dash and underscore.");
    }
    // "." and ".." fit the pattern but would make hidden files, and a long
    // name would fail only once the device is prepared.
    FileName::check(name, "Capture name", name.size() + addedBytes);
    FileName::check(locale, "Locale");
}

// A folder of our own making, removed with everything in it however the
// operation ends. It is the one thing removed recursively, and a failure to
// remove it must not hide the operation's own outcome.
class ScratchFolder {
public:
    ScratchFolder() : path_(FileSystem::temporaryFolder() / ("kelto-" + makeUUID())) {
        FileSystem::createFolders(path_.parent_path(), 0700);
        // Made here and now, never an existing folder someone else prepared.
        if (::mkdir(path_.c_str(), 0700) != 0) {
            throw std::system_error(errno, std::generic_category(), path_.string());
        }
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const fs::path& path() const { return path_; }

private:
    fs::path path_;
};

}  // namespace

std::string Capturer::relativePath(std::string_view name, std::string_view locale) {
    return "captures/" + std::string(locale) + "/" + std::string(name) + ".png";
}

std::optional<std::string> Capturer::blankNote(const Image& image) {
    if (!Simctl::isDark(image)) {
        return std::nullopt;
    }
    return "The capture is completely black: that display shows nothing. Wake or unlock the "
           "simulator, bring the app to the front (on an iPhone Duo, the display that's open), "
           "and capture again.";
}

Platform Capturer::resolvePlatform(const std::optional<std::string>& device,
                                   std::optional<Platform> platform) const {
    if (platform) {
        return *platform;
    }
    const std::vector<Simctl::Device> booted = answerOrNothing([&] {
                                                   return simctl.bootedDevices();
                                               }).value_or(std::vector<Simctl::Device>{});
    const std::vector<Adb::Device> ready = answerOrNothing([&] {
                                               return Adb::find(android, adbTiming).readyDevices();
                                           }).value_or(std::vector<Adb::Device>{});
    if (device) {
        for (const Simctl::Device& simulator : booted) {
            if (simulator.udid == *device || simulator.name == *device) {
                return Platform::ios;
            }
        }
        for (const Adb::Device& phone : ready) {
            if (phone.serial == *device || phone.avd == *device || phone.model == *device) {
                return Platform::android;
            }
        }
    }
    // Nothing named or nothing matched: iOS first, and iOS when nothing
    // runs, so that the message says how to boot a simulator.
    if (booted.empty() && !ready.empty()) {
        return Platform::android;
    }
    return Platform::ios;
}

Simctl::Device Capturer::screenshotSimulator(const Screenshot& screenshot) const {
    // A simulator is only reached when no Android device was ready or iOS
    // was asked for.
    return withSimulators([&] { return simctl.resolve(screenshot.device); },
                          "captures/" + screenshot.locale + "/");
}

Simctl::Device Capturer::bootSimulator(const std::string& name) const {
    return withSimulators([&] { return simctl.boot(name); }, "captures/<locale>/");
}

Simctl::Device Capturer::withSimulators(const std::function<Simctl::Device()>& use,
                                        const std::string& captures) const {
    try {
        return use();
    } catch (const std::system_error& error) {
        // xcrun missing or no program: any machine but a Mac. The runner's
        // "Couldn't run /usr/bin/xcrun" would leave the caller to guess what
        // works here instead.
        const int code = error.code().value();
        if (error.code().category() != std::generic_category() ||
            (code != ENOENT && code != EACCES && code != ENOEXEC && code != ENOTDIR)) {
            throw;
        }
        // Sent to device_boot without an SDK, an agent would only learn
        // there that one is missing.
        bool hasSDK = true;
        try {
            Adb::find(android, adbTiming);
        } catch (const KeltoError&) {
            hasSDK = false;
        }
        const std::string instead =
            hasSDK ? "Capture from Android instead (boot an emulator with device_boot and platform "
                     "\"android\")"
                   : "To capture from Android instead, install Android Studio (or set ANDROID_HOME "
                     "to an Android SDK), then boot an emulator with device_boot and platform "
                     "\"android\"";
        throw KeltoError::notFound(
            "No simulator can run here: xcrun can't be started (iOS simulators need a Mac with "
            "Xcode). " +
            instead + ", or copy screenshots into " + captures + ".");
    }
}

void Capturer::waitForStableScreen(const std::function<void(const std::string&)>& keep,
                                   const std::function<void(const fs::path&)>& shoot) const {
    const ScratchFolder scratch;
    const auto deadline = deadlineAfter(timing.stableLimit);
    std::optional<std::string> previous;
    std::string shot;
    for (int counter = 0;; ++counter) {
        const fs::path file = scratch.path() / (std::to_string(counter) + ".png");
        shoot(file);
        shot = AtomicFile::read(file);
        // Only the bytes are compared from here on; a screen that never
        // settles would otherwise fill the folder with screenfuls.
        std::error_code ignored;
        fs::remove(file, ignored);
        if ((previous && *previous == shot) || std::chrono::steady_clock::now() > deadline) {
            break;
        }
        previous = std::move(shot);
        sleepFor(timing.stablePause);
    }
    keep(shot);
}

std::string Capturer::capture(const FileProjectStore& store, const Screenshot& screenshot) const {
    checkNameAndLocale(screenshot.name, screenshot.locale, std::string_view(".png").size());
    if (screenshot.appearance && *screenshot.appearance != "dark" &&
        *screenshot.appearance != "light") {
        throw KeltoError::invalid("appearance must be dark or light.");
    }
    // Written through the package's folder, as the check before any device
    // looks: a link the package holds on the way or in the file's place,
    // even one planted while the screen settles, is refused.
    const PackageFolder package = PackageFolder::open(store.root());
    const fs::path relative = fs::path("captures") / screenshot.locale / (screenshot.name + ".png");
    package.checkWritable(relative);
    const auto keep = [&](const std::string& shot) { package.write(relative, shot); };
    const bool dark = screenshot.appearance == "dark";

    if (resolvePlatform(screenshot.device, screenshot.platform) == Platform::android) {
        const Adb adb = Adb::find(android, adbTiming);
        const std::string serial = adb.resolve(screenshot.device).serial;
        if (screenshot.cleanStatusBar) {
            adb.cleanStatusBar(serial);
        }
        if (screenshot.appearance) {
            adb.setDarkMode(serial, dark);
        }
        if (screenshot.deepLink) {
            adb.openURL(serial, *screenshot.deepLink);
        }
        waitForStableScreen(keep, [&](const fs::path& file) { adb.screenshot(serial, file); });
    } else {
        const std::string udid = screenshotSimulator(screenshot).udid;
        if (screenshot.cleanStatusBar) {
            simctl.cleanStatusBar(udid);
        }
        if (screenshot.appearance) {
            simctl.setAppearance(udid, dark);
        }
        if (screenshot.deepLink) {
            simctl.openURL(udid, *screenshot.deepLink);
        }
        // After the link: the app it opens decides which display is lit.
        const std::optional<int> display = simctl.litDisplay(udid);
        waitForStableScreen(keep,
                            [&](const fs::path& file) { simctl.screenshot(udid, display, file); });
    }
    return relativePath(screenshot.name, screenshot.locale);
}

std::string Capturer::recordVideo(const FileProjectStore& store, const Recording& recording) const {
    checkNameAndLocale(recording.name, recording.locale, std::string_view(".mov").size());
    // Written so that NaN fails too.
    if (!(recording.seconds >= shortestRecording && recording.seconds <= longestRecording)) {
        throw KeltoError::invalid("Record 1\u201330 seconds: a creative's loop is 5\u201330 s.");
    }
    // Through the package's folder, as the check before any simulator
    // looks: a link the package holds on the way or in the recording's
    // place, even one planted while the simulator records, is refused.
    const PackageFolder package = PackageFolder::open(store.root());
    const fs::path folder = fs::path("captures") / recording.locale;
    const fs::path relative = folder / (recording.name + ".mov");
    package.folder(folder, PackageFolder::Missing::make);
    package.checkWritable(relative);

    // Where no simulator can run, the caller hears what works instead, as a
    // screenshot's does.
    const std::string udid =
        withSimulators([&] { return simctl.resolve(recording.device); },
                       "captures/" + recording.locale + "/")
            .udid;
    if (recording.cleanStatusBar) {
        simctl.cleanStatusBar(udid);
    }
    if (recording.deepLink) {
        simctl.openURL(udid, *recording.deepLink);
    }
    const std::optional<int> display = simctl.litDisplay(udid);
    // The recorder is another program and writes by name, which would follow
    // a link planted in the package meanwhile; it records into a private
    // folder of our own, and the finished recording is copied in through
    // the package's folder. A recording that fails halfway or before its
    // first byte never reaches the package, so it neither costs the user an
    // earlier recording of the name nor passes for a new one.
    const ScratchFolder scratch;
    const fs::path recorded = scratch.path() / (recording.name + ".mov");
    simctl.recordVideo(udid, display, recorded, recording.seconds);
    const FileDescriptor input(::open(recorded.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!input.isOpen()) {
        throw std::system_error(errno, std::generic_category(), recorded.string());
    }
    PackageFolder::NewFile copy = package.create(relative);
    copy.copyFrom(input.get(), recorded);
    copy.commit();
    return "captures/" + recording.locale + "/" + recording.name + ".mov";
}

}  // namespace kelto
