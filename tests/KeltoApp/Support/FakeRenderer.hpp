#pragma once

#include <QRgb>
#include <cstddef>
#include <memory>
#include <string_view>

#include "KeltoApp/Document/RenderService.hpp"
#include "KeltoApp/DocumentSupport/FakeRenderFunctions.hpp"
#include "KeltoApp/DocumentSupport/FakeRuntime.hpp"
#include "KeltoApp/DocumentSupport/ManualPool.hpp"

namespace kelto::testing {

// A rendering service for widget tests: requests are sorted out at once on
// the test's thread, and every slide or layer render waits until the test
// completes it, in any order. Slides, creatives and element layers come out
// in one solid colour derived from their id or uid, and board backgrounds in
// the colour of their slide, so a probe tells whose picture is drawn.
class FakeRenderer {
public:
    // Answers come back through `runtime`, which completing settles.
    explicit FakeRenderer(FakeRuntime& runtime);
    ~FakeRenderer();
    FakeRenderer(const FakeRenderer&) = delete;
    FakeRenderer& operator=(const FakeRenderer&) = delete;

    app::RenderService& service() { return *service_; }
    FakeRenderFunctions& functions() { return fakes_; }

    // The opaque colour of the pictures of a slide, creative or element uid.
    static QRgb colorOf(std::string_view uid);

    // How often the engine was asked for the key's slide at the key's scale.
    std::size_t renders(const app::RenderKey& key) const;

    // Delivers the answers on their way (a cache miss leads to a render
    // request only then), and counts the renders that wait.
    std::size_t waiting();
    // Completes the waiting render at `index` (0: the oldest) and delivers
    // its answer.
    void complete(std::size_t index = 0);
    // Completes renders until none waits, also those that answers ask for.
    void completeAll();

private:
    FakeRuntime& runtime_;
    FakeRenderFunctions fakes_;
    ManualPool* pool_ = nullptr;
    std::unique_ptr<app::RenderService> service_;
};

}  // namespace kelto::testing
