#include "KeltoKit/Platform/SVG/SVGPath.hpp"

#include <locale.h>
#include <stdlib.h>

#include <cerrno>
#include <cmath>
#include <cstddef>
#include <numbers>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto::SVGPath {
namespace {

constexpr double quarterTurn = std::numbers::pi / 2;

// One user-perceived character. Its properties are those of its first code
// point, so a digit carrying a combining mark still reads as part of a
// number (and then fails to convert) instead of ending it early.
struct Character {
    std::string_view text;
    bool isWhitespace = false;
    bool isLetter = false;
    bool isNumeric = false;

    bool is(char ascii) const { return text.size() == 1 && text[0] == ascii; }
    bool isSeparator() const { return isWhitespace || is(','); }
    bool isSign() const { return is('-') || is('+'); }
};

// Number conversion must not follow LC_NUMERIC, which the editor's Qt sets:
// a decimal comma would turn "0.5" into 0. The "C" locale is made once and
// never changed, so every thread may share it.
locale_t cLocale() {
    static const locale_t locale = [] {
        const locale_t made = newlocale(LC_ALL_MASK, "C", locale_t{});
        if (made == locale_t{}) {
            throw std::system_error(errno, std::generic_category(),
                                    "The C locale cannot be created");
        }
        return made;
    }();
    return locale;
}

// The value of `text` when all of it is a decimal number. Magnitudes beyond
// a double's range become ±infinity or zero rather than an error.
std::optional<double> decimalValue(const std::string& text) {
    if (text.empty()) {
        return std::nullopt;
    }
    char* end = nullptr;
    const double value = strtod_l(text.c_str(), &end, cLocale());
    if (end != text.c_str() + text.size()) {
        return std::nullopt;
    }
    return value;
}

class Tokens {
public:
    explicit Tokens(std::string_view data) {
        for (std::string_view cluster : Unicode::graphemes(data)) {
            const char32_t first = Unicode::codePoints(cluster).front();
            chars_.push_back(Character{
                .text = cluster,
                .isWhitespace = Unicode::isWhitespace(first),
                .isLetter = Unicode::isAlphabetic(first),
                .isNumeric = Unicode::isNumeric(first),
            });
        }
    }

    bool atEnd() const { return index_ >= chars_.size(); }
    const Character& peek() const { return chars_[index_]; }
    void advance() { ++index_; }

    void skipSeparators() {
        while (!atEnd() && peek().isSeparator()) {
            advance();
        }
    }

    // A second point or a sign that does not follow an exponent letter ends
    // the number, so "0.5.5" is two numbers and "10-20" is 10 and -20.
    double number() {
        skipSeparators();
        const std::size_t start = index_;
        std::string text;
        const auto take = [&] {
            text += peek().text;
            advance();
        };
        if (!atEnd() && peek().isSign()) {
            take();
        }
        bool tookPoint = false;
        while (!atEnd()) {
            const Character& next = peek();
            if (next.isNumeric) {
                take();
            } else if (next.is('.') && !tookPoint) {
                tookPoint = true;
                take();
            } else if (next.is('e') || next.is('E')) {
                take();
                if (!atEnd() && peek().isSign()) {
                    take();
                }
            } else {
                break;
            }
        }
        if (const auto value = decimalValue(text)) {
            return *value;
        }
        throw KeltoError::invalid("Path data expected a number at character " +
                                  std::to_string(start + 1) + ".");
    }

