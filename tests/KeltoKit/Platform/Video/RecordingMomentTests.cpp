/*
 * Runs a table of strings through RecordingMoment::parse and compares each result with the
 * expected file and second, or with nullopt where the file part has no recording's extension.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "KeltoKit/Platform/Video/RecordingMoment.hpp"

namespace kelto {
namespace {

TEST(RecordingMoment, ParsesRecordingPathsAndTheirMoments) {
    struct Case {
        std::string path;
        std::optional<RecordingMoment> expected;
    };
    // The split falls at the last @t=, so a@t=1.mov@t=2 gives the file a@t=1.mov at 2. A suffix
    // that is not wholly one finite number still names the file but gives 0. A minus sign is kept,
    // so -1.5 stays -1.5.
    const Case cases[] = {
        {"captures/en-US/demo.mov@t=2.5", RecordingMoment{"captures/en-US/demo.mov", 2.5}},
        {"captures/en-US/demo.mov", RecordingMoment{"captures/en-US/demo.mov", 0}},
        {"demo.MP4", RecordingMoment{"demo.MP4", 0}},
        {"demo.m4v@t=abc", RecordingMoment{"demo.m4v", 0}},
        {"demo.mov@t=", RecordingMoment{"demo.mov", 0}},
        {"a@t=1.mov@t=2", RecordingMoment{"a@t=1.mov", 2}},
        {"demo.mov@t=nan", RecordingMoment{"demo.mov", 0}},
        {"demo.mov@t=inf", RecordingMoment{"demo.mov", 0}},
        {"demo.mov@t=1e400", RecordingMoment{"demo.mov", 0}},
        {"demo.mov@t=+2", RecordingMoment{"demo.mov", 2}},
        {"demo.mov@t= 2", RecordingMoment{"demo.mov", 0}},
        {"demo.mov@t=2s", RecordingMoment{"demo.mov", 0}},
        {"demo.mov@t=-1.5", RecordingMoment{"demo.mov", -1.5}},
        {"shot.png@t=1", std::nullopt},
        {"shot.png", std::nullopt},
        {"clips.mov/shot.png", std::nullopt},
        {"mov", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(RecordingMoment::parse(c.path), c.expected) << c.path;
    }
}

}  // namespace
}  // namespace kelto
