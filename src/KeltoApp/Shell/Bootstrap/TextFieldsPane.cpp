/*
 * Keeps three line edits and the model's texts in step, in both directions. Typing goes through
 * textLayout(), which builds a layout naming the slide and the text, and on to the model;
 * refresh() uses the same kind of layout to read the text back when the project, selection or
 * locale changes. One index ties together `labels`, Slide::textFields and fields_, so their orders
 * must match.
 */
#include "KeltoApp/Shell/Bootstrap/TextFieldsPane.hpp"

#include <QFormLayout>
#include <QLineEdit>

#include "KeltoKit/Model/Slide.hpp"

#include "KeltoApp/Document/ProjectModel.hpp"
#include "KeltoApp/Shell/ModelBridge.hpp"

namespace kelto::app {
namespace {

constexpr std::array<const char*, 3> labels = {"Eyebrow", "Headline", "Subhead"};

// The built-in text of the selected slide, as the model edits it.
std::optional<ElementLayout> textLayout(const ProjectModel& model, std::size_t index) {
    const std::optional<std::string>& selection = model.selection();
    // A selection that is no slide of the project gives no layout, so typing changes nothing and
    // refresh() disables the field.
    if (!selection || !model.project().slide(*selection)) {
        return std::nullopt;
    }
    ElementLayout layout;
    layout.id = std::string(Slide::textFields[index]);
    layout.owner = ElementOwner::slide(*selection);
    layout.kind = ElementLayout::Kind::text;
    layout.label = labels[index];
    return layout;
}

}  // namespace

TextFieldsPane::TextFieldsPane(ModelBridge& bridge, QWidget* parent)
    : QWidget(parent), bridge_(bridge) {
    setObjectName(QStringLiteral("textFields"));
    auto* form = new QFormLayout(this);
    for (std::size_t index = 0; index < fields_.size(); ++index) {
        auto* field = new QLineEdit(this);
        field->setObjectName(QString::fromLatin1(Slide::textFields[index].data(),
                                                 qsizetype(Slide::textFields[index].size())));
        // textEdited fires for typing but not for setText(), so refresh() can fill a field without
        // writing back to the model.
        connect(field, &QLineEdit::textEdited, this, [this, index](const QString& text) {
            ProjectModel& model = bridge_.model();
            if (const auto layout = textLayout(model, index)) {
                model.setText(*layout, text.toStdString());
            }
        });
        form->addRow(QString::fromLatin1(labels[index]), field);
        fields_[index] = field;
    }
    connect(&bridge_, &ModelBridge::fieldChanged, this, [this](Field field) {
        if (field == Field::project || field == Field::selection || field == Field::locale) {
            refresh();
        }
    });
    // The signal tells only of later changes, so the first texts are read here.
    refresh();
}

void TextFieldsPane::refresh() {
    const ProjectModel& model = bridge_.model();
    for (std::size_t index = 0; index < fields_.size(); ++index) {
        const auto layout = textLayout(model, index);
        QLineEdit& field = *fields_[index];
        field.setEnabled(layout.has_value());
        const QString text =
            layout ? QString::fromStdString(model.text(*layout).value_or("")) : QString();
        // Setting the same text would move the cursor of the field being typed in.
        if (field.text() != text) {
            field.setText(text);
        }
    }
}

}  // namespace kelto::app
