#pragma once

#include "OrvelVideo/videomodel/PreviewPlayer.h"

#include <QPointer>

#include <memory>

namespace orvel {

class RollPlayer;

// The Film Roll's player as a frame source. The frames' pixels are shared,
// not copied.
class RollPlayerFrameSource final : public VideoFrameSource {
    Q_OBJECT
public:
    explicit RollPlayerFrameSource(RollPlayer& player, QObject* parent = nullptr);

    VideoSurfaceFrame shownFrame() const override;
    bool readyForDisplay() const override;

private:
    QPointer<RollPlayer> player_;
};

// The Film Roll player as a scope source; it holds the player weakly.
std::unique_ptr<VideoScopeSource> rollPlayerScopeSource(RollPlayer& player);

} // namespace orvel
