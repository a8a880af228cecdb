#pragma once

#include <QWidget>

class QButtonGroup;

namespace kelto::app {

class ModelBridge;

// The toolbar's view picker: three icon segments for the slide, the whole
// set and the looks side by side, always enabled, showing and setting the
// model's mode.
class ModePicker final : public QWidget {
    Q_OBJECT

public:
    explicit ModePicker(ModelBridge& bridge, QWidget* parent = nullptr);

    QButtonGroup& segments() const { return *segments_; }

private:
    void refresh();

    ModelBridge& bridge_;
    QButtonGroup* segments_;
};

}  // namespace kelto::app
