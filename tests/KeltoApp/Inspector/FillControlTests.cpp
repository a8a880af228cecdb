#include <gtest/gtest.h>

#include <QImage>
#include <optional>
#include <string>
#include <vector>

#include "KeltoApp/Inspector/Rows/AssetThumbnail.hpp"
#include "KeltoApp/Inspector/Rows/FillChoice.hpp"
#include "KeltoApp/Inspector/Rows/FillControl.hpp"
#include "KeltoApp/Inspector/Rows/FillEditor.hpp"
#include "KeltoApp/Inspector/Rows/FillTile.hpp"
#include "KeltoApp/Support/EditorFixture.hpp"
#include "KeltoApp/UIKit/DoubleSlider.hpp"

namespace kelto::app {
namespace {

constexpr RGBColor tileCoral(1, 0.5, 0.25, 1);
constexpr RGBColor tileNavy(0, 0, 0.5, 1);

Fill solid(const RGBColor& color) {
    return Fill{Fill::Solid{color}};
}
Fill linear() {
    return Fill{Fill::Linear{.colors = {tileCoral, tileNavy}, .angle = 90}};
}
Fill radial() {
    return Fill{Fill::Radial{.colors = {tileCoral, tileNavy}, .x = 0.5, .y = 0.5, .radius = 0.75}};
}
Fill picture(std::string path) {
    return Fill{ImageFill{.path = std::move(path)}};
}

std::string fillJSON(const Fill& fill) {
    return JSONCoding<Fill>::encode(fill).dump();
}

// A chooser on the fixture's model whose reports are written down as
// "base:<id>" or "fill:<fillJSON>".
class FillControlTest : public testing::EditorFixture {
protected:
    FillControl& control(const FillControl::Values& values) {
        control_ = std::make_unique<FillControl>(
            *model, runtime, ColorTarget{"background", "hero"},
            [this](const std::string& id) { reports.push_back("base:" + id); },
            [this](const Fill& fill) { reports.push_back("fill:" + fillJSON(fill)); });
        control_->setValues(values);
        return *control_;
    }

    static FillControl::Values slideBackground(std::optional<Fill> fill, std::string selected) {
        return {.fill = std::move(fill),
                .bases = {{.id = "light", .label = "Light", .preview = solid(tileCoral)},
                          {.id = "dark", .label = "Dark", .preview = solid(tileNavy)}},
                .selectedBase = std::move(selected),
                .suggestion = tileCoral};
    }

    std::vector<std::string> marked() const {
        std::vector<std::string> ids;
        for (const FillTile* tile : control_->tiles()) {
            if (tile->isSelected()) {
                ids.push_back(tile->id());
            }
        }
        return ids;
    }

