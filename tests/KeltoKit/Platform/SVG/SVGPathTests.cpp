#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "KeltoKit/Platform/Format.hpp"
#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/SVG/SVGPath.hpp"

namespace kelto {
namespace {

using Kind = PathElement::Kind;
using Elements = std::vector<PathElement>;

PathElement move(double x, double y) {
    return {Kind::move, {Point{x, y}}};
}
PathElement line(double x, double y) {
    return {Kind::line, {Point{x, y}}};
}
PathElement quad(Point control, Point end) {
    return {Kind::quad, {control, end}};
}
PathElement cubic(Point control1, Point control2, Point end) {
    return {Kind::cubic, {control1, control2, end}};
}
PathElement close() {
    return {Kind::close, {}};
}

// The message of the error parsing throws, or "" when it succeeds.
std::string failure(const std::string& data) {
    try {
        SVGPath::parse(data);
    } catch (const KeltoError& error) {
        EXPECT_EQ(error.kind(), KeltoError::Kind::invalid) << data;
        return error.what();
    }
    return "";
}

const std::string empty = "Path data is empty.";
const std::string needsCommand = "Path data needs a command (M, L, C, \u2026) before its numbers.";
const std::string badFlag = "An arc needs 0 or 1 flags.";

std::string unknown(const std::string& letter) {
    return "Unknown path command " + letter + ". Use M L H V C S Q T A Z.";
}

std::string expectedNumber(int position) {
    return "Path data expected a number at character " + std::to_string(position) + ".";
}

TEST(SVGPath, MalformedDataIsRefusedWithItsReason) {
    struct Case {
        std::string data;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"", empty},
        {" ,\n\t, ", empty},
        {"Z", empty},
        {"10 10", needsCommand},
        {"e5", needsCommand},
        {"M 0 0 L 10 0 Z 5 5", needsCommand},
        {"M 0 0 X 1", unknown("X")},
        {"M 0 0 b 1", unknown("b")},
        {"M 0 0 \u4E09", unknown("\u4E09")},        // alphabetic, so a command before a number
        {"M 0 0 M\u0303 1 1", unknown("M\u0303")},  // the whole character, as written
        {"M 10", expectedNumber(5)},
        {"M 1,x", expectedNumber(5)},
        {"M 0 0 L 1 e", expectedNumber(11)},
        {"M 0 0 L \u0663 4", expectedNumber(9)},   // a digit of another script
        {"M 0 0 L \u00BD 4", expectedNumber(9)},   // a fraction is numeric but no number
        {"M 0 0 L 1\u0301 2", expectedNumber(9)},  // a digit with a combining mark
        {"M 1e 2", expectedNumber(3)},
        {"M 1e5e3 2", expectedNumber(3)},
        {"M . 2", expectedNumber(3)},
        {"M - 2", expectedNumber(3)},
        // Positions count user-perceived characters: a no-break space is two
        // bytes and CR LF one character.
        {"M\u00A00\u00A00 L x", expectedNumber(9)},
        {"M\r\n0 0 L x", expectedNumber(9)},
        {"M0 0 A 5 5 0 2 0 10 10", badFlag},
        {"M0 0 A 5 5 0 1", badFlag},
        {"M0 0 A 5 5 0 1 x 10 10", badFlag},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(failure(testCase.data), testCase.message) << testCase.data;
    }
}

TEST(SVGPath, ReadsCommandsNumbersAndRepetitions) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::string data;
        Elements elements;
    };
    const std::vector<Case> cases = {
        {"M 0 0", {move(0, 0)}},
        {"m 10 10 20 0", {move(10, 10), line(30, 10)}},
        {"M 10 10 20 0", {move(10, 10), line(20, 0)}},
        {"M-5-5", {move(-5, -5)}},
        {"M.5.5", {move(0.5, 0.5)}},
        {"M 1e2 2E-1", {move(100, 0.2)}},
        {"M 1. 2", {move(1, 2)}},
        {"M +5 1", {move(5, 1)}},
        {"M\r\n0 0", {move(0, 0)}},
        {"M 1e400 -1e400", {move(inf, -inf)}},
        {"M0,0L10-5", {move(0, 0), line(10, -5)}},
        {"M 1 2 h 3 v 4 H 0 V 0", {move(1, 2), line(4, 2), line(4, 6), line(0, 6), line(0, 0)}},
        {"M 0 0 C 0 10 10 10 10 0 S 20 -10 20 0",
         {move(0, 0), cubic({0, 10}, {10, 10}, {10, 0}), cubic({10, -10}, {20, -10}, {20, 0})}},
        {"M 0 0 c 0 10 10 10 10 0 s 10 -10 10 0",
         {move(0, 0), cubic({0, 10}, {10, 10}, {10, 0}), cubic({10, -10}, {20, -10}, {20, 0})}},
        // S after a quadratic and T after a cubic reflect nothing.
        {"M 0 0 Q 5 10 10 0 S 20 -10 20 0",
         {move(0, 0), quad({5, 10}, {10, 0}), cubic({10, 0}, {20, -10}, {20, 0})}},
        {"M 0 0 C 0 10 10 10 10 0 T 20 0",
         {move(0, 0), cubic({0, 10}, {10, 10}, {10, 0}), quad({10, 0}, {20, 0})}},
        {"M 0 0 Q 5 10 10 0 T 20 0",
         {move(0, 0), quad({5, 10}, {10, 0}), quad({15, -10}, {20, 0})}},
        {"M 0 0 Q 5 10 10 0 T 20 0 30 0",
         {move(0, 0), quad({5, 10}, {10, 0}), quad({15, -10}, {20, 0}), quad({25, 10}, {30, 0})}},
        {"M 0 0 A 0 5 0 0 1 20 0", {move(0, 0), line(20, 0)}},
        {"M 0 0 A 10 10 0 0 1 0 0", {move(0, 0), line(0, 0)}},
        {"M 0 0 L 10 0 L 10 10 Z l 5 5",
         {move(0, 0), line(10, 0), line(10, 10), close(), move(0, 0), line(5, 5)}},
        // Before any M a drawing command starts at the origin.
        {"L 10 10", {move(0, 0), line(10, 10)}},
        {"l 10 10 Z", {move(0, 0), line(10, 10), close()}},
    };
    for (const Case& testCase : cases) {
        EXPECT_EQ(SVGPath::parse(testCase.data).elements(), testCase.elements) << testCase.data;
    }
}

