#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace kelto::Digest {

using SHA256 = std::array<std::uint8_t, 32>;

SHA256 sha256(std::string_view bytes);

// Two lower-case hexadecimal digits per byte, in order.
std::string lowerHex(std::span<const std::uint8_t> bytes);

}  // namespace kelto::Digest
