/*
 * Lays a small painted panel over its parent and hides it when the engine's preparation settles.
 * The parent's events, watched through an event filter, keep the panel placed and on top. The
 * settling callback only posts the hiding to the application's event loop.
 */
#include "OrvelVideo/editorkit/EnginePreparationNote.h"

#include "OrvelCore/services/EngineReadiness.h"
#include "OrvelVideo/editorkit/EditorTheme.h"

#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>

namespace orvel {

namespace {

constexpr int bottomInset = 56; // above the windows' status bars
constexpr int radius = 8;

} // namespace

EnginePreparationNote::EnginePreparationNote(EngineReadiness& preparation, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("enginePreparationNote"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 16, 8);
    text_ = new QLabel(QString::fromUtf8(enginePreparingText), this);
    text_->setFont(EditorTheme::font(12));
    QPalette palette = text_->palette();
    palette.setColor(QPalette::WindowText, EditorTheme::secondary());
    text_->setPalette(palette);
    row->addWidget(text_);
    setAccessibleName(text_->text());
    // The filter is needed because resizing the parent sends this child no event; parent must not
    // be null.
    parent->installEventFilter(this);
    place();
    raise();
    show();

    // The preparation may outlast the note. Posting to the application object works without
    // touching the note, and the QPointer, read when the posted call runs, is null if the note is
    // gone.
    QPointer<EnginePreparationNote> self(this);
    preparation.whenSettled([self](EngineReadiness::State, const std::string&) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self] {
                if (self)
                    self->hide();
            },
            Qt::QueuedConnection);
    });
}

EnginePreparationNote* EnginePreparationNote::over(EngineReadiness& preparation, QWidget* parent)
{
    if (preparation.state() != EngineReadiness::State::preparing)
        return nullptr;
    return new EnginePreparationNote(preparation, parent);
}

bool EnginePreparationNote::eventFilter(QObject* watched, QEvent* event)
{
    // A child added later would be stacked above the note, hence raise() here too.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::ChildAdded)) {
        place();
        raise();
    }
    return QWidget::eventFilter(watched, event);
}

void EnginePreparationNote::place()
{
    const QSize size = sizeHint();
    const QWidget* host = parentWidget();
    // A 240 by 32 note in an 800 by 600 host goes to (280, 512).
    move((host->width() - size.width()) / 2, host->height() - size.height() - bottomInset);
    resize(size);
}

void EnginePreparationNote::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(EditorTheme::raised());
    painter.drawRoundedRect(rect(), radius, radius);
}

} // namespace orvel
