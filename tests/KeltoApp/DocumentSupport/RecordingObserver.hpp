/*
 * Lets a test ask which fields a model announced and how often: changed() appends to a public list
 * that count() searches and clear() empties between steps.
 */
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "KeltoApp/Document/ModelObserver.hpp"

namespace kelto::testing {

// Keeps every announcement, in order.
class RecordingObserver : public app::ModelObserver {
public:
    void changed(app::Field field) override { fields.push_back(field); }

    std::size_t count(app::Field field) const {
        return static_cast<std::size_t>(std::ranges::count(fields, field));
    }
    void clear() { fields.clear(); }

    std::vector<app::Field> fields;
};

}  // namespace kelto::testing