    std::vector<std::string> reports;
    std::unique_ptr<FillControl> control_;
};

TEST_F(FillControlTest, ListsTheBasesBeforeTheFourFixedTiles) {
    std::vector<std::string> ids;
    for (const FillTile* tile : control({.suggestion = tileCoral}).tiles()) {
        ids.push_back(tile->id());
    }
    EXPECT_EQ(ids, (std::vector<std::string>{"color", "gradient", "glow", "image"}));

    ids.clear();
    for (const FillTile* tile : control(slideBackground(std::nullopt, "light")).tiles()) {
        ids.push_back(tile->id());
    }
    EXPECT_EQ(ids,
              (std::vector<std::string>{"light", "dark", "color", "gradient", "glow", "image"}));
}

TEST_F(FillControlTest, MarksTheFillsKindOrTheBaseAndShowsTheEditorOnlyForAFill) {
    struct Case {
        const char* name;
        std::optional<Fill> fill;
        std::string selectedBase;
        std::vector<std::string> marked;
    };
    const Case cases[] = {
        {"a base in effect", std::nullopt, "dark", {"dark"}},
        {"a base no tile has", std::nullopt, "per-slide", {}},
        {"a solid fill", solid(tileNavy), "light", {"color"}},
        {"a gradient", linear(), "light", {"gradient"}},
        {"a glow", radial(), "light", {"glow"}},
        {"a picture", picture("assets/beach.png"), "light", {"image"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FillControl& chooser = control(slideBackground(c.fill, c.selectedBase));
        EXPECT_EQ(marked(), c.marked);
        EXPECT_EQ(chooser.editor().isVisibleTo(&chooser), c.fill.has_value());
    }
}

TEST_F(FillControlTest, PressingATileReportsByTheChoosingRules) {
    const std::string suggestionFill = "fill:" + fillJSON(solid(tileCoral));
    struct Case {
        const char* name;
        std::optional<Fill> fill;
        std::string pressed;
        std::vector<std::string> reports;
    };
    const Case cases[] = {
        {"the marked base", std::nullopt, "light", {}},
        {"another base", std::nullopt, "dark", {"base:dark"}},
        {"a base while a fill is in effect", linear(), "light", {"base:light"}},
        {"the marked colour", solid(tileNavy), "color", {}},
        {"colour over a gradient", linear(), "color", {suggestionFill}},
        {"colour over a glow", radial(), "color", {suggestionFill}},
        {"colour over a base", std::nullopt, "color", {suggestionFill}},
        {"gradient over a gradient", linear(), "gradient", {}},
        {"glow over a glow", radial(), "glow", {}},
        {"the marked picture", picture("assets/beach.png"), "image", {}},
        {"gradient over a colour",
         solid(tileNavy),
         "gradient",
         {"fill:" + fillJSON(FillChoice::gradientPreset(std::nullopt, tileCoral))}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        control(slideBackground(c.fill, "light")).tile(c.pressed)->click();
        EXPECT_EQ(reports, c.reports);
    }
    // Neither pressing a picture in effect asked for a file.
    EXPECT_TRUE(ui.fileRequests().empty());
}

TEST_F(FillControlTest, FixedTilesPreviewTheFillInEffectOrThePresets) {
    FillControl& chooser = control(slideBackground(linear(), "light"));
    EXPECT_EQ(chooser.tile("gradient")->swatch(), linear());
    EXPECT_EQ(chooser.tile("color")->swatch(), solid(tileCoral));
    EXPECT_EQ(chooser.tile("glow")->swatch(), FillChoice::glowPreset(std::nullopt, tileCoral));

    chooser.setValues(slideBackground(solid(tileNavy), "light"));
    EXPECT_EQ(chooser.tile("color")->swatch(), solid(tileNavy));
    EXPECT_EQ(chooser.tile("image")->symbol(), "photo");
}

TEST_F(FillControlTest, TheImageTileShowsThePictureKeyedByPathAndFilesGeneration) {
    const std::string generation = "#" + std::to_string(model->filesGeneration());
    FillControl& chooser = control(slideBackground(picture("assets/beach.png"), "light"));
    EXPECT_EQ(chooser.imageThumbnail().key().toStdString(),
              (package.root() / "assets/beach.png").string() + generation);
    EXPECT_FALSE(chooser.tile("image")->symbol().has_value());

    chooser.setValues(slideBackground(picture("/srv/art/beach.png"), "light"));
    EXPECT_EQ(chooser.imageThumbnail().key().toStdString(), "/srv/art/beach.png" + generation);

    // A base previewing a picture shows the symbol, never the file.
    FillControl::Values values = slideBackground(std::nullopt, "light");
    values.bases[0].preview = picture("assets/beach.png");
    chooser.setValues(values);
    EXPECT_EQ(chooser.tile("image")->symbol(), "photo");
}

TEST(FillChoice, PresetsCarryTheSuggestionsAlpha) {
    const RGBColor translucent(0.2, 0.4, 0.6, 0.5);
    const Fill gradientFill = FillChoice::gradientPreset(std::nullopt, translucent);
    const auto& gradient = std::get<Fill::Linear>(gradientFill.value);
    EXPECT_EQ(gradient.angle, 160);
    ASSERT_EQ(gradient.colors.size(), 2U);
    EXPECT_EQ(gradient.colors[0], translucent);
    EXPECT_NEAR(gradient.colors[1].r, 0.26, 1e-12);
    EXPECT_NEAR(gradient.colors[1].g, 0.328, 1e-12);
    EXPECT_NEAR(gradient.colors[1].b, 0.588, 1e-12);
    EXPECT_EQ(gradient.colors[1].a, 1);

    const Fill glowFill = FillChoice::glowPreset(std::nullopt, translucent);
    const auto& glow = std::get<Fill::Radial>(glowFill.value);
    EXPECT_EQ(std::tie(glow.x, glow.y, glow.radius), std::make_tuple(0.5, 0.35, 0.75));
    ASSERT_EQ(glow.colors.size(), 2U);
    EXPECT_NEAR(glow.colors[0].r, 0.2 + 0.8 * 0.55, 1e-12);
    EXPECT_NEAR(glow.colors[0].a, 0.5 + 0.5 * 0.55, 1e-12);
    EXPECT_EQ(glow.colors[1], translucent);
}

TEST_F(FillControlTest, TheImageTileAsksForAPictureAndReportsOnlyOneThatCameIn) {
    control(slideBackground(std::nullopt, "light"));
    ui.choose(std::nullopt);
    control_->tile("image")->click();
    EXPECT_TRUE(reports.empty());
    ASSERT_EQ(ui.fileRequests().size(), 1U);
    EXPECT_EQ(ui.fileRequests()[0].title, "Choose an image.");

    const std::filesystem::path photo = package.root().parent_path() / "beach.png";
    QImage pixels(4, 3, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    ASSERT_TRUE(pixels.save(QString::fromStdString(photo.string())));
    ui.choose(photo);
    control_->tile("image")->click();
    EXPECT_EQ(reports, std::vector<std::string>{
                           "fill:" + fillJSON(Fill{ImageFill{.path = "assets/beach.png",
                                                             .fit = ImageFill::Fit::cover}})});
}

TEST_F(FillControlTest, TheEditorsChangesAreReportedAsFills) {
    FillControl& chooser = control(slideBackground(linear(), "light"));
    chooser.editor().angleSlider().doubleValueChanged(44.5);
    Fill turned = linear();
    std::get<Fill::Linear>(turned.value).angle = 45;
    EXPECT_EQ(reports, std::vector<std::string>{"fill:" + fillJSON(turned)});
}

}  // namespace
}  // namespace kelto::app
