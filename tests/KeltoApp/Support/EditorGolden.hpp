#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>
#include <string>

// Golden images of the editor's widgets, kept in tests/goldens/editor/ and
// compared with the engine's tolerance; `UPDATE_GOLDENS=1` rewrites them.
namespace kelto::testing {

// Compares the picture with tests/goldens/editor/<name>.png.
::testing::AssertionResult matchesEditorGolden(const QImage& image, const std::string& name);

// The widget as it paints itself, at its current size.
QImage grabbed(QWidget& widget);

}  // namespace kelto::testing
