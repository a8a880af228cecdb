/*
 * Pins down that an error's text is its message with no prefix for the kind, and that equality
 * compares both kind and message.
 */
#include "KeltoKit/Platform/KeltoError.hpp"

#include <gtest/gtest.h>

namespace kelto {
namespace {

TEST(KeltoError, DescriptionIsTheBareMessage) {
    const KeltoError error = KeltoError::notFound("No project at /tmp/a.kelto.");
    EXPECT_STREQ(error.what(), "No project at /tmp/a.kelto.");
    EXPECT_EQ(error.errorDescription(), "No project at /tmp/a.kelto.");
    EXPECT_EQ(error.kind(), KeltoError::Kind::notFound);
}

TEST(KeltoError, EqualityNeedsTheSameKindAndMessage) {
    EXPECT_EQ(KeltoError::invalid("Bad."), KeltoError::invalid("Bad."));
    // Each unequal pair differs in one part only, here the kind and below the message.
    EXPECT_NE(KeltoError::invalid("Bad."), KeltoError::notFound("Bad."));
    EXPECT_NE(KeltoError::io("Bad."), KeltoError::io("Worse."));
}

}  // namespace
}  // namespace kelto
