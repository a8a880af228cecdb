#include <gtest/gtest.h>

#include "KeltoKit/Devices/DeviceCatalog.hpp"

#include "KeltoApp/Document/RenderService.hpp"
#include "ModelFixture.hpp"

namespace kelto::testing {
namespace {

using app::RenderKey;
using app::RenderResult;
using app::RenderService;

class RenderServiceTest : public ModelFixture {
protected:
    RenderServiceTest() : service(SlideRenderer(DeviceCatalog::shared()), 2) {}

    RenderKey keyFor(const std::string& id, std::optional<std::string> target = std::nullopt) {
        return model->renderKey(*model->project().board(id), std::move(target), std::nullopt, 0.05);
    }

    // Asks for each key in turn and waits for every answer.
    std::vector<std::optional<RenderResult>> renderAll(const std::vector<RenderKey>& keys) {
        std::vector<std::optional<RenderResult>> results(keys.size());
        std::size_t answered = 0;
        for (std::size_t index = 0; index < keys.size(); ++index) {
            service.render(keys[index], model->projectSnapshot(), package.root(), runtime,
                           [&results, &answered, index](std::optional<RenderResult> result) {
                               results[index] = std::move(result);
                               ++answered;
                           });
        }
        runtime.settleUntil([&] { return answered == keys.size(); });
        return results;
    }

    RenderService service;
};

TEST_F(RenderServiceTest, RequestsForOneKeyShareOneRender) {
    const RenderKey key = keyFor("intro");
    EXPECT_FALSE(service.cached(key).has_value());
    const auto results = renderAll({key, key, key});
    ASSERT_TRUE(results[0] && results[1] && results[2]);
    EXPECT_TRUE(results[0]->image.isSameImage(results[1]->image));
    EXPECT_TRUE(results[0]->image.isSameImage(results[2]->image));
    EXPECT_EQ(results[0]->report.slide, "intro");
    EXPECT_EQ(results[0]->image.width(), 66);  // 1320 px at 0.05

    const std::optional<RenderResult> cached = service.cached(key);
    ASSERT_TRUE(cached.has_value());
    EXPECT_TRUE(cached->image.isSameImage(results[0]->image));
    // Asked again, the cache answers.
    const auto again = renderAll({key});
    ASSERT_TRUE(again[0]);
    EXPECT_TRUE(again[0]->image.isSameImage(results[0]->image));

    service.invalidateAll();
    EXPECT_FALSE(service.cached(key).has_value());
}

TEST_F(RenderServiceTest, KeysThatNameNothingRenderNothing) {
    RenderKey gone = keyFor("intro");
    gone.slideID = "gone";
    const RenderKey nowhere = keyFor("intro", "nowhere");
    const auto results = renderAll({gone, nowhere});
    EXPECT_FALSE(results[0].has_value());
    EXPECT_FALSE(results[1].has_value());
    EXPECT_FALSE(service.cached(nowhere).has_value());
}

}  // namespace
}  // namespace kelto::testing
