/*
 * Registers an accessibility factory that gives a top-level ContentView an interface listing its
 * open menus after its own children. Counting, lookup by index and reverse lookup share that
 * numbering and must change together. The menu list is gathered afresh on each call, so nothing
 * needs updating when a menu opens or closes.
 */
#include "OrvelVideo/photoui/PhotoWindowAccessibility.h"

#include "OrvelVideo/photoui/ContentView.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QMenu>

#include <mutex>

namespace orvel {

namespace {

// The window's own children, then its open pop-ups in the order the
// application lists its windows.
class PhotoWindowAccessible final : public QAccessibleWidget {
public:
    explicit PhotoWindowAccessible(QWidget* window) : QAccessibleWidget(window, QAccessible::Window) {}

    int childCount() const override { return QAccessibleWidget::childCount() + int(popups().size()); }

    // With 3 own children and 2 open menus, indexes 3 and 4 give the menus and 5 gives null.
    QAccessibleInterface* child(int index) const override
    {
        const int own = QAccessibleWidget::childCount();
        if (index < own)
            return QAccessibleWidget::child(index);
        const QList<QWidget*> menus = popups();
        index -= own;
        return index < menus.size() ? QAccessible::queryAccessibleInterface(menus[index]) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        const int own = QAccessibleWidget::indexOfChild(child);
        if (own >= 0 || !child || !child->object())
            return own;
        const int at = int(popups().indexOf(qobject_cast<QWidget*>(child->object())));
        // The inverse of child(): the second menu after 3 own children is 3 + 1 = 4.
        return at < 0 ? -1 : QAccessibleWidget::childCount() + at;
    }

private:
    QList<QWidget*> popups() const
    {
        QList<QWidget*> menus;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (qobject_cast<QMenu*>(top) && top->isVisible() && popupOwnerWindow(top) == widget())
                menus << top;
        return menus;
    }
};

QAccessibleInterface* makeAccessible(const QString&, QObject* object)
{
    auto* window = qobject_cast<ContentView*>(object);
    if (!window || !window->isWindow())
        return nullptr;
    return new PhotoWindowAccessible(window);
}

} // namespace

QWidget* popupOwnerWindow(const QWidget* menu)
{
    if (!qobject_cast<const QMenu*>(menu))
        return nullptr;
    const QWidget* opener = menu;
    // A submenu's parent is a menu too, so the climb continues to the first ancestor that is not
    // one.
    while (qobject_cast<const QMenu*>(opener))
        opener = opener->parentWidget();
    return opener ? opener->window() : nullptr;
}

void installPhotoWindowAccessibility()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(makeAccessible); });
}

} // namespace orvel
