/*
 * Builds the widgets of the updates tab once and then keeps them in step with the checker's
 * published state. A click is passed on to AppUpdates; the checker's change signals come back to
 * update(), which reads the state afresh instead of relying on what the signal carried. The view
 * stores no copy of that state, but holds the checker by reference, so the checker must outlive
 * it. The release notes are the exception to the fixed widgets: their labels are replaced when the
 * texts differ.
 */
#include "OrvelVideo/shell/AppUpdatesView.h"

#include "OrvelVideo/shell/AppUpdates.h"
#include "OrvelVideo/shell/SettingsForm.h"
#include "OrvelVideo/shell/UpdateTimeText.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace orvel {

namespace {

// Upper limit for the notes listed: a release with seven improvements shows its first five, in
// their order.
constexpr int shownNotes = 5;

QString timeText(UpdateTime time)
{
    // The default locale is asked on each call, so a time set after a locale change follows the
    // new one.
    return updateTimeText(time, QLocale().bcp47Name().toStdString());
}

QLabel* valueLabel()
{
    auto* label = new QLabel;
    // By default a QLabel guesses whether its text is rich text. With plain text, a release note
    // containing <b> shows those characters, and notes() reads back exactly what was set.
    label->setTextFormat(Qt::PlainText);
    return label;
}

} // namespace

AppUpdatesView::AppUpdatesView(AppUpdates& updates, QWidget* parent) : QWidget(parent), updates_(updates)
{
    using namespace settingsform;
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* content = nullptr;
    // page() fills in content, the layout that the sections below are added to, so it has to run
    // first.
    outer->addWidget(page(&content));

    QFormLayout* checks = nullptr;
    content->addWidget(section(QStringLiteral("Update checks"), &checks));
    checksForm_ = checks;
    automatic_ = new QCheckBox(QStringLiteral("Check for updates automatically"));
    checks->addRow(automatic_);
    checks->addRow(helpLine(QStringLiteral("Checks once a day while the app is open, or on the next launch. "
                                           "Downloads open in your browser; installation is manual.")));
    lastCheck_ = valueLabel();
    checks->addRow(QStringLiteral("Last check"), lastCheck_);
    // The field widget stands for its whole row: update() passes it to setRowVisible(), which
    // hides the label "Last check" together with the value.
    lastCheckRow_ = lastCheck_;
    status_ = valueLabel();
    status_->setWordWrap(true);
    checks->addRow(status_);

    check_ = new QPushButton(QStringLiteral("Check Updates"));
    download_ = new QPushButton(QStringLiteral("Download Latest .deb"));
    spinner_ = new QProgressBar;
    // An equal minimum and maximum of 0 make the bar a busy indicator without a percentage, as the
    // length of a check is not known.
    spinner_->setRange(0, 0);
    spinner_->setTextVisible(false);
    spinner_->setFixedSize(48, 12);
    spinner_->setAccessibleName(QStringLiteral("Checking for updates"));
    checks->addRow(leadingRow({check_, download_, spinner_}));

    error_ = helpLine({});
    error_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    checks->addRow(error_);
    saveError_ = helpLine({});
    QPalette red = saveError_->palette();
    red.setColor(QPalette::WindowText, QColor(0xd0, 0x20, 0x20));
    saveError_->setPalette(red);
    // The role is set as well as the colour, so that the text is drawn with the WindowText entry
    // changed above, whatever role the label had before.
    saveError_->setForegroundRole(QPalette::WindowText);
    checks->addRow(saveError_);

    QFormLayout* releaseForm = nullptr;
    // The title stays empty here, because update() chooses between the published and the installed
    // release.
    release_ = section({}, &releaseForm);
    releaseForm_ = releaseForm;
    content->addWidget(release_);
    version_ = valueLabel();
    released_ = valueLabel();
    checked_ = valueLabel();
    checkedRow_ = checked_;
    releaseForm->addRow(QStringLiteral("Version"), version_);
    releaseForm->addRow(QStringLiteral("Released"), released_);
    releaseForm->addRow(QStringLiteral("Release information checked"), checked_);
    notesLayout_ = new QVBoxLayout;
    notesLayout_->setSpacing(8);
    releaseForm->addRow(notesLayout_);
    content->addStretch();

    // clicked comes from the user's action and not from setChecked(), so update() can set the box
    // without sending the setting back to the checker.
    connect(automatic_, &QCheckBox::clicked, this, [this](bool on) { updates_.setAutomaticChecks(on); });
    connect(check_, &QPushButton::clicked, this, [this] {
        // The button is disabled during a check; this test also covers a click that arrives before
        // update() has disabled it.
        if (!updates_.checking())
            updates_.checkForUpdates(true);
    });
    connect(download_, &QPushButton::clicked, this, [this] { updates_.downloadLatest(); });
    // This class's update() hides the overloads of QWidget::update(), so the pointer is
    // unambiguous. It takes no arguments, and Qt drops the bool that checkingChanged carries.
    connect(&updates_, &AppUpdates::preferencesChanged, this, &AppUpdatesView::update);
    connect(&updates_, &AppUpdates::checkingChanged, this, &AppUpdatesView::update);
    connect(&updates_, &AppUpdates::errorChanged, this, &AppUpdatesView::update);
    connect(&updates_, &AppUpdates::saveErrorChanged, this, &AppUpdatesView::update);
    // The signals report later changes alone; this call shows the state the checker already has.
    update();
}

