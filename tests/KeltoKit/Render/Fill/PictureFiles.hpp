#pragma once

#include <fcntl.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "KeltoKit/Platform/Drawing/Image.hpp"
#include "KeltoKit/Platform/Codecs/Images.hpp"

// Picture files for the fill tests, written with the engine's own encoder.
namespace kelto::pictures {

constexpr RGBA8 red{255, 0, 0, 255};
constexpr RGBA8 green{0, 255, 0, 255};
constexpr RGBA8 blue{0, 0, 255, 255};
constexpr RGBA8 black{0, 0, 0, 255};

// An opaque image whose pixel (x, y), row 0 at the top, is `colour(x, y)`.
inline Image makeImage(int width, int height, const std::function<RGBA8(int, int)>& colour) {
    PixelBuffer pixels(width, height, PixelFormat::argb32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const RGBA8 c = colour(x, y);
            const std::uint32_t word = 0xff000000u | std::uint32_t{c.r} << 16 |
                                       std::uint32_t{c.g} << 8 | std::uint32_t{c.b};
            std::memcpy(pixels.row(y) + static_cast<std::size_t>(x) * 4, &word, 4);
        }
    }
    return Image(std::move(pixels), true);
}

inline void writePNG(const std::filesystem::path& path, int width, int height,
                     const std::function<RGBA8(int, int)>& colour) {
    Images::write(makeImage(width, height, colour), path, ImageType::png());
}

// Red over the top half, blue over the bottom half.
inline void writeHalvesPNG(const std::filesystem::path& path, int width, int height) {
    writePNG(path, width, height, [&](int, int y) { return y < height / 2 ? red : blue; });
}

inline void writeText(const std::filesystem::path& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

// A one-page PDF of width × height points that paints the page red.
inline std::string redPDF(int width, int height) {
    const std::string content =
        "1 0 0 rg 0 0 " + std::to_string(width) + " " + std::to_string(height) + " re f\n";
    const std::string objects[] = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + std::to_string(width) + " " +
            std::to_string(height) + "] /Contents 4 0 R >>",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::string offsets;
    for (int i = 0; i < 4; ++i) {
        char entry[32];
        std::snprintf(entry, sizeof entry, "%010zu 00000 n \n", pdf.size());
        offsets += entry;
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t table = pdf.size();
    pdf += "xref\n0 5\n0000000000 65535 f \n" + offsets;
    pdf += "trailer\n<< /Size 5 /Root 1 0 R >>\nstartxref\n" + std::to_string(table) + "\n%%EOF\n";
    return pdf;
}

// Moves `replacement` over `path` and gives it `path`'s modification time:
// only the inode (and maybe the size) tells the new file.
inline void replaceKeepingTime(const std::filesystem::path& replacement,
                               const std::filesystem::path& path) {
    struct stat before {};
    ::stat(path.c_str(), &before);
    std::filesystem::rename(replacement, path);
    const timespec times[2] = {before.st_atim, before.st_mtim};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
}

}  // namespace kelto::pictures
