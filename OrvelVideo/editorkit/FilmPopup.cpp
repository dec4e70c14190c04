/*
 * Shows one choice out of a list and lets a menu change it. The binding holds the selected id;
 * refresh() derives from it the painted title, the check marks and the enabled state, and the
 * setters that affect these end there. A click, a key or the accessibility trigger opens the menu
 * through showMenu(), and the entry picked comes back through chosen(), which writes its id and
 * refreshes. Each menu action carries its option's id as data, which links the two.
 */
#include "OrvelVideo/editorkit/FilmPopup.h"

#include "OrvelVideo/editorkit/EditorTheme.h"

#include <QAccessible>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace orvel {

FilmPopup::FilmPopup(QWidget* parent) : QWidget(parent), menu_(new QMenu(this))
{
    installControlAccessibility();
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(26);
    connect(menu_, &QMenu::triggered, this, &FilmPopup::chosen);
    connect(menu_, &QMenu::aboutToShow, this, [this] {
        menuOpen_ = true;
        update();
    });
    connect(menu_, &QMenu::aboutToHide, this, [this] {
        menuOpen_ = false;
        update();
    });
    // There are no options yet, so the control starts disabled.
    applyEnabled();
}

FilmPopup::FilmPopup(ControlBinding<QString> selection, QList<FilmPopupOption> options,
                     std::optional<QString> titleOverride, bool compact, const QString& label,
                     QWidget* parent)
    : FilmPopup(parent)
{
    setLabel(label);
    setCompact(compact);
    // The override and the binding are stored directly, and setOptions() comes last: its one
    // refresh then sees them all. It refreshes even for an empty list, which equals the initial
    // one and builds no menu.
    titleOverride_ = std::move(titleOverride);
    binding_ = std::move(selection);
    setOptions(options);
}

void FilmPopup::setBinding(ControlBinding<QString> selection)
{
    binding_ = std::move(selection);
    refresh();
}

void FilmPopup::setOptions(const QList<FilmPopupOption>& options)
{
    if (options != options_) {
        // Clearing deletes the old actions, so a pointer from selectedAction() must not be kept
        // across a change of options.
        menu_->clear();
        for (const FilmPopupOption& option : options) {
            // "&" in a title is text, not a mnemonic.
            QAction* action = menu_->addAction(QString(option.title).replace(u'&', QStringLiteral("&&")));
            action->setCheckable(true);
            action->setData(option.id);
        }
        options_ = options;
    }
    refresh();
}

void FilmPopup::setTitleOverride(const std::optional<QString>& title)
{
    if (title == titleOverride_)
        return;
    titleOverride_ = title;
    refresh();
}

void FilmPopup::setCompact(bool compact)
{
    if (compact == compact_)
        return;
    compact_ = compact;
    updateGeometry();
    update();
}

void FilmPopup::setLabel(const QString& label)
{
    if (accessibleName() != label)
        setAccessibleName(label);
}

void FilmPopup::refresh()
{
    const QString selection = binding_.value();
    QString title = selection;
    // With options a "Alpha" and b "Beta", selection b shows "Beta", while c shows "c" and checks
    // nothing. If an id occurs twice, the first title wins.
    for (const FilmPopupOption& option : options_) {
        if (option.id == selection) {
            title = option.title;
            break;
        }
    }
    if (titleOverride_)
        title = *titleOverride_;
    // Exactly the entries of the selected id carry the check mark.
    for (QAction* action : menu_->actions()) {
        const bool checked = action->data().toString() == selection;
        // Qt flips a checkable action before it reports the click, so picking the selected entry
        // again would uncheck it; this puts the mark back. setChecked() does not emit triggered,
        // so it does not lead back into chosen().
        if (action->isChecked() != checked)
            action->setChecked(checked);
    }
    // The comparison must come before the members are overwritten, and the event after, since
    // accessibleValueText() reads selection_.
    const bool changed = selection != selection_ || title != displayTitle_;
    selection_ = selection;
    displayTitle_ = title;
    applyEnabled();
    if (changed) {
        update();
        QAccessibleValueChangeEvent event(this, accessibleValueText());
        QAccessible::updateAccessibility(&event);
    }
}

void FilmPopup::applyEnabled()
{
    setOwnEnabled(this, binding_.enabled && !options_.isEmpty());
}

QAction* FilmPopup::selectedAction() const
{
    for (QAction* action : menu_->actions()) {
        if (action->data().toString() == selection_)
            return action;
    }
    return nullptr;
}

QString FilmPopup::accessibleValueText() const
{
    return titleOverride_ ? *titleOverride_ : selection_;
}

void FilmPopup::chosen(QAction* action)
{
    // An entry whose data is not a string id writes nothing, but the refresh still restores the
    // check marks.
    if (!action || action->data().typeId() != QMetaType::QString) {
        refresh();
        return;
    }
    binding_.write(action->data().toString());
    refresh();
}

void FilmPopup::showMenu()
{
    if (!isEnabled() || options_.isEmpty())
        return;
    menu_->setMinimumWidth(width());
    // popup() returns at once, and the choice arrives later by signal. Qt places the selected
    // entry at the given point, the well's lower left corner; with no selected entry the menu's
    // top goes there.
    menu_->popup(mapToGlobal(QPoint(0, height())), selectedAction());
}

QFont FilmPopup::titleFont() const
{
    return EditorTheme::font(compact_ ? 11 : 13);
}

QSize FilmPopup::sizeHint() const
{
    const QFontMetricsF metrics(titleFont());
    // The 30 is the width that paintEvent() keeps from the title. A compact title 50 wide asks for
    // 89, which leaves it 59, so at this size it is not cut short.
    return {qRound(metrics.horizontalAdvance(displayTitle_)) + 30 + (compact_ ? 9 : 8), 26};
}

void FilmPopup::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect());
    QPainterPath well;
    const qreal radius = compact_ ? 6 : 8;
    well.addRoundedRect(frame, radius, radius);
    painter.fillPath(well, menuOpen_ ? QColor(0, 0, 0) : EditorTheme::input());

    const bool enabled = isEnabled();
    const int level = !enabled ? 120 : compact_ ? 220 : 181;
    const QColor text = QColor::fromRgb(level, level, level);
    const QFont font = titleFont();
    const QFontMetricsF metrics(font);
    const qreal lineHeight = metrics.ascent() + metrics.descent();
    // At a width of 100 the title ends at 78, or 79 when compact, and the chevron starts at 84, so
    // the two do not meet.
    const QRectF titleBox(frame.left() + (compact_ ? 9 : 8), frame.center().y() - lineHeight / 2,
                          std::max(frame.width() - 30, 1.0), lineHeight + 2);
    painter.setFont(font);
    painter.setPen(text);
    painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignTop,
                     metrics.elidedText(displayTitle_, Qt::ElideRight, titleBox.width()));

    // A downward chevron, 8 wide and 4 high, 8 from the right edge.
    QPen pen(text, 1);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    const qreal d = 2;
    QPainterPath chevron;
    chevron.moveTo(frame.right() - 16, frame.center().y() - d);
    chevron.lineTo(frame.right() - 12, frame.center().y() + d);
    chevron.lineTo(frame.right() - 8, frame.center().y() - d);
    painter.drawPath(chevron);
}

void FilmPopup::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        event->accept();
        // The menu opens on the press, without waiting for the release.
        showMenu();
        return;
    }
    QWidget::mousePressEvent(event);
}

void FilmPopup::keyPressEvent(QKeyEvent* event)
{
    switch (event->key()) {
    case Qt::Key_Space:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Down:
        showMenu();
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

} // namespace orvel
