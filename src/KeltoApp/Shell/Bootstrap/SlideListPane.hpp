#pragma once

#include <QListWidget>

namespace kelto::app {

class ModelBridge;

// Stands in for the slide list until the real one comes: one row per slide
// (its id and headline in the edited locale); choosing a row selects the
// slide in the model, and the model's selection selects the row.
class SlideListPane final : public QListWidget {
    Q_OBJECT

public:
    explicit SlideListPane(ModelBridge& bridge, QWidget* parent = nullptr);

private:
    void reload();
    void showSelection();

    ModelBridge& bridge_;
    bool showing_ = false;  // the rows follow the model: not an edit
};

}  // namespace kelto::app
