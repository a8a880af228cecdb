#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace kelto::rpc {

// Reads the "id" of a message that cannot be read whole: one nested past the
// parser's depth, one that is not UTF-8 or not JSON, one too long to hold.
// Its error can then go out under its id, where with id null the client
// would wait for the answer until its own timeout.
//
// The text is fed in pieces as it arrives and only the text of the id itself
// is kept, so a message of any length and depth costs no memory. The reading
// is lexical: it follows strings and brackets to find the members of the
// top-level object, and takes the last "id" among them, as the parser would.
class MessageIdReader {
public:
    void feed(std::string_view text);

    // The id read so far when it is a string or an integer; null when the
    // message is no object, has no complete "id" member, or its id is of
    // another kind (which the client cannot match either).
    const nlohmann::json& id() const { return id_; }

private:
    enum class Expect { key, colon, value, next };

    void take(char character);
    void startValue(char character);
    void endValue();

    nlohmann::json id_;
    std::size_t depth_ = 0;
    bool finished_ = false;  // the top-level object has closed, or it is no object
    bool inString_ = false;
    bool escaped_ = false;
    Expect expect_ = Expect::key;
    bool readingKey_ = false;
    bool keyIsId_ = false;
    bool readingId_ = false;  // the value of an "id" member, as text
    std::string text_;        // the key or the id being read, as written
};

}  // namespace kelto::rpc
