/*
 * Checks and sets up the agent's connection in background jobs and shows the outcome. probeSetup()
 * and runSetupSteps() are plain blocking functions that refresh() and connectAgent() hand to the
 * runtime with a copy of the environment. Each job leaves its result in shared storage, and a
 * completion function copies it into the panel's members if the panel still exists. showState()
 * derives the texts, icons and button states from those members, so a change to them must be
 * followed by a call to it.
 */
#include "KeltoApp/Shell/ConnectAgentPanel.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>
#include <exception>
#include <memory>
#include <system_error>

#include "KeltoApp/Document/Runtime.hpp"
#include "KeltoApp/UIKit/Brand.hpp"
#include "KeltoApp/UIKit/ProminentButton.hpp"
#include "KeltoApp/UIKit/ViewStyle.hpp"

namespace kelto::app {
namespace {

// Sizes both the icon label and the symbol drawn into it, so the two stay equal.
constexpr int statusIconPixels = 14;

// Where the link may be, in the order the set-up prefers the bin folders;
// any file there counts, a link only when its target exists.
std::optional<std::string> commandLineLink(const AgentSetup::Environment& environment) {
    for (const std::filesystem::path& folder : environment.binFolderCandidates) {
        const std::filesystem::path link = folder / "kelto";
        std::error_code error;
        // The error_code form doesn't throw: a folder that can't be read counts as having no link,
        // and the search goes on.
        if (std::filesystem::exists(link, error)) {
            return link.string();
        }
    }
    return std::nullopt;
}

}  // namespace

SetupStatus probeSetup(const AgentSetup::Environment& environment) {
    const AgentSetup setup(environment);
    SetupStatus status;
    status.skill = setup.isSkillInstalled(std::nullopt);
    status.claudeFound = setup.claudeCLI().has_value();
    status.mcp = setup.isMCPRegistered();
    status.cli = commandLineLink(environment);
    return status;
}

std::optional<std::string> runSetupSteps(const AgentSetup::Environment& environment) {
    const AgentSetup setup(environment);
    std::string messages;
    // Catches a step's exception so that the next step still runs. If the first fails with "a" and
    // the third with "b", the text grows from "a" to "a b".
    const auto attempt = [&messages](const auto& step) {
        try {
            step();
        } catch (const std::exception& error) {
            messages += (messages.empty() ? "" : " ") + std::string(error.what());
        }
    };
    attempt([&] { setup.installSkill(std::nullopt); });
    attempt([&] { setup.registerMCP(); });
    attempt([&] { setup.installCommandLineTool(); });
    return messages.empty() ? std::nullopt : std::optional(messages);
}

// The child widgets start without a parent. They get one when their layouts join `column`, the
// panel's own layout, so Qt deletes them with the panel.
ConnectAgentPanel::ConnectAgentPanel(Runtime& runtime, AgentSetup::Environment environment,
                                     bool compact, QWidget* parent)
    : QWidget(parent),
      runtime_(runtime),
      environment_(std::move(environment)),
      compact_(compact),
      description_(new QLabel),
      connect_(new ProminentButton),
      busy_(new BusyIndicator(16)),
      copy_(new QPushButton),
      errorText_(new QLabel) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);

    auto* title = new QLabel(tr("Connect Claude Code"));
    title->setFont(ViewStyle::pixelFont(font(), 13, QFont::DemiBold));
    column->addWidget(title);

    description_->setFont(ViewStyle::pixelFont(font(), 12));
    description_->setWordWrap(true);
    column->addWidget(description_);

    auto* rows = new QVBoxLayout;
    rows->setSpacing(5);
    rows_[0] = makeRow(tr("Skill installed"));
    rows_[1] = makeRow(tr("MCP server registered"));
    rows_[2] = makeRow(tr("Command line tool"));
    for (const Row& row : rows_) {
        rows->addWidget(row.row);
    }
    column->addLayout(rows);

    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    connect(connect_, &QPushButton::clicked, this, &ConnectAgentPanel::connectAgent);
    copy_->setToolTip(
        tr("Claude Code wasn't found. Run this command in a terminal to register Kelto."));
    copy_->setFont(ViewStyle::pixelFont(font(), 11));
    connect(copy_, &QPushButton::clicked, this, &ConnectAgentPanel::copyCommand);
    actions->addWidget(connect_, 0, Qt::AlignVCenter);
    actions->addWidget(busy_, 0, Qt::AlignVCenter);
    actions->addWidget(copy_, 0, Qt::AlignVCenter);
    actions->addStretch();
    column->addLayout(actions);

    errorText_->setWordWrap(true);
    errorText_->setFont(ViewStyle::pixelFont(font(), 11));
    errorText_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(errorText_);

    // Shows the default, not-connected status; the first probe waits for showEvent().
    showState();
}

ConnectAgentPanel::~ConnectAgentPanel() = default;

