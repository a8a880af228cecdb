#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace kelto {

// A moment of a screen recording, as an image path names it: the file, then
// "@t=" and seconds ("captures/en-US/demo.mov@t=2.5"), or the file alone for
// its first frame. A rule of paths only: nothing is read, so records can
// apply it as well as the frame cache that decodes the recordings.
struct RecordingMoment {
    // The extensions, in lower case, that mark a recording.
    static constexpr std::array<std::string_view, 3> extensions = {"mov", "mp4", "m4v"};
    // What stands between the file and the moment's seconds.
    static constexpr std::string_view timeMarker = "@t=";

    std::string file;
    double time = 0;

    // The recording and moment a path names, or absent when its file's
    // extension is not a recording's. The time is what follows the last
    // "@t=", read whole as a decimal number after one optional "+"; 0 when
    // there is no marker or the text is empty, not a number or not finite.
    static std::optional<RecordingMoment> parse(std::string_view path);

    bool operator==(const RecordingMoment&) const = default;
};

}  // namespace kelto
