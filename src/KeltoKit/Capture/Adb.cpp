/*
 * Drives Android devices by running the SDK's adb and emulator programs and reading their replies.
 * A caller gets an Adb from find(), which settles both program paths; resolve() or boot() then
 * turns a name into a ready Device, whose serial the status bar, dark mode, link and screenshot
 * calls hand to adb. Choosing rests on devices(): readyDevices() filters it, resolve() picks from
 * the rest and boot() polls it. Questions that may go unanswered run through answerOrNothing,
 * while a failure of the other commands reaches the caller. Nothing is remembered between calls,
 * so a device can go away between being chosen and being used.
 */
#include "KeltoKit/Capture/Adb.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include "KeltoKit/Capture/ToolCalls.hpp"
#include "KeltoKit/Platform/Files/AtomicFile.hpp"
#include "KeltoKit/Platform/Text/EchoedText.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/Shell.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto {
namespace {

// Each limit holds for one program call, not for a whole operation: devices() may use up
// listingTimeout and then consoleTimeout once more for each emulator in the list.
constexpr double listingTimeout = 30;
constexpr double consoleTimeout = 5;
constexpr double avdListTimeout = 15;
constexpr double propertyTimeout = 5;
constexpr double commandTimeout = 30;
constexpr std::string_view emulatorPrefix = "emulator-";
constexpr std::string_view modelPrefix = "model:";
// The word adb prints for a device that takes commands; one that is "offline" or "unauthorized" is
// listed too, but cannot be worked on.
constexpr std::string_view readyState = "device";

// As root, access(X_OK) holds for a folder and for any file with one x bit,
// so the type is checked as well.
bool isExecutableFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link to the program counts as the program.
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::access(path.c_str(), X_OK) == 0;
}

// The lines that hold something, as slices of the text.
std::vector<std::string_view> nonEmptyLines(std::string_view text) {
    // The slices point into the caller's buffer, which must outlive them; devices() and avds()
    // keep the program's output in a local for that reason.
    std::vector<std::string_view> lines = Unicode::lines(text);
    std::erase_if(lines, [](std::string_view line) { return line.empty(); });
    return lines;
}

// Fields of adb's device list: a tab is part of a field, as adb never
// separates with one.
std::vector<std::string_view> spaceSeparated(std::string_view line) {
    std::vector<std::string_view> pieces;
    while (!line.empty()) {
        const auto space = line.find(' ');
        // A space at the front means a run of spaces, which adb uses to pad its columns: "a  b"
        // gives "a", then an empty piece that is skipped, then "b".
        if (space != 0) {
            pieces.push_back(line.substr(0, space));
        }
        // After the last field `space` is npos, and npos + 1 wraps to 0: without this exit nothing
        // would be removed and the loop would not end.
        if (space == std::string_view::npos) {
            break;
        }
        line.remove_prefix(space + 1);
    }
    return pieces;
}

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

std::string joinedNames(const std::vector<Adb::Device>& devices) {
    std::vector<std::string> names;
    for (const Adb::Device& device : devices) {
        names.push_back(device.name());
    }
    return joined(names);
}

// The serial goes ahead of the command because adb reads its own options only there. The arguments
// are copied into strings, so the result does not depend on the views passed in.
std::vector<std::string> onDevice(const std::string& serial,
                                  std::initializer_list<std::string_view> arguments) {
    std::vector<std::string> result{"-s", serial};
    result.insert(result.end(), arguments.begin(), arguments.end());
    return result;
}

}  // namespace

AndroidEnvironment AndroidEnvironment::fromProcess() {
    AndroidEnvironment environment;
    environment.variable = [](const std::string& name) -> std::optional<std::string> {
        // Copied at once, as the pointer from getenv may go stale when the environment changes.
        if (const char* value = std::getenv(name.c_str())) {
            return std::string(value);
        }
        return std::nullopt;
    };
    try {
        environment.home = FileSystem::homeFolder();
    } catch (const std::system_error&) {
        // No home folder: Android Studio's default place is not searched.
    }
    return environment;
}

