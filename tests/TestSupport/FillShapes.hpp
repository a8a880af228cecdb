#pragma once

#include <string>

namespace kelto::testing {

// The sentence a value that is no fill is refused with, wherever a fill is
// read: it names every shape a fill may take, a colour's two forms included.
inline const std::string fillShapes =
    "A fill is a colour (#RRGGBB or #RRGGBBAA), {\"linear\": [\u2026]}, {\"radial\": [\u2026]} "
    "or {\"image\": \u2026}.";

}  // namespace kelto::testing
