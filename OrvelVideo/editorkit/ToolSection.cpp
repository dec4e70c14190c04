/*
 * Builds a collapsible panel: a header with a disclosure button, a reset button and either a lock
 * or an enable box, above controls that are created on the first expansion. State lives in the
 * bindings and a few members, and the apply functions carry it to the widgets, so each setter
 * stores its value and then calls the one concerned. applyContentState() settles whether the
 * controls are usable and dimmed, applyLock() which header button is shown. refresh() runs both
 * again and then updates the controls inside.
 */
#include "OrvelVideo/editorkit/ToolSection.h"

#include "OrvelVideo/editorkit/ControlAccessibility.h"
#include "OrvelVideo/editorkit/EditorTheme.h"
#include "OrvelVideo/editorkit/FilmCheckbox.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

namespace orvel {

namespace {

// Opacity of the controls while they are not usable.
constexpr qreal dimmedOpacity = 0.38;

// The header's face: the chevron (turned down while expanded), the title and
// all free width after it, which is part of the click target. Assistive
// technology reads a button named by the title that is expanded or collapsed.
class DisclosureButton final : public QAbstractButton, public AccessibleValueSource {
public:
    DisclosureButton(const QString& title, QWidget* parent) : QAbstractButton(parent)
    {
        installControlAccessibility();
        setText(title);
        setAccessibleName(title);
        setFocusPolicy(Qt::TabFocus);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        setFixedHeight(ToolSection::headerHeight);
    }

    void setExpanded(bool expanded)
    {
        // Repeated calls with the same state neither repaint nor announce anything.
        if (expanded == expanded_)
            return;
        expanded_ = expanded;
        update();
        // The event carries which flags changed, not their new values; expanded and collapsed
        // always flip together. The new values come from addAccessibleState().
        QAccessible::State changed;
        changed.expanded = true;
        changed.collapsed = true;
        QAccessibleStateChangeEvent event(this, changed);
        QAccessible::updateAccessibility(&event);
    }

    QAccessible::Role accessibleRole() const override { return QAccessible::Button; }
    QString accessibleValueText() const override { return {}; }
    void addAccessibleState(QAccessible::State& state) const override
    {
        state.expandable = true;
        state.expanded = expanded_;
        state.collapsed = !expanded_;
    }
    QStringList accessibleActionNames() const override { return {QAccessibleActionInterface::pressAction()}; }
    // click() emits clicked, so assistive technology toggles the section by the same route as the
    // mouse.
    void doAccessibleAction(const QString&) override { click(); }

    QSize sizeHint() const override { return {60, ToolSection::headerHeight}; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const qreal middle = height() / 2.0;
        const QRectF chevron(0, middle - 6, 12, 12);
        painter.save();
        // Rotating about the chevron's centre takes a move to it, the turn, and the move back;
        // otherwise the symbol would swing around the widget's corner.
        painter.translate(chevron.center());
        if (expanded_)
            painter.rotate(90);
        painter.translate(-chevron.center());
        EditorTheme::drawSymbol(painter, chevron, QStringLiteral("chevron.right"), EditorTheme::secondary(),
                                14);
        painter.restore();
        painter.setFont(EditorTheme::font(14));
        painter.setPen(EditorTheme::primary());
        // The chevron ends at 12, so the title starts at 20: a width of 200 leaves it 180. Below
        // 20 the width stops at zero.
        const QRectF titleBox(chevron.right() + 8, 0, std::max(0.0, width() - chevron.right() - 8), height());
        painter.drawText(titleBox, Qt::AlignLeft | Qt::AlignVCenter,
                         fontMetrics().elidedText(text(), Qt::ElideRight, int(titleBox.width())));
    }

private:
    bool expanded_ = false;
};

// A plain button of one 13-pixel symbol, no bezel.
class SymbolButton final : public QAbstractButton {
public:
    SymbolButton(const QString& symbol, QWidget* parent) : QAbstractButton(parent), symbol_(symbol)
    {
        setFocusPolicy(Qt::TabFocus);
        setFixedSize(18, 22);
    }

    void setSymbol(const QString& symbol)
    {
        if (symbol == symbol_)
            return;
        symbol_ = symbol;
        update();
    }
    const QString& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // With no bezel to sink, the fade is what shows that the button is held down.
        painter.setOpacity(isDown() ? 0.6 : 1.0);
        EditorTheme::drawSymbol(painter, QRectF(rect()), symbol_, EditorTheme::primary(), 16);
    }

private:
    QString symbol_;
};

} // namespace

