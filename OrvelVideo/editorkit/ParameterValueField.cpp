/*
 * Shows a bound number as locale text and turns typed text back into a clamped number. Return or
 * loss of focus leads to commit(), which parses the text, writes through the binding when the
 * number differs, and then shows the stored value again. Showing it clears the modified flag; that
 * flag and the focus decide whether refresh() may replace the text, and the flag alone decides who
 * gets undo. Set the range before text is committed, since typed numbers are clamped to it.
 */
#include "OrvelVideo/editorkit/ParameterValueField.h"

#include "OrvelCore/support/CNumber.h"
#include "OrvelVideo/editorkit/EditorTheme.h"

#include <algorithm>
#include <cmath>

namespace orvel {

QString ParameterValueText::string(double value, const QLocale& locale)
{
    QLocale grouped = locale;
    // Clearing the flag forces grouping even where the locale omits it: 1234.5 in US English gives
    // "1,234.50".
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);
    return grouped.toString(value, 'f', 2);
}

std::optional<double> ParameterValueText::value(const QString& text, double minimum, double maximum,
                                                const QLocale& locale)
{
    QString number = text.trimmed();
    const QString group = locale.groupSeparator();
    const QString decimal = locale.decimalPoint();
    // Grouping goes before the decimal separator is replaced: German "1.234,50" becomes "1234,50",
    // then "1234.50". The other order would strip the decimal point too. Where both separators are
    // the same, nothing is removed.
    if (!group.isEmpty() && (decimal.isEmpty() || decimal != group))
        number.remove(group);
    if (!decimal.isEmpty() && decimal != QStringLiteral("."))
        number.replace(decimal, QStringLiteral("."));
    const QByteArray bytes = number.toUtf8();
    const std::optional<double> parsed = parseCDouble(std::string_view(bytes.constData(), bytes.size()));
    // Infinity is refused here, as the clamp below would turn it into the maximum.
    if (!parsed || !std::isfinite(*parsed))
        return std::nullopt;
    return std::min(std::max(minimum, *parsed), maximum);
}

ParameterValueField::ParameterValueField(QWidget* parent) : QLineEdit(parent)
{
    setFrame(false);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setFont(EditorTheme::font(13));
    setAttribute(Qt::WA_MacShowFocusRect, false);
    setTextMargins(0, 0, 0, 0);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, EditorTheme::primary());
    setPalette(colours);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QLineEdit::editingFinished, this, &ParameterValueField::commit);
}

ParameterValueField::ParameterValueField(ControlBinding<double> value, double minimum, double maximum,
                                         const QString& label, QWidget* parent)
    : ParameterValueField(parent)
{
    setRange(minimum, maximum);
    setLabel(label);
    setBinding(std::move(value));
}

ParameterValueField::~ParameterValueField()
{
    // Losing the focus while the widget goes would commit from a half-destroyed field.
    disconnect(this, &QLineEdit::editingFinished, this, &ParameterValueField::commit);
}

void ParameterValueField::setBinding(ControlBinding<double> value)
{
    // The commit must come before the move, because commit() writes through binding_.
    if (editing() && isModified())
        commit();
    binding_ = std::move(value);
    setOwnEnabled(this, binding_.enabled);
    showCanonical();
}

void ParameterValueField::setRange(double minimum, double maximum)
{
    minimum_ = minimum;
    maximum_ = maximum;
}

void ParameterValueField::setLabel(const QString& label)
{
    const QString name = label + QStringLiteral(" value");
    if (accessibleName() != name)
        setAccessibleName(name);
}

QString ParameterValueField::canonicalText() const
{
    return ParameterValueText::string(binding_.value(), QLocale());
}

void ParameterValueField::showCanonical()
{
    const QString canonical = canonicalText();
    // setText() moves the cursor and clears the selection and undo history, so equal text is left
    // alone; the modified flag still has to be cleared below.
    if (text() != canonical)
        setText(canonical);
    setModified(false);
}

void ParameterValueField::refresh()
{
    if (!editing())
        showCanonical();
}

bool ParameterValueField::leavesUndoToWindow(const QLineEdit& field, const QKeyEvent& key)
{
    return (key.matches(QKeySequence::Undo) || key.matches(QKeySequence::Redo)) && !field.isModified();
}

bool ParameterValueField::event(QEvent* event)
{
    // The field holds only the value the model shows: its undo goes to the
    // window, where the recipe's history is.
    if (event->type() == QEvent::ShortcutOverride &&
        leavesUndoToWindow(*this, *static_cast<QKeyEvent*>(event))) {
        // An ignored ShortcutOverride lets Qt go on to match the key against the window's
        // shortcuts.
        event->ignore();
        return false;
    }
    return QLineEdit::event(event);
}

void ParameterValueField::commit()
{
    const QString typed = text();
    // Texts are compared first because display rounds: a stored 0.126 shows as "0.13", and parsing
    // that untouched text would overwrite the finer value.
    if (typed != canonicalText()) {
        const auto value = ParameterValueText::value(typed, minimum_, maximum_, QLocale());
        if (value && *value != binding_.value()) {
            binding_.write(*value);
            showCanonical();
            emit edited();
            return;
        }
    }
    // Unreadable text, or another spelling of the same number such as "0.5" for "0.50", gives way
    // to the stored value.
    showCanonical();
}

} // namespace orvel
