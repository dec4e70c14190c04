#pragma once

#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace orvel {

class VideoScopeReadings;
class RGBHistogram;

// The luma waveform: a dark layer, the monitor's waveform image stretched
// over the area without smoothing, and the graticule 100, 75, 50, 25, 0 from
// top to bottom.
class VideoWaveformView : public QWidget {
    Q_OBJECT
public:
    explicit VideoWaveformView(QWidget* parent = nullptr);
    void setImage(const QImage& image);
    static const QList<int>& levels();
    // The image brought to `rows` rows when it has more, each row the
    // brightest of those it covers.
    static QImage fitted(const QImage& image, int rows);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage image_;
};

// The scopes panel of the Films tab: a header with "Histogram" or
// "Waveform", the RGB / Waveform switch and the close button, over the RGB
// histogram or the luma waveform of the monitor. While the panel is on
// screen it drives the monitor's polling from the frames the player shows.
class VideoHistogramPanel : public QWidget {
    Q_OBJECT
public:
    VideoHistogramPanel(VideoScopeReadings& monitor, std::function<void()> hide,
                        QWidget* parent = nullptr);
    ~VideoHistogramPanel() override;

    QLabel* title() const { return title_; }
    QPushButton* rgbButton() const { return rgb_; }
    QPushButton* waveformButton() const { return waveformButton_; }
    QToolButton* hideButton() const { return hide_; }
    RGBHistogram* histogram() const { return histogram_; }
    VideoWaveformView* waveform() const { return waveform_; }
    QStackedWidget* body() const { return body_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();

    VideoScopeReadings& monitor_;
    std::function<void()> hideAction_;
    QLabel* title_;
    QPushButton* rgb_;
    QPushButton* waveformButton_;
    QToolButton* hide_;
    QStackedWidget* body_;
    RGBHistogram* histogram_;
    VideoWaveformView* waveform_;
};

} // namespace orvel
