#pragma once

#include "OrvelVideo/videoui/VideoPlaybackCalls.h"

#include <QAbstractButton>
#include <QColor>
#include <QWidget>

class QLabel;

namespace orvel {

class FilmPopup;
class VideoModel;

// A plain button showing one of the theme's glyphs in a colour of its own.
class TransportButton : public QAbstractButton {
    Q_OBJECT
public:
    TransportButton(const QString& symbol, const QString& help, int width, QWidget* parent = nullptr);

    void setSymbol(const QString& symbol);
    void setColour(const QColor& colour);
    const QString& symbol() const { return symbol_; }
    const QColor& colour() const { return colour_; }
    QSize sizeHint() const override { return {width_, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString symbol_;
    QColor colour_;
    int width_;
};

// The thin bar under the player: the roll's time (the skim time while the
// pointer skims), previous frame, play or pause, next frame, loop, and the
// playback quality of the live preview. It keeps no state: everything is
// read from the model again on each change. Disabled while the roll is
// empty.
class VideoTransportView : public QWidget {
    Q_OBJECT
public:
    explicit VideoTransportView(VideoModel& model, QWidget* parent = nullptr);
    VideoTransportView(VideoModel& model, VideoPlaybackCalls calls, QWidget* parent = nullptr);

    void refresh();

    QLabel* time() const { return time_; }
    TransportButton* previousFrame() const { return previous_; }
    TransportButton* playPause() const { return play_; }
    TransportButton* nextFrame() const { return next_; }
    TransportButton* loop() const { return loop_; }
    FilmPopup* quality() const { return quality_; }

private:
    VideoModel& model_;
    VideoPlaybackCalls calls_;
    QLabel* time_;
    TransportButton* previous_;
    TransportButton* play_;
    TransportButton* next_;
    TransportButton* loop_;
    FilmPopup* quality_;
};

} // namespace orvel
