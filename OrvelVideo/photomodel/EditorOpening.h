#pragma once

#include "OrvelCore/imaging/FloatImage.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelVideo/photomodel/EditorRequests.h"
#include "OrvelVideo/photomodel/FilmStripDocument.h"
#include "OrvelVideo/photomodel/ImageEditStore.h"
#include "OrvelVideo/render/sources/RenderSource.h"
#include "OrvelVideo/render/sources/SourceSessionCache.h"

#include <QImage>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

class QObject;

namespace orvel {

// Opening a photograph of the series: the one being opened and whether an
// open runs, the open whose answers still count, the pictures and series an
// open replaced until it succeeds, and the open panel. The decoding runs on
// the open queue. GUI thread only, but for the decoding.
class EditorOpening {
public:
    using QuickPreview = std::function<std::optional<FloatImage>(const std::filesystem::path&, std::int64_t)>;

    struct Notifications {
        std::function<void()> pendingChanged;
        std::function<void()> isOpeningChanged;
    };

    // What an open carries to the open queue and back.
    struct Request {
        std::shared_ptr<ThumbnailCancellation> token;
        Uuid uuid;
        std::string id;
        std::filesystem::path url;
        std::optional<FilmStripDocument> document;
        bool wantsPlaceholder = false;
    };
    // What it comes back with.
    struct Loaded {
        RenderSource source;
        QImage quick;
        std::optional<ImageEditStore::Loaded> stored;
        std::optional<std::string> storedError;
    };
    // Where the answers go, on the GUI thread while the owner lives.
    struct Answers {
        std::function<void(const Request&, const QImage&)> placeholder;
        std::function<void(const Request&, const std::string&)> failed;
        std::function<void(const Request&, Loaded)> loaded;
    };

    explicit EditorOpening(Notifications notifications);

    const std::optional<std::string>& pending() const { return pending_; }
    void setPending(std::optional<std::string> id);
    bool isOpening() const { return isOpening_; }
    void setOpening(bool on);

    // ---- Which open counts.
    // No answer of an open running now counts any more.
    void abandon()
    {
        id_ = Uuid::random();
        token_.cancel();
    }
    // A new open, with a fresh token and ID.
    void begin()
    {
        token_.renew();
        id_ = Uuid::random();
    }
    bool isCurrent(const Uuid& id) const { return id_ == id; }
    const Uuid& currentID() const { return id_; }
    const std::shared_ptr<ThumbnailCancellation>& token() const { return token_.current(); }
    void cancel() { token_.cancel(); }

    // Decodes `request`'s photograph on `queue`: the quick picture first
    // (shown when the request wants a placeholder), then the source through
    // `sessions` and, without a parked document, the stored edits.
    void start(Request request, std::shared_ptr<SourceSessionCache> sessions,
               std::shared_ptr<ImageEditStore> store, QuickPreview quickPreview, std::int64_t quickDimension,
               EditorQueue& queue, QObject& owner, Answers answers);

    // ---- What an open replaced.
    // Keeps the canvas's pictures unless some are kept already.
    void keepPictures(const QImage& preview, const QImage& original);
    std::optional<std::pair<QImage, QImage>> takePictures();
    void forgetPictures() { picturesBefore_.reset(); }
    void keepSeries(std::optional<std::vector<std::filesystem::path>> series)
    {
        seriesBefore_ = std::move(series);
    }
    std::optional<std::vector<std::filesystem::path>> takeSeries();
    void forgetSeries() { seriesBefore_.reset(); }

    // ---- The open panel: shown once at a time.
    bool isPanelShown() const { return panelShown_; }
    void setPanelShown(bool on) { panelShown_ = on; }

private:
    Notifications notify_;
    std::optional<std::string> pending_;
    bool isOpening_ = false;
    Uuid id_ = Uuid::random();
    EditorToken token_;
    bool panelShown_ = false;
    // What the canvas showed before an open put its placeholder there, given
    // back when that open fails or is dropped.
    std::optional<std::pair<QImage, QImage>> picturesBefore_;
    // The series a new one replaced while the installed photograph is not
    // in the new one; given back when the new series was that one failing
    // photograph.
    std::optional<std::vector<std::filesystem::path>> seriesBefore_;
};

} // namespace orvel
