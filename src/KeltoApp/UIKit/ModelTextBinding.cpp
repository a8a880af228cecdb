/*
 * Passes one text between a field and the model, comparing against the last text seen to tell
 * outside changes from the field's own.
 */
#include "KeltoApp/UIKit/ModelTextBinding.hpp"

namespace kelto::app {

ModelTextBinding::ModelTextBinding(Reader read, Writer write)
    : read_(std::move(read)), write_(std::move(write)) {}

std::string ModelTextBinding::read() {
    seen_ = read_ ? read_() : std::string();
    return seen_;
}

std::optional<std::string> ModelTextBinding::changed() {
    if (!read_ || writing_) {
        return std::nullopt;
    }
    std::string now = read_();
    if (now == seen_) {
        return std::nullopt;
    }
    seen_ = now;
    return now;
}

void ModelTextBinding::write(const std::string& text) {
    if (!write_ || writing_) {
        return;
    }
    if (read_ && read_() == text) {
        seen_ = text;
        return;
    }
    // While the flag is set, changed() reports none and a nested write() returns, so notifications
    // raised inside write_ cannot loop back.
    writing_ = true;
    write_(text);
    writing_ = false;
    read();
}

}  // namespace kelto::app
