/*
 * Builds a small modal dialog from the question and waits for the answer. The widgets are children
 * of a dialog on the stack, so they go when `ask` returns. The choices enter the list in order,
 * which makes the chosen row an index into `question.choices`.
 */
#include "KeltoApp/Shell/PackagePicker.hpp"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelto::app {

std::optional<std::size_t> PackagePicker::ask(const PackageQuestion& question, QWidget* parent) {
    QDialog dialog(parent);
    dialog.setObjectName(QStringLiteral("packagePicker"));
    dialog.setWindowTitle(QCoreApplication::applicationName());
    auto* layout = new QVBoxLayout(&dialog);

    auto* title = new QLabel(QString::fromStdString(question.title), &dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    layout->addWidget(title);
    layout->addWidget(new QLabel(QString::fromStdString(question.informativeText), &dialog));

    auto* choices = new QComboBox(&dialog);
    for (const std::string& choice : question.choices) {
        choices->addItem(QString::fromStdString(choice));
    }
    choices->setFixedSize(320, 26);
    layout->addWidget(choices);

    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* open = buttons->addButton(QCoreApplication::translate("PackagePicker", "Open"),
                                           QDialogButtonBox::AcceptRole);
    buttons->addButton(QDialogButtonBox::Cancel);
    // Return then opens the selected package without a click.
    open->setDefault(true);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);

    // An empty list has the current row -1, which the cast below would turn into a huge index; it
    // counts as no choice, even when Open was pressed.
    if (dialog.exec() != QDialog::Accepted || choices->currentIndex() < 0) {
        return std::nullopt;
    }
    return static_cast<std::size_t>(choices->currentIndex());
}

}  // namespace kelto::app
