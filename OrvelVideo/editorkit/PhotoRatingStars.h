#pragma once

#include <QAbstractButton>
#include <QWidget>

#include <array>
#include <filesystem>

namespace orvel {

class LibraryModel;

// Five clickable stars showing and setting the rating of one file through
// the library; redrawn whenever the library's ratings change. Clicking the
// star of the current rating clears it.
class PhotoRatingStars : public QWidget {
    Q_OBJECT
public:
    static constexpr int starWidth = 17;
    static constexpr int starHeight = 24;
    static constexpr int spacing = 1;

    PhotoRatingStars(LibraryModel& library, std::filesystem::path url, QWidget* parent = nullptr);

    void setURL(std::filesystem::path url);
    const std::filesystem::path& url() const { return url_; }
    std::int64_t rating() const;

    // The star buttons, s = 1 to 5 at index s − 1.
    QAbstractButton* star(int s) const { return stars_.at(static_cast<std::size_t>(s - 1)); }
    // "Selected" on the star equal to the rating, empty on the others.
    QString starValue(int s) const;

    static QString starLabel(int s);
    static QString helpText(std::int64_t rating);

    QSize sizeHint() const override;

private:
    void refresh();

    LibraryModel& library_;
    std::filesystem::path url_;
    std::array<QAbstractButton*, 5> stars_{};
};

} // namespace orvel
