/*
 * Presents a widget that also derives from AccessibleCards to assistive technology as a list with
 * one item per card. Qt calls the factory for an object, which makes a CardListAccessible; that
 * makes a CardAccessible for a card when it is first asked for and remembers it by its id. The
 * items store just the widget and an index and ask the widget afresh on each call, so they follow
 * its cards as these change. The factory has to be installed before Qt first asks for such a
 * widget's interface.
 */
#include "OrvelVideo/videoui/CardAccessibility.h"

#include <QAbstractItemView>
#include <QAccessibleWidget>
#include <QPointer>
#include <map>
#include <mutex>

namespace orvel {

int AccessibleCards::cardCount() const
{
    // A cast across to the other base of the concrete widget. Widgets that are no item views get 0
    // here and must override the count, the rectangle and the focus methods.
    const auto* view = dynamic_cast<const QAbstractItemView*>(this);
    return view && view->model() ? view->model()->rowCount() : 0;
}

QRect AccessibleCards::cardRect(int card) const
{
    const auto* view = dynamic_cast<const QAbstractItemView*>(this);
    if (!view || !view->model())
        return {};
    const QRect local = view->visualRect(view->model()->index(card, 0));
    // visualRect() is in viewport coordinates. With a frame 1 pixel wide, the viewport's (0, 0)
    // becomes (1, 1) in the view.
    return {view->viewport()->mapTo(view, local.topLeft()), local.size()};
}

int AccessibleCards::focusedCard() const
{
    const auto* view = dynamic_cast<const QAbstractItemView*>(this);
    return view && view->hasFocus() && view->currentIndex().isValid() ? view->currentIndex().row() : -1;
}

void AccessibleCards::focusCard(int card)
{
    auto* view = dynamic_cast<QAbstractItemView*>(this);
    if (!view || !view->model())
        return;
    view->setFocus(Qt::OtherFocusReason);
    view->setCurrentIndex(view->model()->index(card, 0));
}

namespace {

AccessibleCards* cardsOf(QWidget* widget)
{
    return dynamic_cast<AccessibleCards*>(widget);
}

// One card, by its place; invalid once the widget has fewer cards.
class CardAccessible final : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    CardAccessible(QWidget* widget, int card) : widget_(widget), card_(card) {}

