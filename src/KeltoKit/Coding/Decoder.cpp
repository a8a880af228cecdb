/*
 * Parses JSON text into a tree and reads typed values from it, one node at a time. parseJSON
 * bounds the nesting and then builds the tree; a Decoder pairs a pointer into such a tree with the
 * path to its node. Stepping into an object or array makes child Decoders with longer paths, and
 * the scalar reads end the descent. A read that doesn't match throws a DecodingError with the path
 * reached so far.
 */
#include "KeltoKit/Coding/Decoder.hpp"

#include <cmath>
#include <limits>

#include "KeltoKit/Coding/CanonicalJSON.hpp"

namespace kelto {
namespace {

constexpr const char* objectTypeName = "Object";
constexpr const char* arrayTypeName = "Array";

// 2^63 is exactly representable; every double below it and at or above -2^63
// converts to int64_t without overflow.
constexpr double twoTo63 = 9223372036854775808.0;

// Callers check is_number first, so the default case is a double. Integers are printed from their
// own type, as a double would round some beyond 2^53.
std::string numberText(const nlohmann::json& value) {
    switch (value.type()) {
        case nlohmann::json::value_t::number_integer:
            return std::to_string(value.get_ref<const std::int64_t&>());
        case nlohmann::json::value_t::number_unsigned:
            return std::to_string(value.get_ref<const std::uint64_t&>());
        default:
            return formatJSONNumber(value.get_ref<const double&>());
    }
}

// Rejects nesting deeper than the limit before the tree is built, so that no
// recursive walk over a parsed tree can run out of stack.
bool nestsTooDeep(std::string_view text) {
    // The 512th open bracket passes and the 513th is refused. Surplus closing brackets can take
    // the count below zero; such text is left for the parser to reject.
    int depth = 0;
    bool inString = false;
    bool escaped = false;
    for (char byte : text) {
        // Brackets inside a string don't count. A backslash shields just the next byte, so in
        // "a\\" the second backslash is used up and the quote after it still ends the string.
        if (inString) {
            if (escaped) {
                escaped = false;
            } else if (byte == '\\') {
                escaped = true;
            } else if (byte == '"') {
                inString = false;
            }
            continue;
        }
        switch (byte) {
            case '"':
                inString = true;
                break;
            case '[':
            case '{':
                if (++depth > maximumJSONDepth) {
                    return true;
                }
                break;
            case ']':
            case '}':
                --depth;
                break;
            default:
                break;
        }
    }
    return false;
}

}  // namespace

Decoder::Decoder(const nlohmann::json& value, CodingPath path)
    : value_(&value), path_(std::move(path)) {}

std::string invalidEnumName(std::string_view typeName, const std::string& name,
                            const std::vector<std::string_view>& allowed) {
    std::string text = "Cannot initialize " + std::string(typeName) +
                       " from invalid String value " + echoed(name) + " (use ";
    for (std::size_t index = 0; index < allowed.size(); ++index) {
        if (index > 0) {
            // Three names read "a, b or c" and two read "a or b": only the last one is preceded by
            // "or".
            text += index + 1 == allowed.size() ? " or " : ", ";
        }
        text += allowed[index];
    }
    return text + ")";
}

// A null is reported as a missing value, anything else as a wrong type. It never returns, which is
// why number needs no result in its default case.
void Decoder::failType(const std::string& expectedType) const {
    if (value_->is_null()) {
        throw DecodingError::valueNotFound(path_, expectedType);
    }
    throw DecodingError::typeMismatch(path_, expectedType);
}

void Decoder::fail(std::string description) const {
    throw DecodingError::dataCorrupted(path_, std::move(description));
}

std::string Decoder::string() const {
    if (!value_->is_string()) {
        failType("String");
    }
    return value_->get_ref<const std::string&>();
}

bool Decoder::boolean() const {
    if (!value_->is_boolean()) {
        failType("Bool");
    }
    return value_->get_ref<const bool&>();
}

double Decoder::number() const {
    switch (value_->type()) {
        case nlohmann::json::value_t::number_integer:
            return static_cast<double>(value_->get_ref<const std::int64_t&>());
        case nlohmann::json::value_t::number_unsigned:
            return static_cast<double>(value_->get_ref<const std::uint64_t&>());
        case nlohmann::json::value_t::number_float:
            return value_->get_ref<const double&>();
        default:
            failType("Double");
    }
}

std::optional<std::int64_t> Decoder::exactInteger() const {
    switch (value_->type()) {
        case nlohmann::json::value_t::number_integer:
            return value_->get_ref<const std::int64_t&>();
        case nlohmann::json::value_t::number_unsigned: {
            const std::uint64_t value = value_->get_ref<const std::uint64_t&>();
            // Compared while still unsigned, since the cast would turn 2^63 into a negative
            // number.
            if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(value);
        }
        case nlohmann::json::value_t::number_float: {
            const double value = value_->get_ref<const double&>();
            // The upper bound is exclusive and the lower inclusive because int64_t holds -2^63 but
            // not 2^63. 2.0 passes and gives 2, while 2.5 fails the trunc test.
            if (!std::isfinite(value) || std::trunc(value) != value || value < -twoTo63 ||
                value >= twoTo63) {
                return std::nullopt;
            }
            return static_cast<std::int64_t>(value);
        }
        default:
            return std::nullopt;
    }
}

std::int64_t Decoder::integer() const {
    // Tells two failures apart: the string "5" is a wrong type, while 2.5 is a number and is
    // refused below as not fitting.
    if (!value_->is_number()) {
        failType("Int");
    }
    const auto value = exactInteger();
    if (!value) {
        fail("Parsed JSON number " + numberText(*value_) + " does not fit in Int.");
    }
    return *value;
}

int Decoder::integer32() const {
    if (!value_->is_number()) {
        failType("Int32");
    }
    const auto value = exactInteger();
    // The test for no value comes first, so that the range tests never dereference an empty
    // optional. 2147483648 gets through exactInteger but is refused here.
    if (!value || *value < std::numeric_limits<int>::min() ||
        *value > std::numeric_limits<int>::max()) {
        fail("Parsed JSON number " + numberText(*value_) + " does not fit in Int32.");
    }
    return static_cast<int>(*value);
}

void Decoder::expectObject() const {
    if (!value_->is_object()) {
        failType(objectTypeName);
    }
}

void Decoder::expectArray() const {
    if (!value_->is_array()) {
        failType(arrayTypeName);
    }
}

// True exactly when optionalMember would give a Decoder for the same key.
bool Decoder::contains(const std::string& key) const {
    expectObject();
    const auto found = value_->find(key);
    return found != value_->end() && !found->is_null();
}

Decoder Decoder::member(const std::string& key) const {
    expectObject();
    const auto found = value_->find(key);
    // A missing key is reported at the object's own path. A key holding null is found, and gives a
    // Decoder whose later read as a string, say, fails with valueNotFound at the member's path.
    if (found == value_->end()) {
        throw DecodingError::keyNotFound(path_, key);
    }
    return Decoder(*found, path_.appending(key));
}

std::optional<Decoder> Decoder::optionalMember(const std::string& key) const {
    expectObject();
    const auto found = value_->find(key);
    if (found == value_->end() || found->is_null()) {
        return std::nullopt;
    }
    return Decoder(*found, path_.appending(key));
}

std::vector<Decoder> Decoder::elements() const {
    expectArray();
    std::vector<Decoder> result;
    result.reserve(value_->size());
    std::size_t index = 0;
    for (const nlohmann::json& element : *value_) {
        // Each child gets its own copy of the path with its index, counted from 0, so elements can
        // be read later and in any order.
        result.emplace_back(element, path_.appending(index++));
    }
    return result;
}

std::vector<std::pair<std::string, Decoder>> Decoder::members() const {
    expectObject();
    std::vector<std::pair<std::string, Decoder>> result;
    result.reserve(value_->size());
    for (const auto& [key, value] : value_->items()) {
        result.emplace_back(key, Decoder(value, path_.appending(key)));
    }
    return result;
}

nlohmann::json parseJSON(std::string_view text) {
    if (nestsTooDeep(text)) {
        throw DecodingError::dataCorrupted({}, "The given data is nested deeper than " +
                                                   std::to_string(maximumJSONDepth) + " levels.");
    }
    // With exceptions off, a syntax error comes back as a discarded value, which the test below
    // turns into a DecodingError, so callers don't meet the library's own parse exception.
    nlohmann::json tree = nlohmann::json::parse(text, nullptr, /*allow_exceptions=*/false);
    // The parser stops at a NUL byte as at the end of the text, so a
    // document could carry anything after one unread. JSON has no place
    // for a raw NUL, in a string or out of one.
    if (tree.is_discarded() || text.find('\0') != std::string_view::npos) {
        throw DecodingError::dataCorrupted({}, "The given data was not valid JSON.");
    }
    return tree;
}

}  // namespace kelto
