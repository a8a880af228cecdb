/*
 * Starts a new package and opens it. The path chosen in the dialog is completed to a package path,
 * the app's name is read from that path, and the store writes the first project there. A failure
 * ends in an alert, and nothing is opened.
 */
#include "KeltoApp/Shell/NewProject.hpp"

#include <QFileDialog>
#include <exception>

#include "KeltoKit/Model/StoreTarget.hpp"
#include "KeltoKit/Store/FileProjectStore.hpp"

#include "KeltoApp/Document/UiHooks.hpp"
#include "KeltoApp/Shell/AppState.hpp"

namespace kelto::app {

std::filesystem::path NewProject::packagePath(const std::filesystem::path& chosen) {
    if (chosen.extension() == ".kelto") {
        return chosen;
    }
    // Appended as text, so dots in the name stay: "My.App" becomes "My.App.kelto", from which
    // appName gets "My.App" back.
    std::filesystem::path package = chosen;
    package += ".kelto";
    return package;
}

std::string NewProject::appName(const std::filesystem::path& package) {
    return package.stem().string();
}

Project NewProject::project(const std::string& appName) {
    return Project{.appName = appName,
                   .locales = {"en-US"},
                   .targets = {StoreTarget::iphone69().id},
                   .theme = Theme::kelto()};
}

std::optional<std::filesystem::path> NewProject::create(const std::filesystem::path& chosen,
                                                        UiHooks& hooks) {
    // Completed first, so that the store's folder and the app name come from the same path.
    const std::filesystem::path package = packagePath(chosen);
    // Standard exceptions from the store end here as an alert, so the caller need only test the
    // result and has nothing more to tell the user.
    try {
        FileProjectStore(package).create(project(appName(package)));
    } catch (const std::exception& error) {
        hooks.alert(error.what(), "");
        return std::nullopt;
    }
    return package;
}

void NewProject::run(AppState& app, QWidget* parent) {
    QFileDialog dialog(parent, QFileDialog::tr("New Kelto Project"));
    dialog.setObjectName(QStringLiteral("newProject"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // An existing folder is the store's to judge: it takes one without a
    // project and refuses a package.
    dialog.setOption(QFileDialog::DontConfirmOverwrite);
    dialog.setLabelText(QFileDialog::FileName,
                        QFileDialog::tr("Put it in your app's repo, e.g. store/MyApp.kelto."));
    dialog.selectFile(QStringLiteral("MyApp.kelto"));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return;
    }
    const std::filesystem::path chosen = dialog.selectedFiles().front().toStdString();
    if (const std::optional<std::filesystem::path> package = create(chosen, app.hooks())) {
        app.open(*package);
    }
}

}  // namespace kelto::app
