#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include "KeltoKit/Model/Placement.hpp"
#include "KeltoKit/Model/Project.hpp"
#include "KeltoKit/Model/SlideElement.hpp"

// Edits of which slides share a board and where a free element lives. Every
// hand placement stays where the user put it: x converts between a slide's
// coordinates and the board's, which differ by the member's index.
//
// The edits change the project in place and throw nothing; when a slide,
// spread or element is missing, or the edit makes no sense (joining the last
// slide, leaving when the slide is in no spread), the project stays equal to
// what it was, so callers compare before and after to see whether anything
// changed.
namespace kelto {

// Joins the slide with the one after it in `slides`: two loose slides make a
// new spread, a loose slide joins its neighbour's spread, and two spreads
// merge into the first (the second's elements renamed where their ids
// clash). The grown spread moves to the end of `spreads`.
void joinWithNext(Project& project, std::string_view slideID);

// Takes the slide out of its spread. The spread keeps the longer side of
// the slides around it (the one before on a tie); the elements standing
// over the leaving slide or the dropped side move onto their slides. A
// spread left with one slide is removed, its elements moved onto its slides
// first.
void leaveSpread(Project& project, std::string_view slideID);

// Moves a spread's element onto its member at `slideIndex`, with an explicit
// placement for every target the project or the spread names. Returns the
// slide's id, or nothing when nothing moved. The element is renamed when the
// slide already has one with its id.
std::optional<std::string> moveElementToSlide(Project& project, std::string_view elementID,
                                              std::string_view spreadID, std::size_t slideIndex);

// Moves a slide's element onto the slide's spread, the reverse of the
// above. Returns the spread's id, or nothing when nothing moved.
std::optional<std::string> moveElementToSpread(Project& project, std::string_view elementID,
                                               std::string_view slideID);

// "spread-" and the smallest number from 1 that no spread's id uses.
std::string uniqueSpreadID(const Project& project);

// `base`, "-" and the smallest number from 1 that is neither an element id
// of a slide or spread nor in `avoiding`. Never `base` itself, even when it
// is free. Creatives are not searched: their elements live on other boards.
std::string uniqueElementID(const Project& project, std::string_view base,
                            const std::set<std::string>& avoiding = {});

// Where a free element of a slide sits until it is placed by hand: the
// slide's centre, at a width that suits its kind.
Placement defaultPlacement(const SlideElement& element);

// Where a new element of a board of `slideCount` slides sits: the board's
// centre.
Placement defaultSpreadPlacement(std::size_t slideCount);

}  // namespace kelto
