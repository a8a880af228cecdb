/*
 * Builds a real package on disk through the store, then lets a test read or replace its project
 * file. The raw byte calls bypass the store's encoding and lock, so a test can also put content
 * there that does not decode.
 */
#include "KeltoApp/DocumentSupport/FixturePackage.hpp"

#include "KeltoKit/Platform/Files/AtomicFile.hpp"

namespace kelto::testing {

Project FixturePackage::sampleProject() {
    Project project{.appName = "Notes",
                    .locales = {"en-US", "de-DE"},
                    .targets = {"ios.iphone-6.9"},
                    .theme = Theme::kelto()};
    for (const std::string id : {"intro", "notes", "share"}) {
        project.slides.push_back(Slide{
            .id = id, .headline = LocalizedText({{"en-US", "The " + id}, {"de-DE", "Die " + id}})});
    }
    return project;
}

FixturePackage::FixturePackage(const Project& project, const std::string& name)
    : root_(home_.path() / name) {
    FileProjectStore(root_).create(project);
}

std::string FixturePackage::bytes() const {
    return AtomicFile::read(projectFile());
}

Project FixturePackage::read() const {
    return FileProjectStore::decode(bytes());
}

void FixturePackage::writeBytes(std::string_view bytes) const {
    AtomicFile::write(projectFile(), bytes);
}

void FixturePackage::writeAsAgent(const Project& project) const {
    // The save happens inside withLock, so it takes its turn with other holders of the package
    // lock.
    const FileProjectStore package = store();
    package.withLock([&] { package.save(project); });
}

}  // namespace kelto::testing
