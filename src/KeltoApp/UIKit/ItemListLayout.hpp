#pragma once

#include <QLayout>
#include <QList>

namespace kelto::app {

// The bookkeeping every hand-made layout shares: it owns its items in the
// order they were added and lays itself out again when they change. A
// layout built on it says only where the items go.
class ItemListLayout : public QLayout {
public:
    ~ItemListLayout() override;

    void addItem(QLayoutItem* item) override;
    int count() const override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;

protected:
    explicit ItemListLayout(QWidget* parent) : QLayout(parent) {}

    const QList<QLayoutItem*>& items() const { return items_; }

private:
    QList<QLayoutItem*> items_;
};

}  // namespace kelto::app
