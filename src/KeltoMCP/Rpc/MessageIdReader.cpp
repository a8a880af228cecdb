#include "KeltoMCP/Rpc/MessageIdReader.hpp"

namespace kelto::rpc {
namespace {

using nlohmann::json;

// Longer than any id a client makes up: a longer key or id is given up as
// unusable rather than held, the text kept one character past the limit to
// tell it.
constexpr std::size_t textLimit = 1024;

// The text as JSON; null when it is none.
json parsed(const std::string& text) {
    json value = json::parse(text, nullptr, /*allow_exceptions=*/false);
    return value.is_discarded() ? json() : value;
}

bool isBlank(char character) {
    return character == ' ' || character == '\t' || character == '\n' || character == '\r';
}

}  // namespace

void MessageIdReader::feed(std::string_view text) {
    for (const char character : text) {
        if (finished_) {
            return;
        }
        take(character);
    }
}

void MessageIdReader::take(char character) {
    if ((readingKey_ || readingId_) && text_.size() <= textLimit) {
        text_ += character;
    }
    if (inString_) {
        if (escaped_) {
            escaped_ = false;
        } else if (character == '\\') {
            escaped_ = true;
        } else if (character == '"') {
            inString_ = false;
            if (readingKey_) {
                readingKey_ = false;
                keyIsId_ = text_.size() <= textLimit && parsed(text_) == "id";
                expect_ = Expect::colon;
            } else if (readingId_) {
                endValue();
            }
        }
        return;
    }
    if (readingId_ && (character == ',' || character == '}' || isBlank(character))) {
        if (text_.size() <= textLimit) {
            text_.pop_back();  // the character that ended a number is not part of it
        }
        endValue();
    }
    if (isBlank(character)) {
        return;
    }
    if (depth_ == 0) {
        // Only an object has members; a batch or a scalar has no id to read.
        if (character == '{') {
            depth_ = 1;
            expect_ = Expect::key;
        } else {
            finished_ = true;
        }
        return;
    }
    if (depth_ == 1) {
        if (expect_ == Expect::value) {
            startValue(character);
        } else if (character == '"' && expect_ == Expect::key) {
            inString_ = true;
            readingKey_ = true;
            text_ = "\"";
            return;
        } else if (character == ':') {
            expect_ = Expect::value;
            return;
        } else if (character == ',') {
            expect_ = Expect::key;
            return;
        }
    }
    if (character == '"') {
        inString_ = true;
    } else if (character == '{' || character == '[') {
        ++depth_;
    } else if (character == '}' || character == ']') {
        if (--depth_ == 0) {
            finished_ = true;
        }
    }
}

void MessageIdReader::startValue(char character) {
    expect_ = Expect::next;
    if (!keyIsId_) {
        return;
    }
    keyIsId_ = false;
    if (character == '{' || character == '[') {
        id_ = nullptr;  // an id the client cannot match: the parser would keep it
        return;
    }
    readingId_ = true;
    text_ = std::string(1, character);
}

void MessageIdReader::endValue() {
    readingId_ = false;
    json value = text_.size() <= textLimit ? parsed(text_) : json();
    id_ = value.is_string() || value.is_number_integer() ? std::move(value) : json(nullptr);
}

}  // namespace kelto::rpc