    bool isValid() const override { return widget_ && card_ < cardsOf(widget_)->cardCount(); }
    // A card has no QObject of its own, which is why child() registers its interface with
    // QAccessible by hand.
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return widget_ ? widget_->window()->windowHandle() : nullptr; }
    QAccessibleInterface* parent() const override
    {
        return widget_ ? QAccessible::queryAccessibleInterface(widget_.data()) : nullptr;
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    QAccessible::Role role() const override { return QAccessible::ListItem; }
    QString text(QAccessible::Text kind) const override
    {
        return isValid() ? cardsOf(widget_)->cardText(card_, kind) : QString();
    }
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override
    {
        if (!isValid())
            return {};
        const QRect local = cardsOf(widget_)->cardRect(card_);
        // cardRect() is in the widget's coordinates, while Qt expects an interface's rectangle in
        // screen coordinates.
        return {widget_->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::State state() const override
    {
        QAccessible::State state;
        if (!isValid()) {
            state.invalid = true;
            return state;
        }
        AccessibleCards* cards = cardsOf(widget_);
        state.invisible = !widget_->isVisible();
        state.offscreen = !widget_->rect().intersects(cards->cardRect(card_));
        state.focusable = true;
        state.focused = cards->focusedCard() == card_;
        state.selectable = true;
        state.disabled = !widget_->isEnabled();
        // Comes last, so the widget can override the flags set above, not just add to them.
        cards->addCardState(card_, state);
        return state;
    }
    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Without this cast Qt would not find the card's actions.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
    QStringList actionNames() const override
    {
        if (!isValid() || !widget_->isEnabled())
            return {};
        return cardsOf(widget_)->cardActionNames(card_) << setFocusAction();
    }
    void doAction(const QString& name) override
    {
        if (!isValid() || !widget_->isEnabled())
            return;
        AccessibleCards* cards = cardsOf(widget_);
        // Focus is handled here and never reaches doCardAction(), so widgets need not list or
        // implement it.
        if (name == setFocusAction()) {
            cards->focusCard(card_);
            return;
        }
        // Checked against what the card offers now: an action that has been withdrawn since the
        // client read the names is not run.
        if (cards->cardActionNames(card_).contains(name))
            cards->doCardAction(card_, name);
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QPointer<QWidget> widget_;
    int card_;
};

// The widget: its cards as children. An item view's own accessibility
// events (focus and selection of a row) name the card by its row, as here.
class CardListAccessible final : public QAccessibleWidget {
public:
    explicit CardListAccessible(QWidget* widget) : QAccessibleWidget(widget, QAccessible::List) {}
    ~CardListAccessible() override
    {
        // The registered items belong to Qt's accessibility cache, so they are deleted through it
        // by id rather than with delete.
        for (const auto& [card, id] : cards_)
            QAccessible::deleteAccessibleInterface(id);
    }

    int childCount() const override { return cards()->cardCount(); }
    QAccessibleInterface* child(int card) const override
    {
        if (card < 0 || card >= childCount())
            return nullptr;
        // The same item is handed out again for the same card, so clients can recognise it. If Qt
        // no longer knows the id, a new item is made and its id replaces the old one.
        if (const auto known = cards_.find(card); known != cards_.end())
            if (QAccessibleInterface* face = QAccessible::accessibleInterface(known->second))
                return face;
        auto* face = new CardAccessible(widget(), card);
        cards_[card] = QAccessible::registerAccessibleInterface(face);
        return face;
    }
    int indexOfChild(const QAccessibleInterface* child) const override
    {
        // Entries outlive their cards: after a roll of 5 cards shrinks to 3, the item for card 4
        // is still in the map but reports -1.
        for (const auto& [card, id] : cards_)
            if (QAccessible::accessibleInterface(id) == child)
                return card < childCount() ? card : -1;
        return -1;
    }
    QAccessibleInterface* childAt(int x, int y) const override
    {
        // Qt passes screen coordinates. The first card that holds the point wins.
        const QPoint at = widget()->mapFromGlobal(QPoint(x, y));
        for (int card = 0; card < childCount(); ++card)
            if (cards()->cardRect(card).contains(at))
                return child(card);
        return nullptr;
    }
    QAccessibleInterface* focusChild() const override
    {
        const int card = cards()->focusedCard();
        return card >= 0 ? child(card) : nullptr;
    }

private:
    AccessibleCards* cards() const { return cardsOf(widget()); }

    // Filled on demand by child(), which Qt declares const, hence mutable.
    mutable std::map<int, QAccessible::Id> cards_;
};

// A null result tells Qt to go on to other factories, so ordinary widgets keep their usual
// interface.
QAccessibleInterface* makeAccessible(const QString&, QObject* object)
{
    auto* widget = qobject_cast<QWidget*>(object);
    return widget && cardsOf(widget) ? new CardListAccessible(widget) : nullptr;
}

} // namespace

void announceCardStates(QWidget* widget, QAccessible::State changed)
{
    // Saves creating an item for each card when nobody is listening.
    if (!QAccessible::isActive())
        return;
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(widget);
    // The list may be null, which the loop condition covers. Asking for child(card) also creates
    // items that did not exist yet.
    for (int card = 0; list && card < list->childCount(); ++card) {
        QAccessibleStateChangeEvent event(list->child(card), changed);
        QAccessible::updateAccessibility(&event);
    }
}

void installCardAccessibility()
{
    static std::once_flag once;
    std::call_once(once, [] { QAccessible::installFactory(makeAccessible); });
}

} // namespace orvel
