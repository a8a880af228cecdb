/*
 * Runs a real RenderService on fake render functions and a pool the test steps by hand. The fakes'
 * pictures are repainted in a colour hashed from an id, so a pixel tells which item it came from.
 * A request reaches the pool and an answer reaches its caller only as the runtime is settled,
 * which is why the methods that count or complete renders settle it first.
 */
#include "KeltoApp/Support/FakeRenderer.hpp"

#include <cstring>

#include "KeltoKit/Platform/Format.hpp"

namespace kelto::testing {

namespace {

// An opaque image of `like`'s size in one colour.
Image recolored(const Image& like, QRgb color) {
    PixelBuffer buffer(like.width(), like.height(), PixelFormat::argb32);
    // Forces full alpha whatever the colour brings: 0x00123456 becomes 0xff123456.
    const std::uint32_t pixel = color | 0xff000000U;
    for (int y = 0; y < buffer.height(); ++y) {
        std::uint8_t* row = buffer.row(y);
        for (int x = 0; x < buffer.width(); ++x) {
            std::memcpy(row + static_cast<std::size_t>(x) * 4, &pixel, sizeof pixel);
        }
    }
    return Image(std::move(buffer), true);
}

// Each wrapper keeps the function it replaces and calls it first, so the fakes still see the
// requests, and the other fields of a RenderResult pass through unchanged.
app::RenderFunctions coloured(app::RenderFunctions functions) {
    functions.slide = [slide = functions.slide](const Project& project,
                                                const std::filesystem::path& root,
                                                const Slide& shown, const StoreTarget& target,
                                                const std::string& locale, double scale) {
        app::RenderResult result = slide(project, root, shown, target, locale, scale);
        result.image = recolored(result.image, FakeRenderer::colorOf(shown.id));
        return result;
    };
    functions.motionFrame = [frame = functions.motionFrame](
                                const Project& project, const std::filesystem::path& root,
                                const Creative& creative, const std::string& locale, double time,
                                double scale) {
        app::RenderResult result = frame(project, root, creative, locale, time, scale);
        result.image = recolored(result.image, FakeRenderer::colorOf(creative.slide.id));
        return result;
    };
    functions.layer = [layer = functions.layer](const ElementLayout& element, double scale) {
        return recolored(layer(element, scale), FakeRenderer::colorOf(element.uid()));
    };
    functions.background = [background = functions.background](const ComposedSlide& slide,
                                                               double scale) {
        return recolored(background(slide, scale), FakeRenderer::colorOf(slide.slideID));
    };
    return functions;
}

}  // namespace

FakeRenderer::FakeRenderer(FakeRuntime& runtime) : runtime_(runtime) {
    auto pool = std::make_unique<ManualPool>();
    // The service takes ownership of the pool, so this plain pointer is kept for stepping it and
    // is valid only while the service lives.
    pool_ = pool.get();
    service_ = std::make_unique<app::RenderService>(std::make_unique<InlineExecutor>(),
                                                    std::move(pool), coloured(fakes_.functions()));
}

FakeRenderer::~FakeRenderer() {
    // Shut down in the body, while the pool and the fake functions still exist.
    service_->shutDown();
}

QRgb FakeRenderer::colorOf(std::string_view uid) {
    // FNV-1a: the same uid gives the same colour in every run.
    std::uint32_t hash = 2166136261U;
    for (const char byte : uid) {
        // The cast keeps bytes above 0x7f from being sign-extended into the upper bits. The
        // multiplication wraps at 32 bits by design of the hash.
        hash = (hash ^ static_cast<unsigned char>(byte)) * 16777619U;
    }
    // The low three bytes become red, green and blue: 0x811c9dc5 gives c5, 9d and 1c. The top byte
    // is dropped, so two uids that differ only there share a colour.
    return qRgb(static_cast<int>(hash & 0xff), static_cast<int>((hash >> 8) & 0xff),
                static_cast<int>((hash >> 16) & 0xff));
}

std::size_t FakeRenderer::renders(const app::RenderKey& key) const {
    // The text has to match the fakes' own record of a slide call, including how the scale is
    // written.
    return fakes_.count("slide " + key.slideID + " " + shortest(key.scale));
}

std::size_t FakeRenderer::waiting() {
    runtime_.settle();
    return pool_->pending();
}

void FakeRenderer::complete(std::size_t index) {
    // Settling first lets requests on their way join the queue before the index is applied.
    // Settling again delivers the answer.
    runtime_.settle();
    pool_->run(index);
    runtime_.settle();
}

void FakeRenderer::completeAll() {
    // waiting() settles on each round, so the last check also delivers the final answers. The loop
    // wouldn't end if answers kept asking for new renders.
    while (waiting() > 0) {
        pool_->runAll();
    }
}

}  // namespace kelto::testing
