#pragma once

#include <QWidget>

#include <vector>

namespace orvel {

// The editor's small histogram: the red, green and blue bin counts as three
// overlapping curves over the full width, lightly filled and stroked in the
// channel colours, all on one vertical scale (the largest bin of every
// channel, at least 1). Fewer than three channels draw nothing; a fourth
// counts in the scale but is not drawn. Used by the photo window's histogram
// and by the video window's scopes.
class RGBHistogram : public QWidget {
    Q_OBJECT
public:
    explicit RGBHistogram(QWidget* parent = nullptr);

    const std::vector<std::vector<double>>& channels() const { return channels_; }
    void setChannels(std::vector<std::vector<double>> channels);

    // Draws the histogram into `size` points with the painter (origin top left).
    static void draw(class QPainter& painter, QSizeF size, const std::vector<std::vector<double>>& channels);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::vector<std::vector<double>> channels_;
};

} // namespace orvel