// The icon stays empty until setRow() draws it; its fixed size keeps the titles in line.
ConnectAgentPanel::Row ConnectAgentPanel::makeRow(const QString& title) {
    Row row{.row = new QWidget, .icon = new QLabel, .title = new QLabel(title)};
    auto* line = new QHBoxLayout(row.row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    row.icon->setFixedSize(statusIconPixels, statusIconPixels);
    row.title->setFont(ViewStyle::pixelFont(font(), 12));
    line->addWidget(row.icon);
    line->addWidget(row.title);
    line->addStretch();
    return row;
}

// The colour is taken from the current palette and drawn into the pixmap, so a palette change
// needs a new call.
void ConnectAgentPanel::setRow(Row& row, bool done, const QString& help) {
    row.done = done;
    row.row->setToolTip(help);
    const QColor color =
        done ? Brand::magenta().resolved(palette()) : palette().color(QPalette::PlaceholderText);
    row.icon->setPixmap(
        ViewStyle::symbol(done ? "checkmark.circle.fill" : "circle", statusIconPixels, color));
}

QString ConnectAgentPanel::description(const SetupStatus& status) {
    if (status.skill && status.mcp) {
        return tr(
            "Ready. In your app's repo, ask Claude to make App Store screenshots with "
            "Kelto, and watch it work here.");
    }
    return tr("Installs the Kelto skill and connects Claude Code to this computer's Kelto.");
}

void ConnectAgentPanel::showState() {
    // The command-line link doesn't count here: without it the third row stays undone, yet the
    // button reads "Reconnect".
    const bool ready = status_.skill && status_.mcp;
    description_->setText(description(status_));
    setRow(rows_[0], status_.skill, rows_[0].title->text());
    setRow(rows_[1], status_.mcp, rows_[1].title->text());
    setRow(rows_[2], status_.cli.has_value(),
           status_.cli ? ViewStyle::qtText(*status_.cli) : rows_[2].title->text());

    connect_->setText(ready ? tr("Reconnect") : tr("Connect"));
    connect_->setToolTip(ready ? tr("Reinstall the skill and re-register the MCP server")
                               : QString());
    connect_->setFont(ViewStyle::pixelFont(font(), ready ? 11 : 13));
    connect_->setDefault(!ready);
    connect_->setEnabled(!working_);
    busy_->setVisible(working_);
    copy_->setText(copied_ ? tr("Copied") : tr("Copy command"));
    // Depends on claudeFound alone, which is false until a probe finds `claude`, so the button
    // also shows before the first result.
    copy_->setVisible(!status_.claudeFound);
    copy_->setEnabled(!working_);
    errorText_->setText(error_ ? ViewStyle::qtText(*error_) : QString());
    errorText_->setVisible(error_.has_value());
    applyColors();
}

void ConnectAgentPanel::applyColors() {
    const QPalette inherited = palette();
    ViewStyle::setTextColor(*description_, Brand::ink2(), inherited);
    ViewStyle::setTextColor(*errorText_, ViewStyle::failureRed());
    connect_->setProminent(!(status_.skill && status_.mcp));
}

// The job works on copies and shared storage and never touches the panel, which may be deleted
// meanwhile; the QPointer is then null and the result is dropped. working_ and error_ are left
// alone, so a probe that lands while connectAgent() runs doesn't enable the buttons or clear a
// message.
void ConnectAgentPanel::refresh() {
    auto probed = std::make_shared<SetupStatus>();
    QPointer<ConnectAgentPanel> self(this);
    runtime_.background([environment = environment_, probed] { *probed = probeSetup(environment); },
                        [self, probed] {
                            if (self) {
                                self->status_ = *probed;
                                self->showState();
                            }
                        });
}

void ConnectAgentPanel::connectAgent() {
    // The buttons are disabled while working, but this method is public, so a second call has to
    // be turned away here as well.
    if (working_) {
        return;
    }
    working_ = true;
    error_.reset();
    showState();
    auto failures = std::make_shared<std::optional<std::string>>();
    auto probed = std::make_shared<SetupStatus>();
    QPointer<ConnectAgentPanel> self(this);
    // The status after the steps is read in the same job, so the buttons
    // stay disabled until it is in.
    runtime_.background(
        [environment = environment_, failures, probed] {
            *failures = runSetupSteps(environment);
            *probed = probeSetup(environment);
        },
        [self, failures, probed] {
            if (self) {
                // The four lines belong together: showState() enables the buttons from working_,
                // and by then the new status and any error are in place.
                self->error_ = *failures;
                self->status_ = *probed;
                self->working_ = false;
                self->showState();
            }
        });
}

void ConnectAgentPanel::copyCommand() {
    QGuiApplication::clipboard()->setText(
        QString::fromStdString(AgentSetup(environment_).mcpCommand()));
    // Nothing resets copied_, so the button reads "Copied" for the rest of the panel's life.
    copied_ = true;
    showState();
}

void ConnectAgentPanel::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Spontaneous show events come from the window system, as when a minimised window is restored;
    // they start no new probe.
    if (!event->spontaneous()) {
        refresh();
    }
}

void ConnectAgentPanel::changeEvent(QEvent* event) {
    // The icons and text colours were worked out from the old palette, so they are made again.
    if (event->type() == QEvent::PaletteChange) {
        showState();
    }
    QWidget::changeEvent(event);
}

}  // namespace kelto::app
