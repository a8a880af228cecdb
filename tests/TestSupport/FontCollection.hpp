#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kelto::testing {

// A font collection (the TTC layout) of the given single-font files, in
// order: the collection's header, then each font's table directory followed
// by its tables, the directory's offsets moved to where the tables now lie.
// Tables are not shared between fonts and checksums are copied unchanged,
// which font readers accept.
inline std::string fontCollection(const std::vector<std::string>& fonts) {
    const auto read16 = [](const std::string& bytes, std::size_t at) {
        return static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at]) << 8 |
                                          static_cast<unsigned char>(bytes[at + 1]));
    };
    const auto read32 = [&](const std::string& bytes, std::size_t at) {
        return read16(bytes, at) << 16 | read16(bytes, at + 2);
    };
    const auto write32 = [](std::string& bytes, std::size_t at, std::uint32_t value) {
        for (int index = 0; index < 4; ++index) {
            bytes[at + static_cast<std::size_t>(index)] =
                static_cast<char>((value >> (24 - 8 * index)) & 0xFF);
        }
    };
    const auto alignTo4 = [](std::string& bytes) {
        bytes.resize((bytes.size() + 3) / 4 * 4, '\0');
    };

    constexpr std::size_t headerSize = 12;
    constexpr std::size_t recordSize = 16;
    std::string collection = "ttcf";
    collection.append(4 + 4 + 4 * fonts.size(), '\0');
    write32(collection, 4, 0x00010000);
    write32(collection, 8, static_cast<std::uint32_t>(fonts.size()));
    for (std::size_t font = 0; font < fonts.size(); ++font) {
        const std::string& bytes = fonts[font];
        alignTo4(collection);
        const std::size_t directory = collection.size();
        write32(collection, headerSize + 4 * font, static_cast<std::uint32_t>(directory));
        const std::size_t tables = read16(bytes, 4);
        collection += bytes.substr(0, headerSize + recordSize * tables);
        for (std::size_t table = 0; table < tables; ++table) {
            const std::size_t record = headerSize + recordSize * table;
            alignTo4(collection);
            write32(collection, directory + record + 8,
                    static_cast<std::uint32_t>(collection.size()));
            collection += bytes.substr(read32(bytes, record + 8), read32(bytes, record + 12));
        }
    }
    return collection;
}

}  // namespace kelto::testing
