#pragma once

#include <QImage>
#include <QObject>

#include <vector>

namespace orvel {

// What the scopes' panel reads of the histogram monitor: the normalised
// red, green and blue histogram last measured (three lists of 256) and the
// luma waveform, which of the two it shows, and the panel's clock (true
// while the panel is on screen). GUI thread only.
class VideoScopeReadings : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const std::vector<std::vector<double>>& channels() const = 0;
    virtual const QImage& waveform() const = 0;
    virtual bool waveformMode() const = 0;
    virtual void setWaveformMode(bool on) = 0;
    virtual bool displayLinked() const = 0;
    virtual void setDisplayLinked(bool linked) = 0;

signals:
    void resultsChanged();
    void waveformModeChanged();
};

} // namespace orvel
