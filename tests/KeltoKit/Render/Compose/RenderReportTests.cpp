/*
 * Encodes a report to canonical JSON and decodes it again, pinning which keys are written and
 * which must be present on reading.
 */
#include <gtest/gtest.h>

#include "KeltoKit/Coding/CanonicalJSON.hpp"
#include "KeltoKit/Render/Compose/RenderReport.hpp"

namespace kelto {
namespace {

TEST(RenderReportTest, AbsentFieldsAreLeftOutAndTheFormReadsBack) {
    // The optional members stay unset, so no key is written for them, while the empty issue list
    // still appears as []. The compact keys come out in alphabetical order.
    RenderReport bare{.slide = "home", .target = "ios.iphone-6.9", .locale = "en-US",
                      .width = 660, .height = 1434};
    EXPECT_EQ(canonicalJSON(encodeJSON(bare), JSONLayout::compact),
              R"({"height":1434,"issues":[],"locale":"en-US","slide":"home","target":"ios.iphone-6.9","width":660})");

    RenderReport full = bare;
    full.frame = "iphone-17-pro-max";
    full.headlineFontSize = 121.5;
    full.deviceRect = NormalizedRect{-0.1, 0.4, 0.8, 0.7};
    full.textRect = NormalizedRect{0.08, 0.05, 0.84, 0.2};
    full.issues = {Issue(Issue::Severity::warning, "text.shrunk", "Headline was shrunk.", "home")};
    EXPECT_EQ(decodeJSON<RenderReport>(canonicalJSON(encodeJSON(full), JSONLayout::pretty)), full);
}

TEST(RenderReportTest, ReadingRequiresTheFiveFirstKeysAndIssues) {
    // Just "issues" is missing here, so an empty list has to be written out.
    EXPECT_THROW(decodeJSON<RenderReport>(
                     R"({"slide":"a","target":"t","locale":"en-US","width":1,"height":1})"),
                 DecodingError);
    EXPECT_THROW(decodeJSON<NormalizedRect>(R"({"x":0,"y":0,"width":1})"), DecodingError);
}

}  // namespace
}  // namespace kelto