    // A flag is always one character: "1110 10" is two flags and then 10, 10.
    bool flag() {
        skipSeparators();
        if (!atEnd() && (peek().is('0') || peek().is('1'))) {
            const bool value = peek().is('1');
            advance();
            return value;
        }
        throw KeltoError::invalid("An arc needs 0 or 1 flags.");
    }

private:
    std::vector<Character> chars_;
    std::size_t index_ = 0;
};

char upperCase(char letter) {
    return letter >= 'a' && letter <= 'z' ? static_cast<char>(letter - 'a' + 'A') : letter;
}

// The command a character names, as written (its case says whether it is
// relative), when it is one of the ten letters of path data. The grammar is
// ASCII, so no other script's letter maps onto a command.
std::optional<char> commandLetter(const Character& character) {
    if (character.text.size() != 1) {
        return std::nullopt;
    }
    const char letter = character.text[0];
    if (std::string_view("MLHVCSQTAZ").find(upperCase(letter)) == std::string_view::npos) {
        return std::nullopt;
    }
    return letter;
}

Point reflected(Point control, Point through) {
    return {2 * through.x - control.x, 2 * through.y - control.y};
}

struct ArcParameters {
    double rx = 0;
    double ry = 0;
    double rotationDegrees = 0;
    bool largeArc = false;
    bool sweep = false;
};

// The endpoint-to-centre conversion of SVG's implementation notes, then one
// cubic per quarter turn or less.
void appendArc(Path& path, Point start, Point end, const ArcParameters& arc) {
    if (arc.rx == 0 || std::isnan(arc.rx) || arc.ry == 0 || std::isnan(arc.ry) ||
        (start.x == end.x && start.y == end.y)) {
        path.lineTo(end);
        return;
    }
    const double phi = arc.rotationDegrees * std::numbers::pi / 180;
    const double cosPhi = std::cos(phi);
    const double sinPhi = std::sin(phi);

    const double dx = (start.x - end.x) / 2;
    const double dy = (start.y - end.y) / 2;
    const double x1 = cosPhi * dx + sinPhi * dy;
    const double y1 = cosPhi * dy - sinPhi * dx;

    // Radii too small to reach the end point are enlarged just enough.
    const double lambda = x1 * x1 / (arc.rx * arc.rx) + y1 * y1 / (arc.ry * arc.ry);
    const double scale = lambda > 1 ? std::sqrt(lambda) : 1;
    const double rx = std::abs(arc.rx) * scale;
    const double ry = std::abs(arc.ry) * scale;

    const double rx2 = rx * rx, ry2 = ry * ry;
    double q = (rx2 * ry2 - rx2 * y1 * y1 - ry2 * x1 * x1) / (rx2 * y1 * y1 + ry2 * x1 * x1);
    if (std::isnan(q) || q < 0) {
        q = 0;
    }
    const double k = arc.largeArc == arc.sweep ? -std::sqrt(q) : std::sqrt(q);
    const double cxPrime = k * rx * y1 / ry;
    const double cyPrime = -k * ry * x1 / rx;
    const double cx = cosPhi * cxPrime - sinPhi * cyPrime + (start.x + end.x) / 2;
    const double cy = sinPhi * cxPrime + cosPhi * cyPrime + (start.y + end.y) / 2;

    const double ux = (x1 - cxPrime) / rx, uy = (y1 - cyPrime) / ry;
    const double vx = (-x1 - cxPrime) / rx, vy = (-y1 - cyPrime) / ry;
    const double theta = std::atan2(uy, ux);
    double delta = std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
    if (!arc.sweep && delta > 0) {
        delta -= 2 * std::numbers::pi;
    } else if (arc.sweep && delta < 0) {
        delta += 2 * std::numbers::pi;
    }

    // |delta| is at most a full turn; a NaN (from infinite input) draws one
    // segment of NaN points rather than reaching the cast.
    const double quarters = std::ceil(std::abs(delta) / quarterTurn);
    const int segments = quarters >= 1 && quarters <= 4 ? static_cast<int>(quarters) : 1;
    const double step = delta / segments;
    const double handle = 4.0 / 3.0 * std::tan(step / 4);

    const auto pointAt = [&](double alpha) {
        return Point{cx + rx * cosPhi * std::cos(alpha) - ry * sinPhi * std::sin(alpha),
                     cy + rx * sinPhi * std::cos(alpha) + ry * cosPhi * std::sin(alpha)};
    };
    const auto derivativeAt = [&](double alpha) {
        return Point{-rx * cosPhi * std::sin(alpha) - ry * sinPhi * std::cos(alpha),
                     -rx * sinPhi * std::sin(alpha) + ry * cosPhi * std::cos(alpha)};
    };
    double alpha = theta;
    for (int segment = 0; segment < segments; ++segment) {
        const Point from = pointAt(alpha);
        const Point to = pointAt(alpha + step);
        const Point fromTangent = derivativeAt(alpha);
        const Point toTangent = derivativeAt(alpha + step);
        path.cubicTo({from.x + handle * fromTangent.x, from.y + handle * fromTangent.y},
                     {to.x - handle * toTangent.x, to.y - handle * toTangent.y}, to);
        alpha += step;
    }
}

class Parser {
public:
    explicit Parser(std::string_view data) : tokens_(data) {}