ToolSection::ToolSection(const QString& title, ControlBinding<bool> enabled,
                         std::optional<ControlBinding<bool>> sourceLock, std::optional<bool> contentEnabled,
                         bool expanded, std::function<void()> reset, ContentBuilder content, QWidget* parent)
    : QWidget(parent), title_(title), enabled_(std::move(enabled)), sourceLock_(std::move(sourceLock)),
      contentEnabled_(contentEnabled), resetAction_(std::move(reset)), build_(std::move(content))
{
    // Maximum keeps the section from growing taller than its contents need.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);

    auto* header = new QWidget(this);
    header->setObjectName(QStringLiteral("header"));
    header->setFixedHeight(headerHeight);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(8, 0, 8, 0);
    row->setSpacing(9);
    auto* disclosure = new DisclosureButton(title_, header);
    disclosure_ = disclosure;
    connect(disclosure_, &QAbstractButton::clicked, this, [this] { setExpanded(!expanded_); });
    // The stretch gives the disclosure button all width the other buttons leave.
    row->addWidget(disclosure_, 1);

    reset_ = new SymbolButton(QStringLiteral("arrow.counterclockwise"), header);
    reset_->setToolTip(QStringLiteral("Reset ") + title_);
    reset_->setAccessibleName(QStringLiteral("Reset ") + title_);
    connect(reset_, &QAbstractButton::clicked, this, [this] {
        // Calling an empty std::function throws, so a section without a reset action ignores the
        // click.
        if (resetAction_)
            resetAction_();
    });
    row->addWidget(reset_);

    lock_ = new SymbolButton(QStringLiteral("lock.open"), header);
    lock_->setToolTip(QStringLiteral("Keep Source and Film Developer settings when applying a preset"));
    connect(lock_, &QAbstractButton::clicked, this, [this] {
        if (!sourceLock_)
            return;
        sourceLock_->write(!sourceLock_->value());
        // Reads the binding again, so the icon shows the value it now holds.
        applyLock();
    });
    row->addWidget(lock_);

    // Starts with an empty binding; setEnabledBinding() below hands over the real one.
    checkbox_ = new FilmCheckbox(ControlBinding<bool>{}, QStringLiteral("Enable ") + title_, header);
    checkbox_->setToolTip(QStringLiteral("Enable or bypass ") + title_);
    // Ticking the box changes whether the controls are usable, so they are updated at once.
    connect(checkbox_, &FilmCheckbox::activated, this, &ToolSection::applyContentState);
    row->addWidget(checkbox_);
    stack->addWidget(header);

    // These calls need the header widgets, so they come after all of them are made.
    setEnabledBinding(enabled_);
    applyLock();
    setExpanded(expanded);
    updateDisclosure();
}

void ToolSection::setExpanded(bool expanded)
{
    // The controls are built once and then kept: collapsing only hides them, and expanding again
    // does not call build_ a second time.
    if (expanded && !content_) {
        content_ = new QWidget(this);
        content_->setObjectName(QStringLiteral("controls"));
        auto* column = new QVBoxLayout(content_);
        column->setContentsMargins(16, 12, 16, 12);
        column->setSpacing(10);
        column->setAlignment(Qt::AlignTop | Qt::AlignLeft);
        if (build_)
            build_(*column);
        // The content widget takes ownership of the effect. Its opacity stays fixed;
        // applyContentState() switches the effect on and off.
        dimming_ = new QGraphicsOpacityEffect(content_);
        dimming_->setOpacity(dimmedOpacity);
        content_->setGraphicsEffect(dimming_);
        static_cast<QVBoxLayout*>(layout())->addWidget(content_);
        // Earlier calls returned early for want of content, so the current state is applied now,
        // before the controls are shown.
        applyContentState();
    }
    const bool changed = expanded != expanded_;
    expanded_ = expanded;
    // The two are equal exactly when the visibility is wrong: hidden but expanded, or not hidden
    // but collapsed. isHidden() is used because isVisible() is also false while the window itself
    // is not shown.
    if (content_ && content_->isHidden() == expanded)
        content_->setVisible(expanded);
    if (changed || !content_)
        updateDisclosure();
}

void ToolSection::updateDisclosure()
{
    // The cast relies on the constructor having made disclosure_ a DisclosureButton.
    static_cast<DisclosureButton*>(disclosure_)->setExpanded(expanded_);
}

void ToolSection::setEnabledBinding(ControlBinding<bool> enabled)
{
    enabled_ = std::move(enabled);
    // The checkbox gets the binding to show and edit it; enabled_ stays here for contentUsable().
    checkbox_->setBinding(enabled_);
    applyContentState();
}

void ToolSection::setSourceLock(std::optional<ControlBinding<bool>> lock)
{
    sourceLock_ = std::move(lock);
    applyLock();
}

void ToolSection::setContentEnabled(std::optional<bool> contentEnabled)
{
    contentEnabled_ = contentEnabled;
    applyContentState();
}

void ToolSection::setEnableBoxShown(bool shown)
{
    enableBoxShown_ = shown;
    applyLock();
}

bool ToolSection::contentUsable() const
{
    // An explicit value wins over the box: with false set, the controls stay unusable even when
    // the enable binding is true. Without one, the binding decides.
    return contentEnabled_ ? *contentEnabled_ : enabled_.value();
}

void ToolSection::applyContentState()
{
    if (!content_)
        return;
    const bool usable = contentUsable();
    setOwnEnabled(content_, usable);
    // The effect belongs on exactly when the controls are unusable, so equal values mean it must
    // be switched. Usable controls are drawn without the effect.
    if (dimming_->isEnabled() == usable)
        dimming_->setEnabled(!usable);
}

void ToolSection::applyLock()
{
    const bool locked = sourceLock_ && sourceLock_->value();
    // With a source lock the lock button takes the checkbox's place, whatever enableBoxShown_
    // says; without one the checkbox follows that flag.
    checkbox_->setVisible(!sourceLock_ && enableBoxShown_);
    lock_->setVisible(sourceLock_.has_value());
    static_cast<SymbolButton*>(lock_)->setSymbol(locked ? QStringLiteral("lock.fill")
                                                        : QStringLiteral("lock.open"));
    const QString name =
        locked ? QStringLiteral("Unlock Source for presets") : QStringLiteral("Lock Source for presets");
    // refresh() comes through here repeatedly, so an unchanged name is not set again.
    if (lock_->accessibleName() != name)
        lock_->setAccessibleName(name);
}

void ToolSection::refresh()
{
    checkbox_->refresh();
    applyLock();
    applyContentState();
    // A section that was never expanded has no controls to refresh.
    if (content_)
        refreshBoundControls(content_);
}

void ToolSection::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 12, 12);
    painter.fillPath(shape, EditorTheme::panel());
    // The clip rounds the header band's top corners along with the panel; without it the square
    // band would stick out of them.
    painter.setClipPath(shape);
    painter.fillRect(QRectF(0, 0, width(), headerHeight), EditorTheme::raised());
}

} // namespace orvel
