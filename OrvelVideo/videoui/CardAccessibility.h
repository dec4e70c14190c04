#pragma once

#include <QAccessible>
#include <QRect>
#include <QString>
#include <QStringList>

class QWidget;

namespace orvel {

// A widget of painted cards (the Files grid, the films browser, the folder
// tree, the Film Roll's clips) as assistive technology reads it: a list of
// one list item per card, in order, each named and valued by the widget,
// focusable and selectable, with the states and actions the widget gives it.
// For an item view the cards are the rows of its model, and the defaults
// below follow the view.
class AccessibleCards {
public:
    virtual ~AccessibleCards() = default;
    virtual QString cardText(int card, QAccessible::Text kind) const = 0;
    virtual void addCardState(int, QAccessible::State&) const {}
    virtual QStringList cardActionNames(int card) const = 0;
    virtual void doCardAction(int card, const QString& name) = 0;

    virtual int cardCount() const;
    // In the widget's coordinates.
    virtual QRect cardRect(int card) const;
    // The card with the keyboard focus, or -1.
    virtual int focusedCard() const;
    virtual void focusCard(int card);
};

// Lets Qt's accessibility ask such widgets; runs once, from their constructors.
void installCardAccessibility();

// Tells assistive technology that `changed` (selected, expanded ...) may
// have changed on the widget's cards; nothing while none listens.
void announceCardStates(QWidget* widget, QAccessible::State changed);

} // namespace orvel
