#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// How far filters move what they draw: a drawing drawn only where it shows
// must also draw as far around that as its filters reach into it.
namespace kelto::SVGFilterReach {

// How far a filter effect moves what it draws, in its primitive units: its
// offset, its radius, three times its blur's standard deviation (past which
// a Gaussian gives nothing a pixel shows). Effects that work on a few
// pixels around each one (convolution, lighting) without a kernel unit
// length reach no unit, as their pixels are added by whoever draws. Absent
// for an effect whose reach cannot be read.
std::optional<double> effectReach(
    std::string_view name, const std::vector<std::pair<std::string, std::string>>& attributes);

}  // namespace kelto::SVGFilterReach