// The reference points into this device and must not be kept longer than it.
const std::string& Adb::Device::name() const {
    return avd ? *avd : model ? *model : serial;
}

Adb::Device JSONCoding<Adb::Device>::decode(const Decoder& decoder) {
    return {.serial = decoder.required<std::string>("serial"),
            .state = decoder.required<std::string>("state"),
            .model = decoder.optional<std::string>("model"),
            .avd = decoder.optional<std::string>("avd")};
}

nlohmann::json JSONCoding<Adb::Device>::encode(const Adb::Device& device) {
    nlohmann::json object = {{"serial", device.serial}, {"state", device.state}};
    if (device.model) {
        object["model"] = *device.model;
    }
    if (device.avd) {
        object["avd"] = *device.avd;
    }
    return object;
}

std::vector<std::string> Adb::sdkCandidates(const AndroidEnvironment& environment) {
    std::vector<std::string> candidates;
    for (const char* name : {"ANDROID_HOME", "ANDROID_SDK_ROOT"}) {
        // An environment may come without a lookup; calling an empty std::function would throw
        // std::bad_function_call.
        if (environment.variable) {
            if (std::optional<std::string> value = environment.variable(name)) {
                candidates.push_back(std::move(*value));
            }
        }
    }
    if (environment.home) {
        candidates.push_back((*environment.home / "Android" / "Sdk").string());
    }
    return candidates;
}

Adb Adb::find(const AndroidEnvironment& environment, Timing timing) {
    // Joined as text, so an empty candidate names "/platform-tools/adb" and
    // never a program in whatever folder Kelto runs from.
    for (const std::string& sdk : sdkCandidates(environment)) {
        const std::string adb = sdk + "/platform-tools/adb";
        // A variable that points to a folder without adb does not end the search; the next
        // candidate gets its turn.
        if (!isExecutableFile(adb)) {
            continue;
        }
        // An SDK without the emulator is still accepted, since phones need only adb: avds() is
        // then empty, and boot() can only return an AVD that already runs.
        const std::string emulator = sdk + "/emulator/emulator";
        return {.adbPath = adb,
                .emulatorPath = isExecutableFile(emulator) ? std::optional(emulator) : std::nullopt,
                .timing = timing};
    }
    throw KeltoError::notFound(
        "Android SDK not found. Install Android Studio, or set ANDROID_HOME.");
}

std::vector<Adb::Device> Adb::devices() const {
    const std::string output = Shell::run(adbPath, {"devices", "-l"}, listingTimeout);
    std::vector<std::string_view> lines = nonEmptyLines(output);
    std::vector<Device> result;
    // Index 0 is adb's heading, "List of devices attached". Empty output has no lines and skips
    // the loop as well.
    for (std::size_t index = 1; index < lines.size(); ++index) {
        const std::vector<std::string_view> pieces = spaceSeparated(lines[index]);
        if (pieces.size() < 2) {
            continue;
        }
        Device device{.serial = std::string(pieces[0]), .state = std::string(pieces[1])};
        for (const std::string_view piece : pieces) {
            if (piece.starts_with(modelPrefix)) {
                std::string model(piece.substr(modelPrefix.size()));
                // Every underscore becomes a space, also one that belongs to the model's name, so
                // resolve() matches only the form with spaces.
                std::replace(model.begin(), model.end(), '_', ' ');
                device.model = std::move(model);
                break;
            }
        }
        if (device.serial.starts_with(emulatorPrefix)) {
            const auto reply = answerOrNothing([&] {
                return Shell::run(adbPath, onDevice(device.serial, {"emu", "avd", "name"}),
                                  consoleTimeout);
            });
            // The console answers the name, then "OK".
            if (reply) {
                const std::vector<std::string_view> replyLines = nonEmptyLines(*reply);
                if (!replyLines.empty()) {
                    // Trimmed because boot() and resolve() compare the name exactly, and a stray
                    // carriage return would never match. A blank reply leaves the AVD absent, so
                    // that name() falls back to the model or serial.
                    if (std::string name = Unicode::trimmed(replyLines.front()); !name.empty()) {
                        device.avd = std::move(name);
                    }
                }
            }
        }
        result.push_back(std::move(device));
    }
    return result;
}

