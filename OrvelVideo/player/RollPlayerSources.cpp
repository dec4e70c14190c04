/*
 * Adapts the player to the two interfaces its viewers read: a frame source for the picture and a
 * scope source for the histogram and waveform. Both hold the player through a QPointer, which
 * turns null when the player is destroyed, so a source that outlives it answers with empty values.
 * The player's signals are passed on as the source's own, and a receiver then pulls the frame with
 * shownFrame().
 */
#include "OrvelVideo/player/RollPlayerSources.h"

#include "OrvelVideo/player/RollPlayer.h"

namespace orvel {

// --- Frame source ------------------------------------------------------------------

RollPlayerFrameSource::RollPlayerFrameSource(RollPlayer& player, QObject* parent)
    : VideoFrameSource(parent), player_(&player)
{
    connect(&player, &RollPlayer::frameShown, this, &VideoFrameSource::frameShown);
    connect(&player, &RollPlayer::readyChanged, this, &VideoFrameSource::readyChanged);
}

VideoSurfaceFrame RollPlayerFrameSource::shownFrame() const
{
    if (!player_)
        return {};
    const std::shared_ptr<const ShownVideoFrame> shown = player_->shownFrame();
    if (!shown || !shown->frame)
        return {};
    const ComposedVideoFrame& frame = *shown->frame;
    // QImage reads height rows of width * 4 bytes straight from the buffer, so a shorter buffer
    // must be turned away here: a 1920 x 1080 frame needs 8,294,400 bytes.
    if (frame.format != VideoFrameFormat::bgra8Unorm || frame.width == 0 || frame.height == 0 ||
        frame.pixels.size() < frame.width * frame.height * 4)
        return {};
    // BGRA bytes are 32-bit RGB words on a little-endian machine; the image
    // keeps the frame alive instead of copying it.
    auto* keep = new std::shared_ptr<const ShownVideoFrame>(shown);
    // The image takes over `keep`: its cleanup function deletes the heap-held shared_ptr once the
    // last image sharing the buffer is gone. The const data pointer makes the buffer read-only to
    // QImage, so a write through the image detaches to a copy first.
    QImage image(
        reinterpret_cast<const uchar*>(frame.pixels.data()), int(frame.width), int(frame.height),
        qsizetype(frame.width * 4), QImage::Format_RGB32,
        [](void* held) { delete static_cast<std::shared_ptr<const ShownVideoFrame>*>(held); }, keep);
    return {image, shown->sequence};
}

bool RollPlayerFrameSource::readyForDisplay() const
{
    return player_ && player_->currentItem() &&
           player_->currentItem()->status() == RollPlayerItem::Status::ready;
}

// --- Scope source ------------------------------------------------------------------

namespace {

class RollPlayerSource final : public VideoScopeSource {
public:
    explicit RollPlayerSource(RollPlayer& player) : player_(&player)
    {
        connect(&player, &RollPlayer::frameShown, this, &VideoScopeSource::frameShown);
    }
    // The address serves only as an identity to compare: LiveVideoHistogramMonitor::poll()
    // measures nothing while it differs from the item it was attached to.
    const void* item() const override { return player_ ? player_->currentItem() : nullptr; }
    std::shared_ptr<const ShownVideoFrame> shownFrame() const override
    {
        return player_ ? player_->shownFrame() : nullptr;
    }
    void requestScopeReduction() override
    {
        if (player_)
            player_->requestScopeReduction();
    }

private:
    QPointer<RollPlayer> player_;
};

} // namespace

std::unique_ptr<VideoScopeSource> rollPlayerScopeSource(RollPlayer& player)
{
    return std::make_unique<RollPlayerSource>(player);
}

// --- What the player offers --------------------------------------------------------

VideoFrameSource* RollPlayer::makeFrameSource(QObject* parent)
{
    return new RollPlayerFrameSource(*this, parent);
}

std::unique_ptr<VideoScopeSource> RollPlayer::makeScopeSource()
{
    return rollPlayerScopeSource(*this);
}

} // namespace orvel
