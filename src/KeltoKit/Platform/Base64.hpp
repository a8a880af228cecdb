#pragma once

#include <string>
#include <string_view>

namespace kelto::Base64 {

// The bytes in base64: the standard alphabet, padded with "=", no line breaks.
std::string encode(std::string_view bytes);

}  // namespace kelto::Base64
