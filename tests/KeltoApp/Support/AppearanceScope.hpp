#pragma once

#include <QApplication>
#include <QPalette>

#include "KeltoApp/Shell/Appearance.hpp"

namespace kelto::testing {

// The application in one appearance for as long as the scope lives; the
// palette before it comes back at its end.
class AppearanceScope {
public:
    explicit AppearanceScope(app::AppearanceSetting setting) : original_(QApplication::palette()) {
        QApplication::setPalette(app::appearancePalette(setting, original_));
    }
    ~AppearanceScope() { QApplication::setPalette(original_); }

    AppearanceScope(const AppearanceScope&) = delete;
    AppearanceScope& operator=(const AppearanceScope&) = delete;

private:
    QPalette original_;
};

}  // namespace kelto::testing
