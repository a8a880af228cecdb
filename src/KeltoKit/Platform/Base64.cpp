#include "KeltoKit/Platform/Base64.hpp"

#include <openssl/evp.h>

#include <algorithm>

namespace kelto::Base64 {

std::string encode(std::string_view bytes) {
    // EVP_EncodeBlock counts in int; chunks of a multiple of three bytes
    // encode without padding, so they join into one text.
    constexpr std::size_t chunk = 3 * (1u << 20);
    std::string text((bytes.size() + 2) / 3 * 4, '\0');
    std::size_t written = 0;
    for (std::size_t offset = 0; offset < bytes.size(); offset += chunk) {
        const std::size_t length = std::min(chunk, bytes.size() - offset);
        written += static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(text.data() + written),
                            reinterpret_cast<const unsigned char*>(bytes.data() + offset),
                            static_cast<int>(length)));
    }
    return text;
}

}  // namespace kelto::Base64
