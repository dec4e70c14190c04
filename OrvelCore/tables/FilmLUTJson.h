#pragma once

#include "OrvelCore/support/JsonSax.h"
#include "OrvelCore/tables/FilmLUT.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

// The stored form of a table: {"domainMax", "domainMin", "nativeSampling",
// "rgba", "size", "title"}, written compactly in that (sorted) key order.
// Reading is streamed: the entries go straight into the table's list, and
// input with more entries than the declared size (or than the largest table,
// when the size comes later) is refused before it is read further.
// Damaged tables throw FilmLUTError::invalid("Повреждённая таблица RGB в
// сохранённом профиле."); missing or mistyped members throw JsonDecodeError.
namespace orvel {

// Appends the table's JSON text; throws JsonEncodeError for non-finite values.
void appendFilmLUTJson(std::string& out, const FilmLUT& lut);
std::string encodeFilmLUTJson(const FilmLUT& lut);
FilmLUT decodeFilmLUTJson(std::string_view text);

// The same form for documents that hold a DOM. Reading a DOM walks it with the
// streaming reader, so the checks are the same.
nlohmann::json filmLUTToJson(const FilmLUT& lut);
FilmLUT filmLUTFromJson(const nlohmann::json& value);

// The reader of one table value, for records that embed tables.
class FilmLUTJsonReader : public jsonsax::ObjectReader {
public:
    explicit FilmLUTJsonReader(std::string path = "");
    // Set once the table's closing brace has been read.
    std::optional<FilmLUT>& result() { return result_; }

protected:
    jsonsax::ValueReader& member(std::string_view key) override;
    void finish() override;

private:
    class EntriesReader : public jsonsax::ValueReader {
    public:
        explicit EntriesReader(std::string path) : path_(std::move(path)) {}
        void start(std::size_t limit, std::size_t reserve);
        bool feed(const jsonsax::Event& event) override;
        std::optional<FilmLUT::Entries> value;

    private:
        std::string path_;
        FilmLUT::Entries entries_;
        std::size_t limit_ = 0;
        FilmLUT::Entry entry_{};
        int depth_ = 0;
        int count_ = 0;
    };

    jsonsax::StringReader title_;
    jsonsax::IntegerReader size_;
    jsonsax::Float3Reader domainMin_;
    jsonsax::Float3Reader domainMax_;
    EntriesReader rgba_;
    jsonsax::OptionalBooleanReader nativeSampling_;
    std::optional<FilmLUT> result_;
};

} // namespace orvel