void expectNear(Point actual, Point expected, const std::string& context) {
    EXPECT_NEAR(actual.x, expected.x, 1e-9) << context;
    EXPECT_NEAR(actual.y, expected.y, 1e-9) << context;
}

TEST(SVGPath, ArcsBecomeQuarterTurnCubics) {
    struct Case {
        std::string data;
        Point meeting;  // where the two cubics of a half turn meet
        Point end;
    };
    const double diagonal = 40 * std::sqrt(0.5);
    const double minor = 10 * std::sqrt(0.5);
    const std::vector<Case> cases = {
        {"M 0 0 A 10 10 0 0 1 20 0", {10, -10}, {20, 0}},
        {"M 0 0 A 5 5 0 0 1 20 0", {10, -10}, {20, 0}},  // radii enlarged to reach the end
        {"M 0 0 A 10 10 0 0 0 20 0", {10, 10}, {20, 0}},
        {"M 5 5 a 10 10 0 0 0 20 0", {15, 15}, {25, 5}},
        {"M 0 0 A -10 -10 0 0 1 20 0", {10, -10}, {20, 0}},
        // A rotated ellipse across its major axis: the meeting point lies on
        // the minor axis, which a wrong rotation would miss.
        {"M 0 0 A 20 10 45 0 1 " + shortest(diagonal) + " " + shortest(diagonal),
         {diagonal / 2 + minor, diagonal / 2 - minor},
         {diagonal, diagonal}},
    };
    for (const Case& testCase : cases) {
        const Path path = SVGPath::parse(testCase.data);
        const Elements& elements = path.elements();
        ASSERT_EQ(elements.size(), 3u) << testCase.data;
        EXPECT_EQ(elements[1].kind, Kind::cubic) << testCase.data;
        EXPECT_EQ(elements[2].kind, Kind::cubic) << testCase.data;
        expectNear(elements[1].end(), testCase.meeting, testCase.data);
        expectNear(elements[2].end(), testCase.end, testCase.data);
    }

    // Flags written without separators, and a sweep of nearly a full turn
    // split into four segments.
    const Path compact = SVGPath::parse("M0 0 A 5 5 0 1110 10");
    expectNear(*compact.currentPoint(), {10, 10}, "compact flags");
    const Path large = SVGPath::parse("M 0 0 A 10 10 0 1 0 0.01 0");
    EXPECT_EQ(large.elements().size(), 5u);

    // The next command continues from the end as read.
    const Path continued = SVGPath::parse("M 0 0 A 10 10 0 0 1 20 0 l 5 0");
    EXPECT_EQ(continued.elements().back(), line(25, 0));
}

TEST(SVGPath, CurvesMeasureTightlyAndByTheirControls) {
    const Path path = SVGPath::parse("M0 0 C 0 10 10 10 10 0");
    EXPECT_EQ(path.boundingBox(), Rect(0, 0, 10, 7.5));
    EXPECT_EQ(path.controlBox(), Rect(0, 0, 10, 10));
}

}  // namespace
}  // namespace kelto
