#pragma once

#include <gtest/gtest.h>

#include "KeltoKit/Platform/KeltoError.hpp"

namespace kelto::testing {

// Runs the call and expects exactly this error: its kind and its whole
// message.
template <typename Call>
void expectError(Call call, const KeltoError& expected) {
    try {
        call();
        ADD_FAILURE() << "no error, expected " << expected.what();
    } catch (const KeltoError& error) {
        EXPECT_EQ(error, expected) << error.what();
    }
}

}  // namespace kelto::testing
