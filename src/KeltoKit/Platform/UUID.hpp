#pragma once

#include <string>

namespace kelto {

// A random (version 4) UUID in its usual text form: 32 upper-case hexadecimal
// digits in groups of 8, 4, 4, 4 and 12 joined by hyphens.
std::string makeUUID();

}  // namespace kelto