std::vector<Adb::Device> Adb::readyDevices() const {
    std::vector<Device> listed = devices();
    std::erase_if(listed, [](const Device& device) { return device.state != readyState; });
    return listed;
}

std::vector<std::string> Adb::avds() const {
    if (!emulatorPath) {
        return {};
    }
    // A failed listing looks the same as an empty one, so boot() then reports the AVD as not
    // found.
    const auto output =
        answerOrNothing([&] { return Shell::run(*emulatorPath, {"-list-avds"}, avdListTimeout); });
    if (!output) {
        return {};
    }
    std::vector<std::string> names;
    for (const std::string_view line : nonEmptyLines(*output)) {
        // The emulator mixes its own notes into the list.
        if (!line.starts_with("INFO")) {
            names.emplace_back(line);
        }
    }
    return names;
}

Adb::Device Adb::resolve(const std::optional<std::string>& query) const {
    const std::vector<Device> ready = readyDevices();
    if (ready.empty()) {
        throw KeltoError::notFound(
            "No Android device or emulator is running. Boot one with device_boot (AVDs: " +
            joined(avds()) + ").");
    }
    // "booted" is taken as a keyword before names are compared, so it never selects a device by
    // name.
    if (!query || *query == "booted") {
        if (ready.size() == 1) {
            return ready.front();
        }
        throw KeltoError::invalid(std::to_string(ready.size()) +
                                  " Android devices are connected (" + joinedNames(ready) +
                                  "). Pass a serial or AVD name.");
    }
    for (const Device& device : ready) {
        // An absent AVD or model equals no query. The first match in adb's order wins: of two
        // phones of one model, naming the model gives the one listed first.
        if (device.serial == *query || device.avd == *query || device.model == *query) {
            return device;
        }
    }
    throw KeltoError::notFound("No running Android device matches " + echoed(*query) +
                               ". Running: " + joinedNames(ready) + ".");
}

Adb::Device Adb::boot(const std::string& avd) const {
    const auto runningReady = [&]() -> std::optional<Device> {
        // A failing adb counts as "not running yet", so one bad answer during the polling does not
        // end the boot. Only emulators carry an AVD name, so a phone is never returned here.
        const auto listed = answerOrNothing([&] { return devices(); });
        if (!listed) {
            return std::nullopt;
        }
        for (const Device& device : *listed) {
            if (device.avd == avd && device.state == readyState) {
                return device;
            }
        }
        return std::nullopt;
    };
    if (std::optional<Device> running = runningReady()) {
        return *running;
    }
    if (!emulatorPath) {
        throw KeltoError::notFound("The Android emulator isn't installed.");
    }
    // Checked before anything starts, so that a wrong name fails at once instead of after the
    // whole boot limit.
    const std::vector<std::string> installed = avds();
    if (std::find(installed.begin(), installed.end(), avd) == installed.end()) {
        throw KeltoError::notFound("No AVD named " + echoed(avd) + ". AVDs: " + joined(installed) +
                                   ".");
    }
    Shell::spawn(*emulatorPath, {"-avd", avd, "-no-boot-anim"});

    // The deadline is tested after each poll, so at least one poll happens even with a limit of 0.
    // With the defaults, 240 s and a pause of 2 s, there are at most 120.
    const auto deadline = deadlineAfter(timing.bootLimit);
    while (true) {
        sleepFor(timing.bootPollInterval);
        if (std::optional<Device> device = runningReady()) {
            // adb reports "device" while Android is still starting; the system sets this property
            // to 1 only when it has finished.
            const auto completed = answerOrNothing([&] {
                return Shell::run(
                    adbPath, onDevice(device->serial, {"shell", "getprop", "sys.boot_completed"}),
                    propertyTimeout);
            });
            if (completed && Unicode::trimmed(*completed) == "1") {
                return *device;
            }
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            break;
        }
    }
    throw KeltoError::io(avd + " didn't finish booting within 4 minutes.");
}