QStringList AppUpdatesView::notes() const
{
    QStringList texts;
    // The labels themselves are the record of what is shown, which update() compares with the
    // wanted texts to decide on a rebuild.
    for (const auto* label : noteLabels_)
        texts.push_back(label->text());
    return texts;
}

// Safe to repeat at any time on the GUI thread: each run derives texts, visibility and enabled
// states from the checker, so several signals for one change merely repeat the work.
void AppUpdatesView::update()
{
    const UpdatePreferences& preferences = updates_.preferences();
    automatic_->setChecked(preferences.automaticChecks);

    checksForm_->setRowVisible(lastCheckRow_, preferences.lastAttempt.has_value());
    if (preferences.lastAttempt)
        lastCheck_->setText(timeText(*preferences.lastAttempt));

    const QString availability = updates_.availability();
    status_->setText(availability);
    status_->setAccessibleName(QStringLiteral("Update status: ") + availability);

    const bool checking = updates_.checking();
    check_->setEnabled(!checking);
    // Depends on the published release and not on the displayed one: with just the installed
    // build's description known, the section below is visible while this button stays disabled.
    download_->setEnabled(preferences.latest.has_value());
    spinner_->setVisible(checking);
    error_->setVisible(updates_.error().has_value());
    error_->setText(updates_.error().value_or(QString()));
    saveError_->setVisible(updates_.saveError().has_value());
    saveError_->setText(updates_.saveError().value_or(QString()));

    const auto release = updates_.displayedRelease();
    release_->setVisible(release.has_value());
    // The section is hidden by now, so its old texts may stay; they are refreshed when a release
    // is available again.
    if (!release)
        return;
    release_->setTitle(preferences.latest ? QStringLiteral("Latest published release")
                                          : QStringLiteral("Installed release"));
    version_->setText(QString::fromStdString(release->version));
    released_->setText(QString::fromStdString(release->publishedAt));
    // The time belongs to published information. When displayedRelease() falls back to the
    // installed build, the row is hidden even if a last success is stored.
    const bool showChecked = preferences.latest && preferences.lastSuccess;
    releaseForm_->setRowVisible(checkedRow_, showChecked);
    if (showChecked)
        checked_->setText(timeText(*preferences.lastSuccess));

    // The notes are few; they are made again whenever the release changes.
    QStringList wanted;
    for (const auto& note : release->improvements) {
        if (wanted.size() == shownNotes)
            break;
        wanted.push_back(QString::fromStdString(note));
    }
    // Most signals leave the notes alone, for example the start of a check. Returning here keeps
    // the existing labels instead of deleting and making them again.
    if (wanted == notes())
        return;
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here. The row widget takes its bullet and text label with it, which leaves the pointers in
    // noteLabels_ dangling until the clear() below.
    while (QLayoutItem* item = notesLayout_->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    noteLabels_.clear();
    for (const QString& note : wanted) {
        auto* row = new QWidget;
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto* bullet = new QLabel(QStringLiteral("•"));
        bullet->setAccessibleName({});
        bullet->setAttribute(Qt::WA_TransparentForMouseEvents);
        auto* text = valueLabel();
        text->setText(note);
        text->setWordWrap(true);
        text->setAlignment(Qt::AlignLeading | Qt::AlignTop);
        text->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
        line->addWidget(bullet, 0, Qt::AlignTop);
        line->addWidget(text, 1);
        notesLayout_->addWidget(row);
        noteLabels_.push_back(text);
    }
}

} // namespace orvel
