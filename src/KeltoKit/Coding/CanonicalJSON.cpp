/*
 * Turns a JSON tree into text in one recursive walk. canonicalJSON starts a Writer at depth 0, and
 * writeValue appends each value to a single growing string, calling itself one level deeper for
 * the contents of an array or object. Text and keys both go through writeString and doubles
 * through formatJSONNumber, so the rules for escapes and numbers have one home each. An exception
 * from either abandons the whole text, and the caller gets no partial result.
 */
#include "KeltoKit/Coding/CanonicalJSON.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <system_error>

#include "KeltoKit/Platform/KeltoError.hpp"
#include "KeltoKit/Platform/Text/Unicode.hpp"

namespace kelto {
namespace {

// Doubles of smaller magnitude are exact integers when integral.
constexpr double twoTo53 = 9007199254740992.0;

// The whole text is checked before the first byte is appended, so the loop can copy bytes from
// 0x80 up as they are without breaking a multi-byte character.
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

class Writer {
public:
    explicit Writer(JSONLayout layout) : pretty_(layout == JSONLayout::pretty) {}

    std::string take() && { return std::move(out_); }

    void writeValue(const nlohmann::json& value, int depth);

private:
    // Before the first member or element of a container, or between two.
    void separate(bool first, int depth) {
        if (!first) {
            out_ += ',';
        }
        if (pretty_) {
            out_ += '\n';
            out_.append(static_cast<std::size_t>(depth) * 2, ' ');
        }
    }

    // After the last member or element of a non-empty container.
    void close(int depth, char bracket) {
        if (pretty_) {
            out_ += '\n';
            out_.append(static_cast<std::size_t>(depth) * 2, ' ');
        }
        out_ += bracket;
    }

    bool pretty_;
    std::string out_;
};

// The depth is that of the value itself: its contents are indented for depth + 1 and its closing
// bracket for depth. In the pretty layout {"a":[1]} puts "a" at two spaces, 1 at four, ] at two
// and } at none.
void Writer::writeValue(const nlohmann::json& value, int depth) {
    std::string& out = out_;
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
        // Kept apart from the signed case because values from 2^63 up fit only in the unsigned
        // type.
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
            // Handled before a bracket is written, since close would put a line break between the
            // two in the pretty layout.
            if (value.empty()) {
                out += "[]";
                break;
            }
            out += '[';
            bool first = true;
            for (const nlohmann::json& element : value) {
                separate(first, depth + 1);
                first = false;
                writeValue(element, depth + 1);
            }
            close(depth, ']');
            break;
        }
        case nlohmann::json::value_t::object: {
            if (value.empty()) {
                out += "{}";
                break;
            }
            // nlohmann's object is a std::map<std::string, …>, whose order is
            // std::string's: byte by byte, as unsigned chars.
            out += '{';
            bool first = true;
            for (const auto& [key, member] : value.items()) {
                separate(first, depth + 1);
                first = false;
                writeString(out, key);
                out += pretty_ ? ": " : ":";
                writeValue(member, depth + 1);
            }
            close(depth, '}');
            break;
        }
    }
}

}  // namespace

std::string formatJSONNumber(double value) {
    if (!std::isfinite(value)) {
        throw KeltoError::invalid("A number that is not finite can't be written as JSON.");
    }
    // The bound keeps the cast within int64_t. Integral values from 2^53 up go on to to_chars, so
    // 1e300 comes out as 1e+300 and not as 301 digits.
    if (std::trunc(value) == value && std::fabs(value) < twoTo53) {
        // Also turns -0.0 into 0.
        return std::to_string(static_cast<std::int64_t>(value));
    }
    // The shortest form of a double takes at most 24 characters, as in -2.2250738585072014e-308.
    // to_chars also ignores the locale, so the decimal separator is a point everywhere.
    std::array<char, 32> buffer{};
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
    if (error != std::errc{}) {
        throw KeltoError::invalid("A number could not be written as JSON.");
    }
    return std::string(buffer.data(), end);
}

std::string canonicalJSON(const nlohmann::json& tree, JSONLayout layout) {
    Writer writer(layout);
    writer.writeValue(tree, 0);
    std::string out = std::move(writer).take();
    if (layout == JSONLayout::pretty) {
        out += '\n';
    }
    return out;
}

}  // namespace kelto
