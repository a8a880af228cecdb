/*
 * Draws 16 bytes from OpenSSL's random generator, stamps the version and variant bits over them
 * and spells the result in hexadecimal; a failed draw throws.
 */
#include "KeltoKit/Platform/UUID.hpp"

#include <openssl/rand.h>

#include <array>
#include <cstdint>
#include <stdexcept>

namespace kelto {

std::string makeUUID() {
    std::array<std::uint8_t, 16> bytes{};
    if (RAND_bytes(bytes.data(), static_cast<int>(bytes.size())) != 1) {
        throw std::runtime_error("The system could not provide random bytes for an identifier.");
    }
    bytes[6] = static_cast<std::uint8_t>((bytes[6] & 0x0F) | 0x40);  // version 4
    bytes[8] = static_cast<std::uint8_t>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string text;
    for (std::size_t index = 0; index < bytes.size(); ++index) {
        // Two digits a byte, so hyphens before bytes 4, 6, 8 and 10 give groups of 8-4-4-4-12.
        if (index == 4 || index == 6 || index == 8 || index == 10) {
            text += '-';
        }
        text += digits[bytes[index] >> 4];
        text += digits[bytes[index] & 0xF];
    }
    return text;
}

}  // namespace kelto
