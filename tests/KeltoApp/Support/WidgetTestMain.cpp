// The main of every editor widget test program: one QApplication for the
// whole program, drawing offscreen at scale 1 in the editor's own Fusion,
// over fonts the tests pin, with home, settings and caches in a temporary
// folder, so that no test reads or writes the user's.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>
#include <fstream>

#include "KeltoApp/Document/RenderService.hpp"
#include "KeltoApp/Shell/Appearance.hpp"
#include "TestSupport/FontFixtures.hpp"
#include "TestSupport/TemporaryFolder.hpp"

namespace {

void setDefault(const char* name, const QByteArray& value) {
    if (qEnvironmentVariableIsEmpty(name)) {
        qputenv(name, value);
    }
}

QByteArray bytes(const std::filesystem::path& path) {
    return QByteArray::fromStdString(path.string());
}

// A fontconfig setup that knows only the pinned fonts, caching its scans in
// the temporary folder.
std::filesystem::path writeFontConfig(const std::filesystem::path& folder) {
    const std::filesystem::path file = folder / "fonts.conf";
    std::ofstream out(file);
    out << "<?xml version=\"1.0\"?>\n<!DOCTYPE fontconfig SYSTEM \"fonts.dtd\">\n<fontconfig>\n";
    for (const auto& fonts : {kelto::testing::interFolder, kelto::testing::notoFolder}) {
        out << "  <dir>" << fonts.string() << "</dir>\n";
    }
    out << "  <cachedir>" << (folder / "fontconfig").string() << "</cachedir>\n</fontconfig>\n";
    return file;
}

int runTests(int argc, char** argv) {
    kelto::testing::TemporaryFolder home;
    std::filesystem::create_directories(home / "runtime");
    std::filesystem::permissions(home / "runtime", std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::replace);
    qputenv("HOME", bytes(home.path()));
    qputenv("XDG_CONFIG_HOME", bytes(home / "config"));
    qputenv("XDG_CACHE_HOME", bytes(home / "cache"));
    qputenv("XDG_DATA_HOME", bytes(home / "data"));
    qputenv("XDG_RUNTIME_DIR", bytes(home / "runtime"));
    setDefault("QT_QPA_PLATFORM", "offscreen");
    // Never the desktop's theme: its fonts, palette and dialogs would make
    // the pictures differ from one machine to the next.
    qputenv("QT_QPA_PLATFORMTHEME", QByteArray());
    setDefault("QT_SCALE_FACTOR", "1");
    setDefault("FONTCONFIG_FILE", bytes(writeFontConfig(home.path())));

    QApplication application(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Kelto"));
    QApplication::setStyle(new kelto::app::AppearanceStyle);
    // As in the editor: shut down before the application goes.
    const kelto::app::RenderService::Scope renderService;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}

}  // namespace

int main(int argc, char** argv) {
    return runTests(argc, argv);
}
