/*
 * Finds out which displays a simulator has, captures one as a PNG or an H.264 recording, and tells
 * black displays from lit ones. `litDisplay` joins the first steps: it gets the parsed screens,
 * shoots the integrated ones from the largest down and returns the first that `isDark` does not
 * call black. Its answer fits the `display` argument of `screenshot` and `recordVideo`, where
 * absent means the default display. A recording runs as a child process while a second thread
 * watches its standard error for the start marker; the two threads signal each other through two
 * atomic flags.
 */
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <map>
#include <system_error>
#include <thread>

#include "KeltoKit/Capture/Simctl.hpp"
#include "KeltoKit/Capture/ToolCalls.hpp"
#include "KeltoKit/Platform/Drawing/Canvas.hpp"
#include "KeltoKit/Platform/Process/ChildProcess.hpp"
#include "KeltoKit/Platform/Files/FileSystem.hpp"
#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Process/Shell.hpp"
#include "KeltoKit/Platform/UUID.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto {
namespace {

constexpr double screenTimeout = 60;
constexpr int darkSide = 48;
constexpr int darkestLit = 6;
constexpr std::string_view recordingStarted = "Recording started";

std::string utf8(std::u32string_view codePoints) {
    std::string text;
    for (const char32_t codePoint : codePoints) {
        Unicode::appendUTF8(text, codePoint);
    }
    return text;
}

// Spaces and tabs, never a line break: a stray carriage return stays part of
// its value.
std::u32string_view trimmedLine(std::u32string_view line) {
    const auto isBlank = [](char32_t codePoint) {
        return codePoint == U'\t' || Unicode::isSpaceSeparator(codePoint);
    };
    while (!line.empty() && isBlank(line.front())) {
        line.remove_prefix(1);
    }
    while (!line.empty() && isBlank(line.back())) {
        line.remove_suffix(1);
    }
    return line;
}

// Reads the whole text or nothing: "12" gives 12, while "12a", an empty text and a number too
// large for int give nothing. A leading minus is accepted, a leading plus is not.
std::optional<int> decimalInteger(std::string_view text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

// The whole numbers of a pixel size such as "1206x2622" or "904 x 2316".
std::vector<int> sizeNumbers(std::u32string_view text) {
    std::vector<int> numbers;
    std::u32string_view::size_type start = 0;
    // The loop goes one step past the end so that the last piece is closed too. "904 x 2316"
    // splits into "904", two empty pieces around the x, and "2316"; the empty ones are dropped
    // below.
    for (std::u32string_view::size_type index = 0; index <= text.size(); ++index) {
        if (index < text.size() && Unicode::isNumber(text[index])) {
            continue;
        }
        const std::u32string_view piece = text.substr(start, index - start);
        start = index + 1;
        if (piece.empty() || !std::all_of(piece.begin(), piece.end(), [](char32_t codePoint) {
                return codePoint >= U'0' && codePoint <= U'9';
            })) {
            continue;
        }
        if (const auto number = decimalInteger(utf8(piece))) {
            numbers.push_back(*number);
        }
    }
    return numbers;
}

bool startsWith(std::u32string_view text, std::u32string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// The temporary file is removed however the operation ends.
class RemovedFile {
public:
    explicit RemovedFile(std::filesystem::path path) : path_(std::move(path)) {}
    ~RemovedFile() {
        std::error_code ignored;
        std::filesystem::remove(path_, ignored);
    }
    RemovedFile(const RemovedFile&) = delete;
    RemovedFile& operator=(const RemovedFile&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Puts the path last, after all options: a screenshot of display 1 gives `simctl io <udid>
// screenshot --type=png --display=1 <path>`. Without a display the flag is left out and simctl
// uses its default.
std::vector<std::string> screenArguments(const std::string& udid, std::string_view command,
                                         std::initializer_list<std::string_view> options,
                                         std::optional<int> display,
                                         std::initializer_list<std::string_view> more,
                                         const std::filesystem::path& path) {
    std::vector<std::string> arguments{"simctl", "io", udid, std::string(command)};
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (display) {
        arguments.push_back("--display=" + std::to_string(*display));
    }
    arguments.insert(arguments.end(), more.begin(), more.end());
    arguments.push_back(path.string());
    return arguments;
}

// Watches the recorder's standard error on a thread of its own for the
// marker, one read at a time, until told to stop: it never waits for the end
// of the stream, which a program the recorder started may hold open.
class MarkerWatch {
public:
    explicit MarkerWatch(int descriptor) : thread_([this, descriptor] { watch(descriptor); }) {}
    ~MarkerWatch() { stop(); }
    MarkerWatch(const MarkerWatch&) = delete;
    MarkerWatch& operator=(const MarkerWatch&) = delete;

    bool started() const { return started_.load(); }
    void stop() {
        stopping_.store(true);
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    // Goes on reading after the marker was seen, so that the pipe cannot fill up and block the
    // recorder. The 20 ms limit on poll lets the loop notice `stopping_` while the stream is
    // quiet, which keeps the join in `stop` short. The end of the stream or a read error ends the
    // watch early and leaves `started_` as it was.
    void watch(int descriptor) {
        std::array<char, 4096> chunk{};
        while (!stopping_.load()) {
            pollfd entry{descriptor, POLLIN, 0};
            if (::poll(&entry, 1, 20) <= 0) {
                continue;
            }
            const ssize_t count = ::read(descriptor, chunk.data(), chunk.size());
            if (count == 0 || (count < 0 && errno != EINTR && errno != EAGAIN)) {
                return;
            }
            // The marker is ASCII, which no ill-formed UTF-8 around it can
            // absorb, so the bytes are searched as they came.
            if (count > 0 && std::string_view(chunk.data(), static_cast<std::size_t>(count))
                                     .find(recordingStarted) != std::string_view::npos) {
                started_.store(true);
            }
        }
    }

    // The flags are declared before the thread because members are initialised in this order, and
    // the thread uses both as soon as it runs.
    std::atomic<bool> started_{false};
    std::atomic<bool> stopping_{false};
    std::thread thread_;
};

}  // namespace

std::vector<Simctl::Screen> Simctl::parseScreens(std::string_view text) {
    std::vector<Screen> screens;
    std::map<std::u32string, std::u32string> fields;
    // Closes the display being read: it is stored if it has an id, a type and exactly two size
    // numbers, else dropped. The fields are cleared either way, so nothing carries over into the
    // next display. With no fields, as at the first header of a section, it adds nothing.
    const auto complete = [&] {
        const auto field = [&](const std::u32string& key) -> std::optional<std::u32string> {
            const auto found = fields.find(key);
            return found == fields.end() ? std::nullopt : std::optional(found->second);
        };
        const std::vector<int> size = sizeNumbers(field(U"Pixel Size").value_or(U""));
        std::optional<int> id;
        if (const auto idText = field(U"Screen ID")) {
            std::u32string_view digits = *idText;
            // `from_chars` takes no plus sign, so "+1" loses it here and becomes 1.
            if (startsWith(digits, U"+")) {
                digits.remove_prefix(1);
            }
            id = decimalInteger(utf8(digits));
        }
        const auto type = field(U"Screen Type");
        if (id && type && size.size() == 2) {
            screens.push_back(
                {.id = *id, .type = utf8(*type), .width = size[0], .height = size[1]});
        }
        fields.clear();
    };

    bool inSection = false;
    const std::u32string all = Unicode::codePoints(text);
    std::u32string_view rest = all;
    while (!rest.empty()) {
        const auto lineFeed = rest.find(U'\n');
        const std::u32string_view rawLine = rest.substr(0, lineFeed);
        rest = lineFeed == std::u32string_view::npos ? std::u32string_view()
                                                     : rest.substr(lineFeed + 1);
        if (rawLine.empty()) {
            continue;
        }
        const std::u32string_view line = trimmedLine(rawLine);
        if (startsWith(line, U"Connected Screens")) {
            inSection = true;
            continue;
        }
        if (!inSection) {
            continue;
        }
        // "Port:" ends the section, and a line that starts with "(" and ends with ":" begins the
        // next display, so both close the one before. Other lines are split at their first ": ":
        // "Pixel Size: 1206x2622" sets the field "Pixel Size". A repeated key keeps its last
        // value.
        if (startsWith(line, U"Port:")) {
            complete();
            inSection = false;
        } else if (startsWith(line, U"(") && line.ends_with(U':')) {
            complete();
        } else if (const auto separator = line.find(U": ");
                   separator != std::u32string_view::npos) {
            fields[std::u32string(line.substr(0, separator))] =
                std::u32string(line.substr(separator + 2));
        }
    }
    // Text that ends inside a section has no later line to close its last display. After a "Port:"
    // line the fields are empty and this adds nothing.
    complete();
    std::stable_sort(screens.begin(), screens.end(),
                     [](const Screen& a, const Screen& b) { return a.id < b.id; });
    return screens;
}

std::vector<Simctl::Screen> Simctl::screens(const std::string& udid) const {
    // A question only: any failure is "no screens".
    const auto output = answerOrNothing([&] {
        return Shell::run(xcrun, {"simctl", "io", udid, "enumerate"}, screenTimeout);
    });
    return output ? parseScreens(*output) : std::vector<Screen>{};
}

void Simctl::screenshot(const std::string& udid, std::optional<int> display,
                        const std::filesystem::path& path) const {
    FileSystem::createFolders(path.parent_path().empty() ? "." : path.parent_path(), 0755);
    Shell::run(xcrun, screenArguments(udid, "screenshot", {"--type=png"}, display, {}, path),
               screenTimeout);
}

// The first lit pixel ends the search. The brightest channel decides, not an average, so a pixel
// of (6, 0, 0) already counts as lit.
bool Simctl::isDark(const Image& image) {
    try {
        Canvas canvas = Images::opaqueContext(darkSide, darkSide);
        canvas.drawImage(image, Rect(0, 0, darkSide, darkSide));
        const Image reduced = std::move(canvas).finish();
        for (int y = 0; y < reduced.height(); ++y) {
            for (int x = 0; x < reduced.width(); ++x) {
                const RGBA8 pixel = reduced.pixel(x, y);
                if (std::max({pixel.r, pixel.g, pixel.b}) >= darkestLit) {
                    return false;
                }
            }
        }
        return true;
    } catch (const KeltoError&) {
        return false;  // no context to draw in: not known to be dark
    }
}

std::optional<int> Simctl::litDisplay(const std::string& udid) const {
    std::vector<Screen> candidates = screens(udid);
    std::erase_if(candidates, [](const Screen& screen) { return screen.type != "Integrated"; });
    // With a single integrated display, or none because the enumeration failed, there is nothing
    // to choose between and no shot is taken.
    if (candidates.size() < 2) {
        return std::nullopt;
    }
    const RemovedFile shot(FileSystem::temporaryFolder() /
                           ("kelto-display-" + makeUUID() + ".png"));
    // `screens` gives ascending ids, which the stable sort keeps among equal
    // areas.
    std::stable_sort(candidates.begin(), candidates.end(), [](const Screen& a, const Screen& b) {
        // Widened before multiplying, so that large sizes do not overflow int. 1206 × 2622 =
        // 3162132 goes before 904 × 2316 = 2093664.
        return std::int64_t{a.width} * a.height > std::int64_t{b.width} * b.height;
    });
    for (const Screen& candidate : candidates) {
        screenshot(udid, candidate.id, shot.path());
        if (!isDark(Images::load(shot.path(), false))) {
            return candidate.id;
        }
    }
    throw KeltoError::invalid(
        "Every display of this simulator is dark. Unlock it and bring the app to the front.");
}

void Simctl::recordVideo(const std::string& udid, std::optional<int> display,
                         const std::filesystem::path& path, double seconds) const {
    using Clock = std::chrono::steady_clock;
    // `--force` lets simctl write over a file already at `path`. Standard error is piped because
    // the start marker is looked for there.
    ChildProcess recorder(
        xcrun, screenArguments(udid, "recordVideo", {"--codec=h264"}, display, {"--force"}, path),
        {.standardOutput = ChildProcess::Output::nullDevice,
         .standardError = ChildProcess::Output::pipe});
    const auto start = Clock::now();
    const auto elapsed = [&start] {
        return std::chrono::duration<double>(Clock::now() - start).count();
    };
    {
        // Declared after `recorder` and so destroyed first: the thread has ended before the
        // descriptor it reads goes away. It lives through the stop wait below, so the recorder's
        // last messages are still drained.
        MarkerWatch watch(recorder.standardError());
        // Counting `seconds` from the launch would shorten the recording by the time the recorder
        // needs to start. With the default timing and 5 seconds asked for, the three waits take
        // about 10 + 5 + 15 = 30 seconds at most.
        while (!watch.started() && recorder.isRunning() && elapsed() < recorderTiming.startWait) {
            sleepFor(recorderTiming.pollInterval);
        }
        sleepFor(seconds);
        // The group: xcrun and the simctl it runs stop together. A recorder
        // that has gone is left alone.
        if (recorder.isRunning()) {
            // An interrupt is how simctl is told to stop recording and finish the file. SIGTERM,
            // further down, is for a recorder that still runs after `stopWait`.
            recorder.signalGroup(SIGINT);
        }
        const auto stopStart = Clock::now();
        while (recorder.isRunning() &&
               std::chrono::duration<double>(Clock::now() - stopStart).count() <
                   recorderTiming.stopWait) {
            sleepFor(recorderTiming.pollInterval);
        }
    }
    if (recorder.isRunning()) {
        recorder.signalGroup(SIGTERM);
    }
    // An empty file is no more a recording than a missing one.
    std::error_code error;
    const auto size = std::filesystem::file_size(path, error);
    if (error || size == 0) {
        throw KeltoError::io(
            "The simulator didn't write a recording. Is the app on screen and the simulator "
            "booted?");
    }
}

}  // namespace kelto
