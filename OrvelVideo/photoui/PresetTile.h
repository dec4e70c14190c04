#pragma once

#include "OrvelVideo/sharedmodel/PresetItem.h"

#include <QAbstractButton>
#include <QImage>
#include <QWidget>

class QLabel;

namespace orvel {

class EditorModel;

// One film of the film browser: the thumbnail that applies it (the preset's
// own thumbnail, else the unprocessed photograph, else a photo symbol),
// check-marked and accent-bordered while it is the selected preset; under it
// the name on two reserved lines and the favourite heart.
class PresetTile : public QWidget {
    Q_OBJECT
public:
    static constexpr int captionHeight = 26;
    static constexpr int gap = 5;

    PresetTile(EditorModel& model, PresetItem preset, QWidget* parent = nullptr);

    const PresetItem& preset() const { return preset_; }
    void setPreset(PresetItem preset);
    // The tile's height at `width`.
    static int heightFor(int width, double aspect);

    QAbstractButton* applyButton() const { return apply_; }
    QAbstractButton* heartButton() const { return heart_; }
    QLabel* nameLabel() const { return name_; }
    bool isSelected() const;
    bool isFavorite() const;
    // The picture the thumbnail draws (null: the photo symbol).
    QImage picture() const;
    // What the thumbnail draws: "thumbnail", "original" or "symbol".
    QString pictureKind() const;

    void refresh();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    EditorModel& model_;
    PresetItem preset_;
    QAbstractButton* apply_;
    QLabel* name_;
    QAbstractButton* heart_;
};

} // namespace orvel
