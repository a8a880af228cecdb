#pragma once

#include <optional>
#include <utility>

namespace kelto {

// What an edit does to one optional field: leave it as it is, clear it, or
// set it to a value.
template <typename Value>
class FieldChange {
public:
    static FieldChange keep() { return FieldChange(false, std::nullopt); }
    static FieldChange clear() { return FieldChange(true, std::nullopt); }
    static FieldChange set(Value value) { return FieldChange(true, std::move(value)); }

    // Applies the change to `field`; returns whether it was given at all.
    bool applyTo(std::optional<Value>& field) const {
        if (given_) {
            field = value_;
        }
        return given_;
    }

    bool isGiven() const { return given_; }

private:
    FieldChange(bool given, std::optional<Value> value) : given_(given), value_(std::move(value)) {}

    bool given_;
    std::optional<Value> value_;
};

}  // namespace kelto
