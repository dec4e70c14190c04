/*
 * Writes a table as JSON text by hand and reads it back through a streaming reader. Text and DOM
 * input both drive FilmLUTJsonReader: member() picks the sub-reader for a key, EntriesReader
 * gathers the colour list, and finish() checks the parts against each other and builds the
 * FilmLUT. Encoding to a DOM goes through the text, so the two forms carry the same content. The
 * decode functions dereference a result that finish() alone fills, so it must have run by then.
 */
#include "OrvelCore/tables/FilmLUTJson.h"

#include "OrvelCore/support/FloatText.h"

#include <cmath>

namespace orvel {
namespace {

const char* const damagedMessage = "Повреждённая таблица RGB в сохранённом профиле.";

FilmLUTError damaged()
{
    return FilmLUTError::invalid(damagedMessage);
}

// Call this only with a size that passed validSize(): the largest product is then 128³ = 2097152,
// while an arbitrary 64-bit size could overflow.
std::size_t entryCount(std::int64_t size)
{
    return static_cast<std::size_t>(size * size * size);
}

bool validSize(std::int64_t size)
{
    return size >= FilmLUT::minimumSize && size <= FilmLUT::maximumSize;
}

void appendNumber(std::string& out, float value)
{
    // JSON has no notation for NaN or infinity. The throw leaves the text appended so far in out,
    // so a caller that catches it must discard that text.
    if (!std::isfinite(value))
        throw JsonEncodeError("A lookup table cannot hold the non-finite number " + shortestText(value));
    out += shortestText(value);
}

void appendNumbers(std::string& out, const float* values, int count)
{
    out += '[';
    for (int i = 0; i < count; ++i) {
        if (i)
            out += ',';
        appendNumber(out, values[i]);
    }
    out += ']';
}

} // namespace

void appendFilmLUTJson(std::string& out, const FilmLUT& lut)
{
    // A capacity estimate only; the string still grows if numbers or title need more.
    out.reserve(out.size() + lut.rgba().size() * 40 + 200);
    out += "{\"domainMax\":";
    appendNumbers(out, lut.domainMax().data(), 3);
    out += ",\"domainMin\":";
    appendNumbers(out, lut.domainMin().data(), 3);
    out += ",\"nativeSampling\":";
    out += lut.nativeSampling() ? "true" : "false";
    out += ",\"rgba\":[";
    bool first = true;
    for (const auto& entry : lut.rgba()) {
        if (!first)
            out += ',';
        first = false;
        appendNumbers(out, entry.data(), 4);
    }
    out += "],\"size\":";
    out += std::to_string(lut.size());
    out += ",\"title\":";
    // Titles come from file names and file text; bytes that are not UTF-8
    // are written as U+FFFD rather than making the document unwritable.
    out += nlohmann::json(lut.title()).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    out += '}';
}

std::string encodeFilmLUTJson(const FilmLUT& lut)
{
    std::string out;
    appendFilmLUTJson(out, lut);
    return out;
}

FilmLUT decodeFilmLUTJson(std::string_view text)
{
    FilmLUTJsonReader reader;
    jsonsax::parse(text, reader);
    return std::move(*reader.result());
}

nlohmann::json filmLUTToJson(const FilmLUT& lut)
{
    return nlohmann::json::parse(encodeFilmLUTJson(lut));
}

FilmLUT filmLUTFromJson(const nlohmann::json& value)
{
    FilmLUTJsonReader reader;
    jsonsax::feed(value, reader);
    return std::move(*reader.result());
}

FilmLUTJsonReader::FilmLUTJsonReader(std::string path)
    : ObjectReader(path), title_(memberPath("title")), size_(memberPath("size")),
      domainMin_(memberPath("domainMin")), domainMax_(memberPath("domainMax")), rgba_(memberPath("rgba")),
      nativeSampling_(memberPath("nativeSampling"))
{
}

jsonsax::ValueReader& FilmLUTJsonReader::member(std::string_view key)
{
    if (key == "title")
        return title_;
    if (key == "size")
        return size_;
    if (key == "domainMin")
        return domainMin_;
    if (key == "domainMax")
        return domainMax_;
    if (key == "nativeSampling")
        return nativeSampling_;
    if (key == "rgba") {
        // With the size already known the entries can be counted against it
        // and reserved; otherwise only the largest table bounds them.
        if (size_.value && !validSize(*size_.value))
            throw damaged();
        // In text written by appendFilmLUTJson "rgba" comes before "size", so the limit is 2097152
        // entries, nothing is reserved, and finish() makes the exact comparison. Had size 33 come
        // first, 35937 would be both limit and reservation.
        const std::size_t limit = size_.value ? entryCount(*size_.value) : entryCount(FilmLUT::maximumSize);
        rgba_.start(limit, size_.value ? limit : 0);
        return rgba_;
    }
    return skip();
}

void FilmLUTJsonReader::finish()
{
    // nativeSampling is not in this list: a table without it reads as false.
    for (const auto* missing : {title_.value ? nullptr : "title", size_.value ? nullptr : "size",
                                domainMin_.value ? nullptr : "domainMin",
                                domainMax_.value ? nullptr : "domainMax", rgba_.value ? nullptr : "rgba"})
        if (missing)
            throw JsonDecodeError(jsonfields::describe(memberPath(missing)) + " is missing");
    const std::int64_t size = *size_.value;
    // The size is tested again because it may have arrived after the entries. The test must stay
    // left of entryCount(), which relies on it.
    if (!validSize(size) || rgba_.value->size() != entryCount(size))
        throw damaged();
    const auto& lo = *domainMin_.value;
    const auto& hi = *domainMax_.value;
    // A strict lo < hi in each channel keeps the divisor in FilmLUT::sample() above zero. The
    // negated form also catches unordered values.
    for (int c = 0; c < 3; ++c)
        if (!std::isfinite(lo[c]) || !std::isfinite(hi[c]) || !(lo[c] < hi[c]))
            throw damaged();
    result_.emplace(std::move(*title_.value), size, lo, hi, std::move(*rgba_.value),
                    nativeSampling_.value.value_or(false));
}

void FilmLUTJsonReader::EntriesReader::start(std::size_t limit, std::size_t reserve)
{
    // Drops what an earlier "rgba" member may have left, so that two lists never run together.
    value.reset();
    entries_.clear();
    entries_.reserve(reserve);
    limit_ = limit;
    depth_ = 0;
}

// A small state machine that returns true once the value is complete. depth_ is 0 before the list,
// 1 inside it and 2 inside an entry. For [[0,0,0,1]] it goes from 0 to 1 to 2, takes four numbers,
// stores the entry on the way back to 1, and on the last bracket sets value and returns true.
bool FilmLUTJsonReader::EntriesReader::feed(const jsonsax::Event& event)
{
    using jsonsax::EventKind;
    if (depth_ == 2) {
        if (event.kind == EventKind::endArray) {
            if (count_ != 4)
                jsonfields::wrongType(path_, "an array of [red, green, blue, alpha] entries");
            entries_.push_back(entry_);
            depth_ = 1;
            return false;
        }
        // A fifth number is refused here, before it could be written past the end of entry_.
        if (!event.isNumber() || count_ == 4)
            jsonfields::wrongType(path_, "an array of [red, green, blue, alpha] entries");
        const float number = jsonsax::floatOf(event);
        if (!std::isfinite(number))
            throw damaged();
        entry_[static_cast<std::size_t>(count_++)] = number;
        return false;
    }
    if (depth_ == 1) {
        if (event.kind == EventKind::endArray) {
            value = std::move(entries_);
            entries_ = {};
            depth_ = 0;
            return true;
        }
        if (event.kind != EventKind::startArray)
            jsonfields::wrongType(path_, "an array of [red, green, blue, alpha] entries");
        // Tested as an entry opens: with size 2 declared first, the ninth inner bracket throws.
        if (entries_.size() >= limit_)
            throw damaged();
        depth_ = 2;
        count_ = 0;
        return false;
    }
    if (event.kind != EventKind::startArray)
        jsonfields::wrongType(path_, "an array of [red, green, blue, alpha] entries");
    depth_ = 1;
    return false;
}

} // namespace orvel
