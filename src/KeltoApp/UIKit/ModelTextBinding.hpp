#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kelto::app {

// How a form field reaches one text of the document model: it reads the
// text, writes what the user typed, and remembers the model's text as the
// field last read or wrote it. Only a change made elsewhere (an undo, an
// outside edit, a reload) is then loaded into the field, also while the user
// types in it; a text the field wrote is never loaded back over the typing.
class ModelTextBinding {
public:
    using Reader = std::function<std::string()>;
    using Writer = std::function<void(const std::string&)>;

    ModelTextBinding() = default;
    ModelTextBinding(Reader read, Writer write);

    bool isBound() const { return static_cast<bool>(read_); }

    // The model's text, taken as seen.
    std::string read();
    // The model's text when it changed since the field last read or wrote
    // it, taken as seen; none while the field writes.
    std::optional<std::string> changed();
    // Writes the field's text unless the model has it already. What the
    // model holds afterwards counts as seen, also when it kept another text.
    void write(const std::string& text);

private:
    Reader read_;
    Writer write_;
    std::string seen_;
    bool writing_ = false;
};

}  // namespace kelto::app