void Adb::cleanStatusBar(const std::string& serial) const {
    // Must come first: SystemUI ignores the demo broadcasts until this setting is 1.
    Shell::run(adbPath,
               onDevice(serial, {"shell", "settings", "put", "global", "sysui_demo_allowed", "1"}),
               commandTimeout);
    const std::vector<std::vector<std::string_view>> commands = {
        {"enter"},
        {"clock", "-e", "hhmm", "0941"},
        {"battery", "-e", "level", "100", "-e", "plugged", "false"},
        {"network", "-e", "wifi", "show", "-e", "level", "4"},
        {"network", "-e", "mobile", "show", "-e", "level", "4", "-e", "datatype", "none"},
        {"notifications", "-e", "visible", "false"},
    };
    for (const std::vector<std::string_view>& command : commands) {
        std::vector<std::string> arguments = onDevice(
            serial,
            {"shell", "am", "broadcast", "-a", "com.android.systemui.demo", "-e", "command"});
        // The shared part ends in "-e command", so the first word of each entry becomes its value
        // and the rest are further extras: "-e command clock -e hhmm 0941". A broadcast that fails
        // throws and leaves the later ones unsent.
        arguments.insert(arguments.end(), command.begin(), command.end());
        Shell::run(adbPath, arguments, commandTimeout);
    }
}

void Adb::setDarkMode(const std::string& serial, bool dark) const {
    Shell::run(adbPath, onDevice(serial, {"shell", "cmd", "uimode", "night", dark ? "yes" : "no"}),
               commandTimeout);
}

std::string Adb::shellQuoted(const std::string& url) {
    std::string quoted = "'";
    for (const char character : url) {
        // Nothing is special inside single quotes except the quote itself, so it closes the word,
        // adds an escaped quote and opens it again: it's becomes 'it'\''s'. An empty URL gives '',
        // still one word.
        if (character == '\'') {
            quoted += "'\\''";
        } else {
            quoted += character;
        }
    }
    return quoted + "'";
}

// With -W, am waits for the launch to complete, so a screenshot taken next does not race the app's
// start. Unquoted, a URL such as a?x=1&y=2 would be cut at the & by the device's shell.
void Adb::openURL(const std::string& serial, const std::string& url) const {
    // adb hands everything after "shell" to the device's shell as one command
    // line, so the URL must be one word of it.
    Shell::run(adbPath,
               onDevice(serial, {"shell", "am", "start", "-W", "-a", "android.intent.action.VIEW",
                                 "-d", shellQuoted(url)}),
               commandTimeout);
}

void Adb::screenshot(const std::string& serial, const std::filesystem::path& path) const {
    // exec-out passes the bytes through raw, where a terminal on the device's side could rewrite
    // line ends and spoil the image.
    const std::vector<std::uint8_t> bytes =
        Shell::runData(adbPath, onDevice(serial, {"exec-out", "screencap", "-p"}), commandTimeout);
    constexpr std::uint8_t signature[] = {0x89, 0x50, 0x4E, 0x47};
    // The size is tested first because std::equal reads four bytes of the reply. The check comes
    // before any write, so text in place of an image leaves an earlier file untouched.
    if (bytes.size() < std::size(signature) ||
        !std::equal(std::begin(signature), std::end(signature), bytes.begin())) {
        throw KeltoError::io("screencap returned no PNG from " + serial + ".");
    }
    // A bare file name has an empty parent path, which stands for the current folder.
    FileSystem::createFolders(path.parent_path().empty() ? "." : path.parent_path(), 0755);
    AtomicFile::write(path,
                      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace kelto
