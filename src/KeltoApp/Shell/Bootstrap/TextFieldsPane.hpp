#pragma once

#include <QWidget>
#include <array>

class QLineEdit;

namespace kelto::app {

class ModelBridge;

// Stands in for the inspector until the real one comes: one field per text
// the slide places itself (eyebrow, headline, subhead) in the edited locale.
// Typing sets the text through the model, as an undoable edit.
class TextFieldsPane final : public QWidget {
    Q_OBJECT

public:
    explicit TextFieldsPane(ModelBridge& bridge, QWidget* parent = nullptr);

    QLineEdit& field(std::size_t index) const { return *fields_[index]; }

private:
    void refresh();

    ModelBridge& bridge_;
    std::array<QLineEdit*, 3> fields_{};
};

}  // namespace kelto::app
