#include "KeltoKit/Coding/CanonicalJSON.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Unicode.hpp"

namespace kelto {
namespace {

// Doubles of smaller magnitude are exact integers when integral.
constexpr double twoTo53 = 9007199254740992.0;

void writeString(std::string& out, const std::string& text) {
    if (!Unicode::isValidUTF8(text)) {
        throw KeltoError::invalid("A text to be written as JSON is not valid UTF-8.");
    }
    out += '"';
    for (char byte : text) {
        switch (byte) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (static_cast<unsigned char>(byte) < 0x20) {
                    std::array<char, 8> escape{};
                    std::snprintf(escape.data(), escape.size(), "\\u%04x",
                                  static_cast<unsigned>(static_cast<unsigned char>(byte)));
                    out += escape.data();
                } else {
                    out += byte;
                }
        }
    }
    out += '"';
}

void indent(std::string& out, int depth) { out.append(static_cast<std::size_t>(depth) * 2, ' '); }

void writeValue(std::string& out, const nlohmann::json& value, int depth) {
    switch (value.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded:
            out += "null";
            break;
        case nlohmann::json::value_t::boolean:
            out += value.get_ref<const bool&>() ? "true" : "false";
            break;
        case nlohmann::json::value_t::number_integer:
            out += std::to_string(value.get_ref<const std::int64_t&>());
            break;
        case nlohmann::json::value_t::number_unsigned:
            out += std::to_string(value.get_ref<const std::uint64_t&>());
            break;
        case nlohmann::json::value_t::number_float:
            out += formatJSONNumber(value.get_ref<const double&>());
            break;
        case nlohmann::json::value_t::string:
            writeString(out, value.get_ref<const std::string&>());
            break;
        case nlohmann::json::value_t::binary:
            throw KeltoError::invalid("Binary data can't be written as JSON.");
        case nlohmann::json::value_t::array: {
            if (value.empty()) {
                out += "[]";
                break;
            }
            out += "[\n";
            bool first = true;
            for (const nlohmann::json& element : value) {
                if (!first) {
                    out += ",\n";
                }
                first = false;
                indent(out, depth + 1);
                writeValue(out, element, depth + 1);
            }
            out += '\n';
            indent(out, depth);
            out += ']';
            break;
        }
        case nlohmann::json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                break;
            }
            // nlohmann's object is a std::map<std::string, …>, whose order is
            // std::string's: byte by byte, as unsigned chars.
            out += "{\n";
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                if (!first) {
                    out += ",\n";
                }
                first = false;
                indent(out, depth + 1);
                writeString(out, key);
                out += ": ";
                writeValue(out, member, depth + 1);
            }
            out += '\n';
            indent(out, depth);
            out += '}';
            break;
        }
    }
}

}  // namespace

std::string formatJSONNumber(double value) {
    if (!std::isfinite(value)) {
        throw KeltoError::invalid("A number that is not finite can't be written as JSON.");
    }
    if (std::trunc(value) == value && std::fabs(value) < twoTo53) {
        // Also turns -0.0 into 0.
        return std::to_string(static_cast<std::int64_t>(value));
    }
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc{}) {
        throw KeltoError::invalid("A number could not be written as JSON.");
    }
    return std::string(buffer.data(), end);
}

std::string canonicalJSON(const nlohmann::json& tree) {
    std::string out;
    writeValue(out, tree, 0);
    out += '\n';
    return out;
}

}  // namespace kelto
