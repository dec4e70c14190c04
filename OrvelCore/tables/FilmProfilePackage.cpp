/*
 * Builds film profile packages from separate table files and stores them as one JSON document.
 * Encoding nests the text of appendFilmLUTJson for each table that is present; decoding mirrors
 * this with FilmProfilePackageJsonReader, whose TableReader members pass events on to a
 * FilmLUTJsonReader. Text, DOM and file input share that reader, so finish() applies the same
 * checks to them all. load() adds a size limit and the version test on top, which the other
 * decoders leave to their callers.
 */
#include "OrvelCore/tables/FilmProfilePackage.h"

#include "OrvelCore/support/AtomicFile.h"
#include "OrvelCore/support/FileRead.h"

#include <cerrno>
#include <cstring>

namespace orvel {

FilmProfilePackage FilmProfilePackage::importing(const std::filesystem::path& normal,
                                                 const std::optional<std::filesystem::path>& under,
                                                 const std::optional<std::filesystem::path>& over,
                                                 const std::optional<std::string>& title)
{
    FilmLUT normalTable = FilmLUT::loadUnencrypted(normal);
    std::optional<FilmLUT> underTable;
    if (under)
        underTable = FilmLUT::loadUnencrypted(*under);
    std::optional<FilmLUT> overTable;
    if (over)
        overTable = FilmLUT::loadUnencrypted(*over);
    // The title is copied out before normalTable is moved into the package below.
    std::string packageTitle = title ? *title : normalTable.title();
    // The identifier is drawn anew on each call, so importing the same files twice gives two
    // distinct packages.
    return FilmProfilePackage{currentFormatVersion,   Uuid::random(),        std::move(packageTitle),
                              std::move(normalTable), std::move(underTable), std::move(overTable)};
}

FilmProfilePackage FilmProfilePackage::load(const std::filesystem::path& path)
{
    // Streamed from the file: packages reach tens of megabytes, and a damaged
    // one is refused without reading the rest.
    BoundedFileStream input(path, maxFileBytes);
    FilmProfilePackageJsonReader reader;
    try {
        jsonsax::parse(input, reader);
    } catch (const JsonDecodeError&) {
        // To the parser, input cut off by the limit or by a failed read looks like malformed JSON.
        // The stream is asked first, so that those cases are reported as file errors, and only a
        // real decoding error is passed on unchanged. A FilmLUTError for a damaged table is not
        // caught here.
        if (input.exceededLimit())
            throw unreadableFileError(path, fileTooLargeReason(maxFileBytes));
        if (input.readFailed())
            throw unreadableFileError(path, "a read error occurred.");
        throw;
    }
    // The version is known only after the whole document has been parsed, since its key may stand
    // anywhere.
    if (reader.result()->formatVersion != currentFormatVersion)
        throw FilmLUTError::invalid("Эта версия пакета профиля пока не поддерживается.");
    return std::move(*reader.result());
}

void FilmProfilePackage::save(const std::filesystem::path& path) const
{
    // The full text is built before the write begins, so a table with a non-finite number throws
    // without the file being touched.
    writeFileAtomically(path, encodeFilmProfilePackageJson(*this));
}

void appendFilmProfilePackageJson(std::string& out, const FilmProfilePackage& package)
{
    out += "{\"formatVersion\":" + std::to_string(package.formatVersion);
    out += ",\"identifier\":\"" + package.identifier.text() + "\"";
    out += ",\"normal\":";
    appendFilmLUTJson(out, package.normal);
    if (package.over) {
        out += ",\"over\":";
        appendFilmLUTJson(out, *package.over);
    }
    out += ",\"title\":";
    // Without the replace handler, dump() throws on a title that is not valid UTF-8.
    out += nlohmann::json(package.title).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    if (package.under) {
        out += ",\"under\":";
        appendFilmLUTJson(out, *package.under);
    }
    out += '}';
}

std::string encodeFilmProfilePackageJson(const FilmProfilePackage& package)
{
    std::string out;
    appendFilmProfilePackageJson(out, package);
    return out;
}

FilmProfilePackage decodeFilmProfilePackageJson(std::string_view text)
{
    FilmProfilePackageJsonReader reader;
    jsonsax::parse(text, reader);
    return std::move(*reader.result());
}

nlohmann::json filmProfilePackageToJson(const FilmProfilePackage& package)
{
    return nlohmann::json::parse(encodeFilmProfilePackageJson(package));
}

FilmProfilePackage filmProfilePackageFromJson(const nlohmann::json& value)
{
    FilmProfilePackageJsonReader reader;
    jsonsax::feed(value, reader);
    return std::move(*reader.result());
}

FilmProfilePackageJsonReader::FilmProfilePackageJsonReader(std::string path)
    : ObjectReader(path), formatVersion_(memberPath("formatVersion")), identifier_(memberPath("identifier")),
      title_(memberPath("title")), normal_(memberPath("normal")), under_(memberPath("under")),
      over_(memberPath("over"))
{
}

jsonsax::ValueReader& FilmProfilePackageJsonReader::member(std::string_view key)
{
    if (key == "formatVersion")
        return formatVersion_;
    if (key == "identifier")
        return identifier_;
    if (key == "title")
        return title_;
    if (key == "normal")
        return normal_;
    if (key == "under")
        return under_;
    if (key == "over")
        return over_;
    return skip();
}

void FilmProfilePackageJsonReader::finish()
{
    // "under" and "over" may be absent. A null "normal" leaves its reader without a value and is
    // therefore reported as missing too.
    for (const auto* missing :
         {formatVersion_.value ? nullptr : "formatVersion", identifier_.value ? nullptr : "identifier",
          title_.value ? nullptr : "title", normal_.value ? nullptr : "normal"})
        if (missing)
            throw JsonDecodeError(jsonfields::describe(memberPath(missing)) + " is missing");
    const auto identifier = Uuid::parse(*identifier_.value);
    // wrongType must not return here, because the identifier is dereferenced just below.
    if (!identifier)
        jsonfields::wrongType(memberPath("identifier"), "a UUID");
    result_.emplace(FilmProfilePackage{*formatVersion_.value, *identifier, std::move(*title_.value),
                                       std::move(*normal_.value), std::move(under_.value),
                                       std::move(over_.value)});
}

// Passes each event of a table to an inner reader and returns true on the event that completes the
// value. The inner reader exists only while a table is being read, so its absence marks the first
// event.
bool FilmProfilePackageJsonReader::TableReader::feed(const jsonsax::Event& event)
{
    if (!reader_) {
        // Cleared before the null test, so a repeated key whose last value is null ends up as no
        // table.
        value.reset();
        if (event.kind == jsonsax::EventKind::null)
            return true;
        reader_.emplace(path_); // a fresh reader for every occurrence of the key
    }
    if (!reader_->feed(event))
        return false;
    // The table must be moved out before reset() destroys the reader that holds it.
    value = std::move(reader_->result());
    reader_.reset();
    return true;
}

} // namespace orvel
