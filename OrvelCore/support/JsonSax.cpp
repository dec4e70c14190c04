#include "OrvelCore/support/JsonSax.h"

#include <charconv>
#include <cmath>
#include <istream>
#include <iterator>
#include <limits>
#include <vector>

namespace orvel::jsonsax {
namespace {

using nlohmann::json;

Event eventOf(EventKind kind)
{
    Event event;
    event.kind = kind;
    return event;
}

// Turns nlohmann's callbacks into events for the root reader.
class Adapter final : public nlohmann::json_sax<json> {
public:
    explicit Adapter(ValueReader& root) : root_(root) {}
    bool complete() const { return complete_; }

    bool null() override { return send(eventOf(EventKind::null)); }
    bool boolean(bool value) override
    {
        Event event = eventOf(EventKind::boolean);
        event.boolean = value;
        return send(event);
    }
    bool number_integer(number_integer_t value) override
    {
        Event event = eventOf(EventKind::integer);
        event.integer = value;
        return send(event);
    }
    bool number_unsigned(number_unsigned_t value) override
    {
        Event event = eventOf(EventKind::unsignedInteger);
        event.unsignedInteger = value;
        return send(event);
    }
    bool number_float(number_float_t value, const string_t& text) override
    {
        Event event = eventOf(EventKind::floating);
        event.floating = value;
        event.text = text;
        return send(event);
    }
    bool string(string_t& value) override
    {
        Event event = eventOf(EventKind::string);
        event.text = value;
        return send(event);
    }
    bool binary(binary_t&) override { throw JsonDecodeError("The JSON document holds binary data"); }
    bool start_object(std::size_t) override { return send(eventOf(EventKind::startObject)); }
    bool key(string_t& value) override
    {
        Event event = eventOf(EventKind::key);
        event.text = value;
        return send(event);
    }
    bool end_object() override { return send(eventOf(EventKind::endObject)); }
    bool start_array(std::size_t) override { return send(eventOf(EventKind::startArray)); }
    bool end_array() override { return send(eventOf(EventKind::endArray)); }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        throw JsonDecodeError(std::string("The JSON document is malformed: ") + error.what());
    }

private:
    bool send(const Event& event)
    {
        if (complete_)
            throw JsonDecodeError("The JSON document has more than one value");
        complete_ = root_.feed(event);
        return true;
    }

    ValueReader& root_;
    bool complete_ = false;
};

void finishParse(const Adapter& adapter)
{
    if (!adapter.complete())
        throw JsonDecodeError("The JSON document ends too early");
}

} // namespace

void parse(std::string_view text, ValueReader& root)
{
    Adapter adapter(root);
    json::sax_parse(text.begin(), text.end(), &adapter);
    finishParse(adapter);
}

void parse(std::istream& input, ValueReader& root)
{
    Adapter adapter(root);
    json::sax_parse(input, &adapter);
    finishParse(adapter);
}

void feed(const nlohmann::json& value, ValueReader& root)
{
    // Each frame is a container being walked and the position in it.
    struct Frame {
        const json* container;
        json::const_iterator next;
    };
    std::vector<Frame> stack;
    const json* pending = &value;
    std::string floatText;
    for (;;) {
        if (pending) {
            const json& v = *pending;
            pending = nullptr;
            Event event;
            switch (v.type()) {
            case json::value_t::object:
            case json::value_t::array:
                event.kind = v.is_object() ? EventKind::startObject : EventKind::startArray;
                root.feed(event);
                stack.push_back({&v, v.begin()});
                break;
            case json::value_t::null:
            case json::value_t::discarded:
                root.feed(event);
                break;
            case json::value_t::boolean:
                event.kind = EventKind::boolean;
                event.boolean = v.get<bool>();
                root.feed(event);
                break;
            case json::value_t::number_integer:
                event.kind = EventKind::integer;
                event.integer = v.get<std::int64_t>();
                root.feed(event);
                break;
            case json::value_t::number_unsigned:
                event.kind = EventKind::unsignedInteger;
                event.unsignedInteger = v.get<std::uint64_t>();
                root.feed(event);
                break;
            case json::value_t::number_float:
                event.kind = EventKind::floating;
                event.floating = v.get<double>();
                root.feed(event);
                break;
            case json::value_t::string:
                event.kind = EventKind::string;
                event.text = v.get_ref<const std::string&>();
                root.feed(event);
                break;
            case json::value_t::binary:
                throw JsonDecodeError("The JSON document holds binary data");
            }
            continue;
        }
        if (stack.empty())
            return;
        Frame& top = stack.back();
        if (top.next == top.container->end()) {
            Event event;
            event.kind = top.container->is_object() ? EventKind::endObject : EventKind::endArray;
            stack.pop_back();
            root.feed(event);
            continue;
        }
        if (top.container->is_object()) {
            Event event;
            event.kind = EventKind::key;
            const std::string& key = top.next.key();
            event.text = key;
            root.feed(event);
        }
        pending = &*top.next;
        ++top.next;
    }
}

