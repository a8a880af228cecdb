#pragma once

#include <QPainterPath>
#include <QRectF>
#include <optional>
#include <string>

#include "KeltoKit/Model/Project.hpp"

// What the slide list's rows show, worked out without a display: the texts of
// a row and the tinted band that joins the rows of one spread.
namespace kelto::app::SlideRowText {

// The band behind a slide's row: inset from the row, with rounded corners only
// where the spread's run of rows begins or ends.
struct SpreadBand {
    QRectF rect;
    double topRadius = 0;
    double bottomRadius = 0;
    bool operator==(const SpreadBand&) const = default;
};

inline constexpr double bandCornerRadius = 10;
inline constexpr double bandSideInset = 6;
inline constexpr double bandEndInset = 2;
inline constexpr double bandOpacity = 0.11;

// None when the slide is in no spread.
std::optional<SpreadBand> spreadBand(const Project& project, const std::string& slideID,
                                     const QRectF& row);
// The band's outline, with continuous corners.
QPainterPath bandPath(const SpreadBand& band);

// "Spread · 3 slides" on the first row of a spread; none on any other row.
std::optional<std::string> spreadLabel(const Project& project, const std::string& slideID);
// The eyebrow in upper case; none when absent or empty in the locale.
std::optional<std::string> eyebrow(const Slide& slide, const std::string& locale);
// The headline without markup on one line, or the id when it resolves to
// nothing.
std::string slideTitle(const Slide& slide, const std::string& locale);
// The headline, else the first text element with a text, without markup, on
// one line and trimmed; none when nothing has text.
std::optional<std::string> creativeTitle(const Creative& creative, const std::string& locale);
// The length of a creative's motion in whole seconds ("10 s"); none for a
// still.
std::optional<std::string> motionLength(const Creative& creative);
// The canvas's short name in upper case, or the creative's canvas id.
std::string canvasName(const Creative& creative);
// The canvas's symbol, or "questionmark" for an unknown canvas.
std::string canvasSymbol(const Creative& creative);

}  // namespace kelto::app::SlideRowText
