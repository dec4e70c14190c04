#pragma once

// moc cannot read <concepts>, which Uuid brings in.
#ifndef Q_MOC_RUN
#include "OrvelVideo/media/VideoClip.h"
#include "OrvelVideo/videomodel/ModelTask.h"
#endif

#include <QWidget>

#include <string>

class QLabel;
class QPushButton;

namespace orvel {

class StillImage;
class VideoExportHost;

// The Export tab's card of one roll clip: the processed still of the clip
// as it will be exported (at the export canvas's proportions), or a
// placeholder while it is prepared, paused during an export or failed, then
// the clip's name, the film profile that processes it and its duration. It
// keys itself when the clip, its edits, the export settings or the export
// state change, loads the still for that key (never while exporting) and
// releases the clip's entry when it goes.
class VideoExportClipPreview : public QWidget {
    Q_OBJECT
public:
    enum class Content { still, failed, placeholder };

    VideoExportClipPreview(VideoExportHost& host, VideoClip clip, QWidget* parent = nullptr);
    ~VideoExportClipPreview() override;

    // The panel hands the roll's current copy of the clip.
    void setClip(VideoClip clip);
    // Reads the host again: the key, then the content.
    void refresh();

    const VideoClip& clip() const { return clip_; }
    const std::string& key() const { return key_; }
    Content content() const { return content_; }
    // The profile name of the card: the catalog's title, a built-in look's
    // name, or "No Film".
    static QString profileName(const VideoClip& clip, const VideoExportHost& host);
    // The preview area's height for a width, and the card's for a canvas
    // aspect ratio (width / height).
    int areaHeight(int width) const;
    double aspect() const { return aspect_; }
    static int textHeight();
    static int heightFor(int width, double aspect);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    QWidget* area() const { return area_; }
    StillImage* still() const { return still_; }
    QLabel* placeholderText() const { return placeholderText_; }
    QLabel* failureText() const { return failureText_; }
    QPushButton* retry() const { return retry_; }
    QLabel* nameLabel() const { return name_; }
    QLabel* profileLabel() const { return profile_; }
    QLabel* durationLabel() const { return duration_; }
    // How often the card asked for a still.
    int loads() const { return loads_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void showContent();
    void load();

    VideoExportHost& host_;
    VideoClip clip_;
    std::string key_;
    bool exporting_ = false;
    std::string identity_; // key + "-" + exporting
    ModelTaskHandle task_;
    Content content_ = Content::placeholder;
    double aspect_ = 16.0 / 9.0;
    int loads_ = 0;
    bool gone_ = false;
    QWidget* area_;
    StillImage* still_;
    QWidget* placeholder_;
    QLabel* placeholderText_;
    QWidget* failure_;
    QLabel* failureText_;
    QPushButton* retry_;
    QLabel* name_;
    QLabel* profile_;
    QLabel* duration_;
};

} // namespace orvel
