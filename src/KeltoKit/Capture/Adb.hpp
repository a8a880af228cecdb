#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "KeltoKit/Coding/Decoder.hpp"

namespace kelto {

// What the search for the Android SDK reads of the world: environment
// variables and the home folder. The programs take both from the process;
// tests hand in their own and never change the process's environment.
struct AndroidEnvironment {
    // The value of the named variable; absent when it is not set (an empty
    // value is set).
    std::function<std::optional<std::string>(const std::string& name)> variable;
    // Absent when the user has none.
    std::optional<std::filesystem::path> home;

    // getenv and FileSystem::homeFolder(), read when called.
    static AndroidEnvironment fromProcess();
};

// Android emulators and phones, driven through the SDK's `adb` and
// `emulator`: listing them, choosing the one to work on, booting an AVD,
// preparing the screen for marketing shots and taking its pixels. Every
// command runs through Shell, so a failure of adb reaches the caller in
// Shell's words (a failing command named by "-s", the serial and the next
// argument). Nothing is cached: each call asks adb again.
//
// A plain value: any thread may use one, several calls at once. Two boots of
// one AVD, or two preparations of one device, are not kept apart.
struct Adb {
    // One line of `adb devices -l`.
    struct Device {
        std::string serial;                // "emulator-<port>" for an emulator
        std::string state;                 // as adb prints it; only "device" (ready) is tested for
        std::optional<std::string> model;  // "model:Pixel_9_Pro" gives "Pixel 9 Pro"
        std::optional<std::string> avd;    // the AVD an emulator runs

        // How messages name it: the AVD, else the model, else the serial.
        const std::string& name() const;

        bool operator==(const Device&) const = default;
    };

    // How long a boot waits, in seconds.
    struct Timing {
        double bootPollInterval = 2;
        double bootLimit = 240;
    };

    std::string adbPath;
    // Absent when the SDK has no emulator.
    std::optional<std::string> emulatorPath;
    Timing timing;

    // The folders searched for the SDK, in order: ANDROID_HOME, then
    // ANDROID_SDK_ROOT (each when set, also when empty), then
    // "<home>/Android/Sdk", where Android Studio puts it on Linux.
    static std::vector<std::string> sdkCandidates(const AndroidEnvironment& environment);

    // Adb over the first candidate whose "platform-tools/adb" is an
    // executable regular file; its emulator only from that same SDK. Throws
    // KeltoError::notFound when no candidate has one.
    static Adb find(const AndroidEnvironment& environment, Timing timing);

    // Every connected device in adb's order, in any state. An emulator whose
    // console does not answer is listed without its AVD.
    std::vector<Device> devices() const;
    // Those of `devices()` whose state is "device", in its order.
    std::vector<Device> readyDevices() const;
    // The AVDs the emulator can boot; empty without an emulator and on any
    // failure.
    std::vector<std::string> avds() const;
    // The ready device to work on: the only one when `query` is absent or
    // "booted", else the first whose serial, AVD or model is exactly `query`.
    // Throws KeltoError::notFound when none is ready or none matches, and
    // KeltoError::invalid when several are ready and none was named.
    Device resolve(const std::optional<std::string>& query) const;
    // Starts the AVD unless it already runs and waits until Android has
    // finished starting. The emulator runs on by itself, also after a
    // time-out. Throws KeltoError::notFound without an emulator or without
    // that AVD, and KeltoError::io when it is not ready in time.
    Device boot(const std::string& avd) const;
    // SystemUI's demo mode: 09:41, a full unplugged battery, full Wi-Fi and
    // mobile bars, no notification icons. Never left again.
    void cleanStatusBar(const std::string& serial) const;
    void setDarkMode(const std::string& serial, bool dark) const;
    // Opens the URL as one word of the device's shell, whatever it holds.
    void openURL(const std::string& serial, const std::string& url) const;
    // The screen as a PNG at `path`, whose folders are made first; the file
    // is replaced in one step. Throws KeltoError::io when adb's reply is not
    // a PNG, and leaves the file as it was.
    void screenshot(const std::string& serial, const std::filesystem::path& path) const;

    // The URL as one single-quoted word of a POSIX shell.
    static std::string shellQuoted(const std::string& url);
};

template <>
struct JSONCoding<Adb::Device> {
    static Adb::Device decode(const Decoder& decoder);
    // "model" and "avd" only when present.
    static nlohmann::json encode(const Adb::Device& device);
};

}  // namespace kelto