float floatOf(const Event& event)
{
    switch (event.kind) {
    case EventKind::integer:
        return static_cast<float>(event.integer);
    case EventKind::unsignedInteger:
        return static_cast<float>(event.unsignedInteger);
    case EventKind::floating: {
        // Rounding the text straight to float avoids a second rounding
        // through double; out-of-range text keeps the double's verdict.
        float value = 0;
        const auto* begin = event.text.data();
        const auto result = std::from_chars(begin, begin + event.text.size(), value);
        if (!event.text.empty() && result.ec == std::errc() && result.ptr == begin + event.text.size())
            return value;
        return static_cast<float>(event.floating);
    }
    default:
        return std::numeric_limits<float>::quiet_NaN();
    }
}

bool SkipReader::feed(const Event& event)
{
    if (event.kind == EventKind::startObject || event.kind == EventKind::startArray)
        ++depth_;
    else if (event.kind == EventKind::endObject || event.kind == EventKind::endArray)
        --depth_;
    return depth_ == 0;
}

bool StringReader::feed(const Event& event)
{
    if (event.kind != EventKind::string)
        jsonfields::wrongType(path_, "a string");
    value.emplace(event.text);
    return true;
}

bool IntegerReader::feed(const Event& event)
{
    if (event.kind == EventKind::integer) {
        value = event.integer;
        return true;
    }
    if (event.kind == EventKind::unsignedInteger &&
        event.unsignedInteger <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        value = static_cast<std::int64_t>(event.unsignedInteger);
        return true;
    }
    if (event.kind == EventKind::floating) {
        const double floating = event.floating;
        if (std::isfinite(floating) && std::trunc(floating) == floating && floating >= -0x1p63 &&
            floating < 0x1p63) {
            value = static_cast<std::int64_t>(floating);
            return true;
        }
    }
    jsonfields::wrongType(path_, "a whole number");
}

bool OptionalBooleanReader::feed(const Event& event)
{
    if (event.kind == EventKind::null) {
        value.reset();
        return true;
    }
    if (event.kind != EventKind::boolean)
        jsonfields::wrongType(path_, "true or false");
    value = event.boolean;
    return true;
}

bool Float3Reader::feed(const Event& event)
{
    if (count_ < 0) {
        if (event.kind != EventKind::startArray)
            jsonfields::wrongType(path_, "an array of 3 numbers");
        count_ = 0;
        return false;
    }
    if (event.kind == EventKind::endArray) {
        if (count_ != 3)
            jsonfields::wrongType(path_, "an array of 3 numbers");
        value = numbers_;
        count_ = -1;
        return true;
    }
    if (!event.isNumber() || count_ == 3)
        jsonfields::wrongType(path_, "an array of 3 numbers");
    numbers_[static_cast<std::size_t>(count_++)] = floatOf(event);
    return false;
}

bool ObjectReader::feed(const Event& event)
{
    if (!started_) {
        if (event.kind != EventKind::startObject)
            jsonfields::wrongType(path_, "an object");
        started_ = true;
        return false;
    }
    if (current_) {
        if (current_->feed(event))
            current_ = nullptr;
        return false;
    }
    if (event.kind == EventKind::key) {
        current_ = &member(event.text);
        return false;
    }
    // Between members only a key or the closing brace can come.
    started_ = false;
    finish();
    return true;
}

} // namespace orvel::jsonsax
