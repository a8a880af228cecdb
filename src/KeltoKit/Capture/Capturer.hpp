#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "KeltoKit/Capture/Adb.hpp"
#include "KeltoKit/Capture/Simctl.hpp"
#include "KeltoKit/Model/StoreTarget.hpp"

namespace kelto {

class FileProjectStore;
class Image;

// Screens of the user's app, from an iOS simulator or an Android emulator or
// phone, stored in the package as captures/<locale>/<name>.png (screenshots)
// and captures/<locale>/<name>.mov (recordings, iOS only). The device is
// prepared first as asked: the clean 9:41 status bar, the appearance, a deep
// link. A screenshot is kept once two shots in a row are identical, or the
// newest when the screen does not settle in time.
//
// Everything given is checked before any device or file is touched. A
// failure leaves an earlier capture of the same name as it was; what was
// already done to the device (status bar, appearance, link) is not undone.
//
// A plain value: any thread may use one, several captures at once. Two
// captures of one name leave one complete file; two captures from one device
// may see each other's preparations.
struct Capturer {
    // How long a screenshot waits for the screen to settle, in seconds.
    struct Timing {
        double stableLimit = 6;
        double stablePause = 0.35;
    };

    struct Screenshot {
        std::string name;  // letters, digits, ".", "-" and "_"
        std::string locale;
        // A simulator's name or UDID, or an Android serial, AVD or model.
        std::optional<std::string> device;
        std::optional<std::string> deepLink;
        bool cleanStatusBar = false;
        std::optional<std::string> appearance;  // "dark" or "light"
        // Absent: inferred from what is running, iOS first.
        std::optional<Platform> platform;
    };

    struct Recording {
        std::string name;
        std::string locale;
        std::optional<std::string> device;  // a simulator's name or UDID
        double seconds = 0;                 // 1 to 30
        std::optional<std::string> deepLink;
        bool cleanStatusBar = false;
    };

    Simctl simctl;
    AndroidEnvironment android = AndroidEnvironment::fromProcess();
    Adb::Timing adbTiming;
    Timing timing;

    // Takes the screenshot into the package and returns its path relative to
    // the package, `relativePath(name, locale)`. Throws KeltoError::invalid
    // for a name, locale or appearance that breaks its rule, the device
    // tools' errors, and the file system's.
    std::string capture(const FileProjectStore& store, const Screenshot& screenshot) const;

    // Records the simulator's screen into the package and returns
    // "captures/<locale>/<name>.mov". The recording is made in a private
    // folder outside the package and copied in, through the package's
    // folder, only once it is complete, so a failed recording never passes
    // for a new one nor replaces an older one, and a link planted in the
    // package while the simulator records is refused, naming it. captures/<locale>/ is made before any simulator
    // is looked at and stays when the recording fails. Where no simulator
    // can run, throws the error a screenshot throws there.
    std::string recordVideo(const FileProjectStore& store, const Recording& recording) const;

    // Boots the simulator of that name or UDID (Simctl::boot). Where no
    // simulator can run, throws the error a screenshot throws there.
    Simctl::Device bootSimulator(const std::string& name) const;

    // "captures/<locale>/<name>.png".
    static std::string relativePath(std::string_view name, std::string_view locale);

    // The warning for a capture that is completely black, absent for any
    // other. Callers show it after loading what `capture` saved.
    static std::optional<std::string> blankNote(const Image& image);

private:
    Platform resolvePlatform(const std::optional<std::string>& device,
                             std::optional<Platform> platform) const;
    // The booted simulator a screenshot comes from; on a machine where no
    // simulator can run, an error that says what works instead.
    Simctl::Device screenshotSimulator(const Screenshot& screenshot) const;
    // What `use` answers. Where xcrun can't be started, throws
    // KeltoError::notFound saying what works instead: an Android emulator
    // (and what to install for one when no SDK is found), or screenshots
    // copied into `captures`, the folder as the message names it.
    Simctl::Device withSimulators(const std::function<Simctl::Device()>& use,
                                  const std::string& captures) const;
    // Shoots into a private temporary folder until two shots in a row are the
    // same bytes or the limit has passed, then hands the last shot to `keep`.
    void waitForStableScreen(const std::function<void(const std::string&)>& keep,
                             const std::function<void(const std::filesystem::path&)>& shoot) const;
};

}  // namespace kelto
