#pragma once

#include "OrvelCore/support/JsonSax.h"
#include "OrvelCore/support/Uuid.h"
#include "OrvelCore/tables/FilmLUT.h"
#include "OrvelCore/tables/FilmLUTJson.h"

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace orvel {

// An imported film profile: one table for normal exposure and optional ones
// for two stops under and over. Recipes name it by identifier.text(). Stored
// as ".orvelprofile" files and embedded, in the same JSON form, in documents
// that carry their imported profiles.
struct FilmProfilePackage {
    static constexpr std::int64_t currentFormatVersion = 1;

    std::int64_t formatVersion = currentFormatVersion;
    Uuid identifier;
    std::string title;
    FilmLUT normal;
    std::optional<FilmLUT> under;
    std::optional<FilmLUT> over;

    bool hasExposureSamples() const { return under && over; }
    const FilmLUT& effectiveUnder() const { return under ? *under : normal; }
    const FilmLUT& effectiveOver() const { return over ? *over : normal; }
    // What the render engine takes: [effectiveUnder, normal, effectiveOver].
    std::vector<FilmLUT> tables() const { return {effectiveUnder(), normal, effectiveOver()}; }

    // A new package from open table files (".cube" or Hald ".png"); the title
    // defaults to the normal table's. The first loader failure passes through.
    static FilmProfilePackage importing(const std::filesystem::path& normal,
                                        const std::optional<std::filesystem::path>& under,
                                        const std::optional<std::filesystem::path>& over,
                                        const std::optional<std::string>& title);
    // Three tables of the largest size hold 3 x 128^3 entries of four
    // numbers; 80 bytes an entry fits them at full float precision, and a
    // megabyte more holds the rest of the document. The stream is counted as
    // it is parsed, so a file growing while read is refused too.
    static constexpr std::size_t maxFileBytes =
        3 * std::size_t(FilmLUT::maximumSize * FilmLUT::maximumSize * FilmLUT::maximumSize) * 80 +
        (std::size_t(1) << 20);
    // Reads a package file of at most maxFileBytes; refuses any format
    // version but 1.
    static FilmProfilePackage load(const std::filesystem::path& path);
    // Writes the package file atomically (compact JSON, sorted keys).
    void save(const std::filesystem::path& path) const;
};

// The JSON form: {"formatVersion", "identifier", "normal", "over", "title",
// "under"}, "over" and "under" left out when absent (and read as absent when
// null). Decoding accepts any format version; load() tests it.
void appendFilmProfilePackageJson(std::string& out, const FilmProfilePackage& package);
std::string encodeFilmProfilePackageJson(const FilmProfilePackage& package);
FilmProfilePackage decodeFilmProfilePackageJson(std::string_view text);
nlohmann::json filmProfilePackageToJson(const FilmProfilePackage& package);
FilmProfilePackage filmProfilePackageFromJson(const nlohmann::json& value);

// The streaming reader of one package value, for documents that embed packages.
class FilmProfilePackageJsonReader : public jsonsax::ObjectReader {
public:
    explicit FilmProfilePackageJsonReader(std::string path = "");
    std::optional<FilmProfilePackage>& result() { return result_; }

protected:
    jsonsax::ValueReader& member(std::string_view key) override;
    void finish() override;

private:
    // A table member that may also be null.
    class TableReader : public jsonsax::ValueReader {
    public:
        explicit TableReader(std::string path) : path_(std::move(path)) {}
        bool feed(const jsonsax::Event& event) override;
        std::optional<FilmLUT> value;

    private:
        std::string path_;
        std::optional<FilmLUTJsonReader> reader_;
    };

    jsonsax::IntegerReader formatVersion_;
    jsonsax::StringReader identifier_;
    jsonsax::StringReader title_;
    TableReader normal_;
    TableReader under_;
    TableReader over_;
    std::optional<FilmProfilePackage> result_;
};

} // namespace orvel