    Path run() {
        while (true) {
            tokens_.skipSeparators();
            if (tokens_.atEnd()) {
                if (path_.isEmpty()) {
                    throw KeltoError::invalid("Path data is empty.");
                }
                return std::move(path_);
            }
            const char command = nextCommand();
            perform(command);
            previous_ = command;
            current_ = command == 'M' ? 'L' : command == 'm' ? 'l' : command;
        }
    }

private:
    // Takes a command letter, or repeats the current command when numbers
    // follow without one. "e" and "E" belong to numbers and never start a
    // command.
    char nextCommand() {
        const Character& next = tokens_.peek();
        if (next.isLetter && !next.is('e') && !next.is('E')) {
            tokens_.advance();
            if (const auto letter = commandLetter(next)) {
                return *letter;
            }
            throw KeltoError::invalid("Unknown path command " + std::string(next.text) +
                                      ". Use M L H V C S Q T A Z.");
        }
        if (!current_ || upperCase(*current_) == 'Z') {
            throw KeltoError::invalid(
                "Path data needs a command (M, L, C, \u2026) before its numbers.");
        }
        return *current_;
    }

    void perform(char command) {
        const bool relative = command >= 'a' && command <= 'z';
        const Point origin = relative ? point_ : Point{};
        const auto readPoint = [&] {
            const double x = tokens_.number();
            const double y = tokens_.number();
            return Point{origin.x + x, origin.y + y};
        };
        switch (upperCase(command)) {
            case 'M': {
                const Point end = readPoint();
                path_.moveTo(end);
                point_ = subpathStart_ = end;
                forgetControl();
                break;
            }
            case 'L':
                lineTo(readPoint());
                break;
            case 'H':
                lineTo({origin.x + tokens_.number(), point_.y});
                break;
            case 'V':
                lineTo({point_.x, origin.y + tokens_.number()});
                break;
            case 'C': {
                const Point control1 = readPoint();
                const Point control2 = readPoint();
                const Point end = readPoint();
                cubicTo(control1, control2, end);
                break;
            }
            case 'S': {
                const Point control2 = readPoint();
                const Point end = readPoint();
                const bool followsCubic =
                    controlSet_ && (upperCase(previous_) == 'C' || upperCase(previous_) == 'S');
                cubicTo(followsCubic ? reflected(lastControl_, point_) : point_, control2, end);
                break;
            }
            case 'Q': {
                const Point control = readPoint();
                quadTo(control, readPoint());
                break;
            }
            case 'T': {
                const Point end = readPoint();
                const bool followsQuadratic =
                    controlSet_ && (upperCase(previous_) == 'Q' || upperCase(previous_) == 'T');
                quadTo(followsQuadratic ? reflected(lastControl_, point_) : point_, end);
                break;
            }
            case 'A': {
                ArcParameters arc;
                arc.rx = tokens_.number();
                arc.ry = tokens_.number();
                arc.rotationDegrees = tokens_.number();
                arc.largeArc = tokens_.flag();
                arc.sweep = tokens_.flag();
                const Point end = readPoint();
                appendArc(path_, point_, end, arc);
                // The end as read, not where the last cubic landed.
                point_ = end;
                forgetControl();
                break;
            }
            case 'Z':
                path_.close();
                point_ = subpathStart_;
                forgetControl();
                break;
        }
    }

    void lineTo(Point end) {
        path_.lineTo(end);
        point_ = end;
        forgetControl();
    }

    void cubicTo(Point control1, Point control2, Point end) {
        path_.cubicTo(control1, control2, end);
        point_ = end;
        lastControl_ = control2;
        controlSet_ = true;
    }

    void quadTo(Point control, Point end) {
        path_.quadTo(control, end);
        point_ = end;
        lastControl_ = control;
        controlSet_ = true;
    }

    void forgetControl() {
        lastControl_ = {};
        controlSet_ = false;
    }

    Tokens tokens_;
    Path path_;
    Point point_;         // where the pen is
    Point subpathStart_;  // where Z returns
    Point lastControl_;   // of the last cubic (its second) or quadratic
    bool controlSet_ = false;
    char previous_ = ' ';          // the last command run, as written
    std::optional<char> current_;  // the command that bare numbers repeat
};

}  // namespace

Path parse(std::string_view data) {
    return Parser(data).run();
}

}  // namespace kelto::SVGPath
