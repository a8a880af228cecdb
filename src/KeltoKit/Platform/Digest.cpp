/*
 * Hashes bytes in memory with SHA-256 through OpenSSL's EVP calls and turns bytes into hexadecimal
 * text; the two functions share no state.
 */
#include "KeltoKit/Platform/Digest.hpp"

#include <openssl/evp.h>

#include <memory>
#include <stdexcept>

namespace kelto::Digest {
namespace {

struct DigestContextFree {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};

}  // namespace

SHA256 sha256(std::string_view bytes) {
    std::unique_ptr<EVP_MD_CTX, DigestContextFree> context(EVP_MD_CTX_new());
    SHA256 digest{};
    unsigned int length = 0;
    // Evaluation stops at the first failure, so a null context never reaches the digest calls, and
    // the throw below still frees a live one.
    if (!context || EVP_DigestInit_ex(context.get(), EVP_sha256(), nullptr) != 1 ||
        EVP_DigestUpdate(context.get(), bytes.data(), bytes.size()) != 1 ||
        EVP_DigestFinal_ex(context.get(), digest.data(), &length) != 1 ||
        length != digest.size()) {
        throw std::runtime_error("OpenSSL could not compute a SHA-256 digest.");
    }
    return digest;
}

std::string lowerHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (std::uint8_t byte : bytes) {
        // High four bits first: 0x3A gives index 3, then 10, so "3a"; 0x05 keeps its leading zero.
        text += digits[byte >> 4];
        text += digits[byte & 0xF];
    }
    return text;
}

}  // namespace kelto::Digest
