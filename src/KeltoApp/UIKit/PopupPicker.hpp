#pragma once

#include <QComboBox>
#include <QIcon>
#include <QString>
#include <functional>
#include <map>

namespace kelto::app {

// A pop-up list of choices that always shows the model's value. Besides the
// choices it holds dividers, section headers (bold, never chosen) and
// entries with a reserved value ("__add-frame__") that run an action
// instead of being chosen; afterwards the picker shows the model's value
// again, so such an entry never stays selected. It is as narrow as a few
// letters allow, whatever its entries (a font list holds long family
// names), and cuts the shown entry with an ellipsis. The wheel changes the
// choice only while the picker has the keyboard focus; otherwise the wheel
// scrolls what holds it.
class PopupPicker final : public QComboBox {
    Q_OBJECT

public:
    using Action = std::function<void()>;

    explicit PopupPicker(QWidget* parent = nullptr);

    void addChoice(const QString& text, const QString& value, const QIcon& icon = {});
    void addHeader(const QString& text);
    void addDivider();
    void addActionEntry(const QString& text, const QString& reservedValue, Action action);

    // Shows the model's value without reporting it; a value that no choice
    // holds shows no entry.
    void setModelValue(const QString& value);
    const QString& modelValue() const { return modelValue_; }

    // The index of the entry with the value, or -1.
    int indexOfValue(const QString& value) const;

signals:
    // The user picked the choice with this value.
    void chosen(const QString& value);

protected:
    void paintEvent(QPaintEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    void entryActivated(int index);
    void showModelValue();

    QString modelValue_;
    std::map<QString, Action> actions_;
};

}  // namespace kelto::app
