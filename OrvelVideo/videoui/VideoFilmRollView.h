#pragma once

#include "OrvelVideo/videoui/VideoPlaybackCalls.h"

#include <QWidget>

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;

namespace orvel {

class FilmRollSurface;
class VideoModel;

// The Film Roll panel: a header bar (title, clip count and length, the Skim
// switch, Fit and the timeline zoom) over the timeline. It fits the zoom to
// the panel's width when shown and whenever the roll's length changes; a
// change of width alone keeps the zoom. Below 460 points the header is
// compact: no summary, no magnifier glyphs, a narrower slider.
class VideoFilmRollView : public QWidget {
    Q_OBJECT
public:
    static constexpr int compactBelow = 460;
    static constexpr int sliderSteps = 10000;

    explicit VideoFilmRollView(VideoModel& model, QWidget* parent = nullptr);
    VideoFilmRollView(VideoModel& model, VideoPlaybackCalls calls, QWidget* parent = nullptr);

    void refresh();
    // The Fit button's rule, applied to the model.
    void fitZoom();

    bool compact() const { return compact_; }
    QLabel* title() const { return title_; }
    QLabel* summary() const { return summary_; }
    QCheckBox* skim() const { return skim_; }
    QPushButton* fit() const { return fit_; }
    QSlider* zoomSlider() const { return slider_; }
    QLabel* zoomOutGlyph() const { return zoomOut_; }
    QLabel* zoomInGlyph() const { return zoomIn_; }
    FilmRollSurface* timeline() const { return timeline_; }

    // The zoom at which p pixels a second show (p raised to at least 1/64).
    static double zoomFor(double pixelsPerSecond);
    // The zoom fitted on show and on a length change, and by the Fit button,
    // for a panel `width` wide and a roll `duration` seconds long.
    static double shownZoom(double width, double duration);
    static double buttonZoom(double width, double duration);
    static QString summaryText(long long clips, double duration);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void applyCompact();
    void rollChanged();

    VideoModel& model_;
    QWidget* header_;
    QHBoxLayout* row_;
    QLabel* title_;
    QLabel* summary_;
    QCheckBox* skim_;
    QPushButton* fit_;
    QLabel* zoomOut_;
    QSlider* slider_;
    QLabel* zoomIn_;
    FilmRollSurface* timeline_;
    bool compact_ = false;
    double fittedDuration_ = -1;
};

} // namespace orvel
