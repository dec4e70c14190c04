/*
 * Feeds JSON to a ValueReader as a flat run of events, taken from a text, a stream or an already
 * built nlohmann value. TextParser scans a text itself, Adapter translates the callbacks of
 * nlohmann's stream parser, and feed walks a finished tree; the readers at the end consume such
 * events. A reader's feed returns true once its value is whole, and ObjectReader uses that to hand
 * events to one member's reader at a time. Event text may be a view into a buffer that is reused,
 * so a reader has to take what it needs during the call. Malformed input and values of the wrong
 * type leave as JsonDecodeError.
 */
#include "OrvelCore/support/JsonSax.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <string>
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
        // The number's spelling travels with the double so that floatOf can round it straight to
        // float.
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
    // Throwing carries the failure out through sax_parse, with the parser's own message attached.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& error) override
    {
        throw JsonDecodeError(std::string("The JSON document is malformed: ") + error.what());
    }

private:
    // Passes one event on and notes whether the root value is now whole. Returning false would
    // tell nlohmann's parser to stop without an error, so this returns true and leaves refusals to
    // exceptions.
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

// The parser of whole texts: a single pass over the bytes that hands each
// event to the root reader as it is recognised. Strings without escapes are
// handed on as views into the text, numbers are converted once with
// from_chars, and nesting is kept on a stack of its own, so neither a deep
// document nor a large one costs more than its events. It accepts exactly
// the JSON nlohmann's parser accepts (a leading byte-order mark too), and
// gives the same events.
class TextParser {
public:
    // The text is not copied, so it has to outlive the parser.
    TextParser(std::string_view text, ValueReader& root)
        : begin_(text.data()), p_(text.data()), end_(text.data() + text.size()), root_(root)
    {
    }

    // Alternates between two states: with needValue set, a value must start at the cursor;
    // otherwise a comma or the closing bracket of the innermost container is due. For {"a":[1,2]}
    // openValue takes the brace with key a, then the bracket, then 1; the comma asks for 2, the
    // two closing brackets pop the stack, and the empty stack ends the loop.
    void run()
    {
        // A NUL byte ends the text, as it does for nlohmann's parser: JSON
        // followed by zero padding reads as before.
        if (const void* nul = std::memchr(p_, 0, std::size_t(end_ - p_)))
            end_ = static_cast<const char*>(nul);
        // fail counts from begin_, so offsets in messages include these three bytes.
        if (end_ - p_ >= 3 && std::string_view(p_, 3) == "\xEF\xBB\xBF")
            p_ += 3;
        bool needValue = true;
        for (;;) {
            skipSpace();
            if (needValue) {
                needValue = openValue();
                if (needValue)
                    continue;
            }
            // With no value due and no container open, the root value is finished; a lone scalar
            // at the root gets here on the first round.
            if (stack_.empty())
                break;
            skipSpace();
            if (p_ == end_)
                fail("unexpected end of input");
            const char c = *p_++;
            const bool inObject = stack_.back() == '{';
            if (c == ',') {
                if (inObject) {
                    skipSpace();
                    memberKey();
                }
                // A comma commits to another value, so [1,] fails in openValue on the closing
                // bracket, just as {"a":1,} fails in memberKey on the brace.
                needValue = true;
            } else if (c == (inObject ? '}' : ']')) {
                stack_.pop_back();
                send(eventOf(inObject ? EventKind::endObject : EventKind::endArray));
            } else {
                // Steps back so that the reported offset is that of the offending character.
                --p_;
                fail(inObject ? "expected ',' or '}'" : "expected ',' or ']'");
            }
        }
        skipSpace();
        if (p_ != end_)
            fail("expected the end of input");
        // Balanced brackets do not prove that the reader has what it wants; this catches a root
        // reader that still waits after the last event.
        if (!complete_)
            throw JsonDecodeError("The JSON document ends too early");
    }

private:
    [[noreturn]] void fail(const char* what) const
    {
        throw JsonDecodeError(std::string("The JSON document is malformed: ") + what + " at byte " +
                              std::to_string(p_ - begin_));
    }

    void send(const Event& event)
    {
        // run refuses a second root value by itself, so this is met when the root reader reports
        // its value whole before the last event.
        if (complete_)
            throw JsonDecodeError("The JSON document has more than one value");
        complete_ = root_.feed(event);
    }

    void skipSpace()
    {
        while (p_ != end_ && (*p_ == ' ' || *p_ == '\n' || *p_ == '\r' || *p_ == '\t'))
            ++p_;
    }

    // Reads a value at the cursor: a scalar whole, a container's opening.
    // True when it opened a container that holds a first element to read
    // (an object's first key and colon are read already).
    bool openValue()
    {
        if (p_ == end_)
            fail("unexpected end of input");
        switch (*p_) {
        case '{':
            ++p_;
            send(eventOf(EventKind::startObject));
            skipSpace();
            // An empty container is closed on the spot and not pushed, because returning true
            // would make run demand a first value.
            if (p_ != end_ && *p_ == '}') {
                ++p_;
                send(eventOf(EventKind::endObject));
                return false;
            }
            stack_.push_back('{');
            memberKey();
            return true;
        case '[':
            ++p_;
            send(eventOf(EventKind::startArray));
            skipSpace();
            if (p_ != end_ && *p_ == ']') {
                ++p_;
                send(eventOf(EventKind::endArray));
                return false;
            }
            stack_.push_back('[');
            return true;
        case '"': {
            Event event = eventOf(EventKind::string);
            event.text = string();
            send(event);
            return false;
        }
        case 't':
            literal("true");
            send(booleanEvent(true));
            return false;
        case 'f':
            literal("false");
            send(booleanEvent(false));
            return false;
        case 'n':
            literal("null");
            send(eventOf(EventKind::null));
            return false;
        default:
            if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) {
                send(number());
                return false;
            }
            fail("unexpected character");
        }
    }

    static Event booleanEvent(bool value)
    {
        Event event = eventOf(EventKind::boolean);
        event.boolean = value;
        return event;
    }

    // Matches the word alone and does not look at what follows it: truex passes as true here, and
    // run then fails on the x.
    void literal(std::string_view word)
    {
        if (std::size_t(end_ - p_) < word.size() || std::string_view(p_, word.size()) != word)
            fail("invalid literal");
        p_ += word.size();
    }

    // Reads a key and its colon and leaves the cursor before the value. The key is sent before
    // anything else is read, because an escaped one lives in buffer_, which the next escaped
    // string overwrites.
    void memberKey()
    {
        if (p_ == end_ || *p_ != '"')
            fail("expected a member name");
        Event event = eventOf(EventKind::key);
        event.text = string();
        send(event);
        skipSpace();
        if (p_ == end_ || *p_ != ':')
            fail("expected ':'");
        ++p_;
    }

    static bool isDigit(char c) { return c >= '0' && c <= '9'; }

    // Checks the token against JSON's grammar first, because from_chars also takes spellings that
    // JSON forbids, such as 01. The kind then follows from the spelling: 5 gives an unsigned
    // integer, -5 a signed one, 5.0 and 5e0 a floating one.
    Event number()
    {
        const char* start = p_;
        bool negative = false;
        if (*p_ == '-') {
            negative = true;
            ++p_;
        }
        if (p_ == end_ || !isDigit(*p_))
            fail("invalid number");
        // A leading zero stands alone: for 01 the token ends after the 0, and run then refuses the
        // 1.
        if (*p_ == '0')
            ++p_;
        else
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        bool integral = true;
        if (p_ != end_ && *p_ == '.') {
            integral = false;
            ++p_;
            if (p_ == end_ || !isDigit(*p_))
                fail("invalid number");
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        }
        if (p_ != end_ && (*p_ == 'e' || *p_ == 'E')) {
            integral = false;
            ++p_;
            if (p_ != end_ && (*p_ == '+' || *p_ == '-'))
                ++p_;
            if (p_ == end_ || !isDigit(*p_))
                fail("invalid number");
            while (p_ != end_ && isDigit(*p_))
                ++p_;
        }
        const std::string_view token(start, std::size_t(p_ - start));
        Event event;
        // An integer that does not fit its 64-bit type drops through to the floating case:
        // 18446744073709551616 is one past the unsigned range and becomes a double.
        if (integral) {
            if (negative) {
                std::int64_t value = 0;
                const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
                if (result.ec == std::errc() && result.ptr == token.data() + token.size()) {
                    event.kind = EventKind::integer;
                    event.integer = value;
                    return event;
                }
            } else {
                std::uint64_t value = 0;
                const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
                if (result.ec == std::errc() && result.ptr == token.data() + token.size()) {
                    event.kind = EventKind::unsignedInteger;
                    event.unsignedInteger = value;
                    return event;
                }
            }
        }
        event.kind = EventKind::floating;
        event.text = token;
        double value = 0;
        const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
        if (result.ec == std::errc() && result.ptr == token.data() + token.size()) {
            event.floating = value;
        } else {
            // Beyond double's range: too small reads as zero, as strtod makes
            // it; too large is refused.
            const std::string copy(token);
            // strtod needs a terminated string, which a view into the text is not, hence the copy.
            // 1e-400 gives 0 here, while 1e400 gives infinity and fails below.
            event.floating = std::strtod(copy.c_str(), nullptr);
            if (!std::isfinite(event.floating))
                fail("number overflow");
        }
        return event;
    }

    static int hexValue(char c)
    {
        if (c >= '0' && c <= '9')
            return c - '0';
        if (c >= 'a' && c <= 'f')
            return c - 'a' + 10;
        if (c >= 'A' && c <= 'F')
            return c - 'A' + 10;
        return -1;
    }

    // Reads four hex digits and moves past them only when all are valid, so a failure reports the
    // offset where the group starts. The digits 00e9 give 233.
    unsigned hexQuad()
    {
        if (end_ - p_ < 4)
            fail("invalid string: '\\u' must be followed by 4 hex digits");
        unsigned value = 0;
        for (int i = 0; i < 4; ++i) {
            const int digit = hexValue(p_[i]);
            if (digit < 0)
                fail("invalid string: '\\u' must be followed by 4 hex digits");
            value = value * 16 + unsigned(digit);
        }
        p_ += 4;
        return value;
    }

    // Encodes a code point in one to four bytes, the high bits in the lead byte and six bits in
    // each byte after it: 0xE9 becomes C3 A9. The caller has already refused or combined
    // surrogates, so the three-byte case does not meet them.
    void appendUtf8(unsigned code)
    {
        if (code < 0x80) {
            buffer_.push_back(char(code));
        } else if (code < 0x800) {
            buffer_.push_back(char(0xC0 | (code >> 6)));
            buffer_.push_back(char(0x80 | (code & 0x3F)));
        } else if (code < 0x10000) {
            buffer_.push_back(char(0xE0 | (code >> 12)));
            buffer_.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            buffer_.push_back(char(0x80 | (code & 0x3F)));
        } else {
            buffer_.push_back(char(0xF0 | (code >> 18)));
            buffer_.push_back(char(0x80 | ((code >> 12) & 0x3F)));
            buffer_.push_back(char(0x80 | ((code >> 6) & 0x3F)));
            buffer_.push_back(char(0x80 | (code & 0x3F)));
        }
    }

    // The length of the well-formed UTF-8 sequence at the cursor (its first
    // byte at or above 0x80), or 0.
    std::size_t utf8Length() const
    {
        // Plain char may be signed, in which case bytes from 0x80 up would compare as negative;
        // the cast prevents that.
        const auto byte = [this](std::ptrdiff_t i) { return static_cast<unsigned char>(p_[i]); };
        const std::ptrdiff_t room = end_ - p_;
        // Tests the remaining room before reading, so a sequence cut off by the end of the text
        // yields 0 instead of a read past end_.
        const auto continuation = [&](std::ptrdiff_t i, unsigned low = 0x80, unsigned high = 0xBF) {
            return i < room && byte(i) >= low && byte(i) <= high;
        };
        const unsigned lead = byte(0);
        // C0 and C1 could only begin overlong forms of ASCII, so two-byte leads start at C2.
        if (lead >= 0xC2 && lead <= 0xDF)
            return continuation(1) ? 2 : 0;
        // With a second byte below A0 the sequence would encode a value under 0x800, which has a
        // shorter form.
        if (lead == 0xE0)
            return continuation(1, 0xA0) && continuation(2) ? 3 : 0;
        if ((lead >= 0xE1 && lead <= 0xEC) || lead == 0xEE || lead == 0xEF)
            return continuation(1) && continuation(2) ? 3 : 0;
        // A second byte above 9F would encode a surrogate, U+D800 to U+DFFF, which UTF-8 does not
        // allow.
        if (lead == 0xED)
            return continuation(1, 0x80, 0x9F) && continuation(2) ? 3 : 0;
        // A second byte below 90 would be an overlong form of a value under 0x10000.
        if (lead == 0xF0)
            return continuation(1, 0x90) && continuation(2) && continuation(3) ? 4 : 0;
        if (lead >= 0xF1 && lead <= 0xF3)
            return continuation(1) && continuation(2) && continuation(3) ? 4 : 0;
        // The bound of 8F stops at U+10FFFF, the last code point; leads from F5 up get the final
        // 0.
        if (lead == 0xF4)
            return continuation(1, 0x80, 0x8F) && continuation(2) && continuation(3) ? 4 : 0;
        return 0;
    }

    // Reads a string at the cursor (on its opening quote). A string without
    // escapes is a view into the text; one with escapes is decoded into the
    // buffer, which the view then shows until the next string.
    std::string_view string()
    {
        ++p_;
        const char* start = p_;
        // Scans without copying for as long as no backslash turns up. The checks on control
        // characters and UTF-8 are repeated in the second loop, so a string is held to the same
        // rules with or without escapes.
        while (p_ != end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                const std::string_view text(start, std::size_t(p_ - start));
                ++p_;
                return text;
            }
            if (c == '\\')
                break;
            if (c < 0x20)
                fail("invalid string: control characters must be escaped");
            if (c < 0x80) {
                ++p_;
            } else {
                const std::size_t length = utf8Length();
                if (length == 0)
                    fail("invalid string: ill-formed UTF-8 byte");
                p_ += length;
            }
        }
        if (p_ == end_)
            fail("invalid string: missing closing quote");
        // The cursor is on the first backslash. Everything before it has been checked, so it is
        // copied as one block and decoding goes on from here.
        buffer_.assign(start, std::size_t(p_ - start));
        while (p_ != end_) {
            const auto c = static_cast<unsigned char>(*p_);
            if (c == '"') {
                ++p_;
                return buffer_;
            }
            if (c < 0x20)
                fail("invalid string: control characters must be escaped");
            if (c >= 0x80) {
                const std::size_t length = utf8Length();
                if (length == 0)
                    fail("invalid string: ill-formed UTF-8 byte");
                buffer_.append(p_, length);
                p_ += length;
                continue;
            }
            ++p_;
            if (c != '\\') {
                buffer_.push_back(char(c));
                continue;
            }
            // This break leaves the while loop, so a text that ends in a backslash reaches the
            // missing-quote failure at the bottom.
            if (p_ == end_)
                break;
            const char escape = *p_++;
            switch (escape) {
            case '"':
            case '\\':
            case '/':
                buffer_.push_back(escape);
                break;
            case 'b':
                buffer_.push_back('\b');
                break;
            case 'f':
                buffer_.push_back('\f');
                break;
            case 'n':
                buffer_.push_back('\n');
                break;
            case 'r':
                buffer_.push_back('\r');
                break;
            case 't':
                buffer_.push_back('\t');
                break;
            case 'u': {
                unsigned code = hexQuad();
                // The second half of a valid pair is consumed by the branch below, so a low
                // surrogate met here has no partner.
                if (code >= 0xDC00 && code <= 0xDFFF)
                    fail("invalid string: surrogate U+DC00..U+DFFF must follow U+D800..U+DBFF");
                if (code >= 0xD800 && code <= 0xDBFF) {
                    if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u')
                        fail("invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
                    p_ += 2;
                    const unsigned low = hexQuad();
                    if (low < 0xDC00 || low > 0xDFFF)
                        fail("invalid string: surrogate U+D800..U+DBFF must be followed by U+DC00..U+DFFF");
                    // Each half carries ten bits, counted from 0x10000. For D83D followed by DE00
                    // that is 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                }
                // An escaped U+0000 is accepted and adds a real zero byte, so the result must be
                // used with its length, not as a C string.
                appendUtf8(code);
                break;
            }
            default:
                // Back onto the character after the backslash, so that the offset in the message
                // points at it.
                --p_;
                fail("invalid string: forbidden character after backslash");
            }
        }
        fail("invalid string: missing closing quote");
    }

    // Stays at the start of the text, as the base for the byte offsets in messages.
    const char* begin_;
    const char* p_;
    // Pulled in by run to the first NUL byte, if there is one.
    const char* end_;
    ValueReader& root_;
    bool complete_ = false;
    // Holds the latest string that had escapes. The view returned by string() points here, so two
    // decoded strings cannot be in use at once.
    std::string buffer_;
    // The open containers, outermost first, each kept as its opening bracket.
    std::vector<char> stack_;
};

// A syntax error has thrown before this point, so what is left to catch is a root reader that
// never reported its value whole.
void finishParse(const Adapter& adapter)
{
    if (!adapter.complete())
        throw JsonDecodeError("The JSON document ends too early");
}

} // namespace

void parse(std::string_view text, ValueReader& root)
{
    TextParser(text, root).run();
}

void parse(std::istream& input, ValueReader& root)
{
    Adapter adapter(root);
    // The result is not needed: Adapter's callbacks either return true or throw.
    json::sax_parse(input, &adapter);
    finishParse(adapter);
}

// Walks a built value without recursion. A round either sends the pending value or moves the
// innermost container on by one element, and the end event follows when its iterator runs out. For
// {"a":[1]} the reader gets startObject, key a, startArray, the number, endArray and endObject.
// The value must not change during the walk, since the frames hold pointers and iterators into it.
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
                // The event goes out as constructed, so this case relies on the kind that Event
                // has by default.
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
                // A stored double has no spelling left, so text stays unset and floatOf rounds
                // from this double.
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
            // The kind has to be read before pop_back, which destroys the frame that top refers
            // to.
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
        // The position moves on before the pending value is handled, because a container would
        // then push a frame, which may move the vector's storage and invalidate top.
        ++top.next;
    }
}

// Gives NaN for an event that is not a number instead of throwing, so a caller that must refuse
// such events checks isNumber first, as Float3Reader does.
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
        // For example 1.00000017881393432617187499 lies just below the midpoint of two floats. As
        // a double it lands on the midpoint and would then round up to about 1.00000024; read
        // directly it gives the nearer 1.00000012.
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

// Tracks only the nesting depth and is done when that is back at zero. A scalar therefore ends at
// once, while [1,{}] goes through depths 1, 1, 2, 1, 0 and finishes on the last bracket.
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

// Applies the same rule as jsonfields::integer, but to an event.
bool IntegerReader::feed(const Event& event)
{
    if (event.kind == EventKind::integer) {
        value = event.integer;
        return true;
    }
    // TextParser sends a non-negative integer as unsigned, so a plain 5 arrives on this branch.
    // The bound keeps the cast from changing the value: 9223372036854775808 is refused.
    if (event.kind == EventKind::unsignedInteger &&
        event.unsignedInteger <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) {
        value = static_cast<std::int64_t>(event.unsignedInteger);
        return true;
    }
    // A whole number spelled with a fraction or exponent is accepted, so 1e3 reads as 1000. The
    // upper bound is strict because 2^63 itself does not fit.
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
    // Null is a valid answer and clears whatever an earlier event left in value.
    if (event.kind == EventKind::null) {
        value.reset();
        return true;
    }
    if (event.kind != EventKind::boolean)
        jsonfields::wrongType(path_, "true or false");
    value = event.boolean;
    return true;
}

// count_ doubles as the state: negative while waiting for the opening bracket, then the count of
// numbers read. [1,2,3] takes it from -1 to 0, 1, 2, 3 and, on the closing bracket, back to -1,
// ready for another array.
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
        // The numbers are gathered aside and stored only now, so an array that fails halfway
        // leaves value as it was.
        value = numbers_;
        count_ = -1;
        return true;
    }
    // The count is tested before the write below, so a fourth number is refused instead of being
    // stored past the three slots.
    if (!event.isNumber() || count_ == 3)
        jsonfields::wrongType(path_, "an array of 3 numbers");
    numbers_[static_cast<std::size_t>(count_++)] = floatOf(event);
    return false;
}

// Routes events by state: the opening brace first, then alternately a key, which picks a reader
// through member, and that reader's events until it reports true. For {"a":[1]} the reader for a
// gets the opening bracket, the number and the closing bracket; the brace after them ends this
// object.
bool ObjectReader::feed(const Event& event)
{
    if (!started_) {
        if (event.kind != EventKind::startObject)
            jsonfields::wrongType(path_, "an object");
        started_ = true;
        return false;
    }
    // While a member is being read its reader gets everything, nested keys and closing brackets
    // included, so a key or end event seen further down belongs to this object.
    if (current_) {
        if (current_->feed(event))
            current_ = nullptr;
        return false;
    }
    if (event.kind == EventKind::key) {
        // Only the address is kept, so the reader that member returns has to stay alive until its
        // value is whole.
        current_ = &member(event.text);
        return false;
    }
    // Between members only a key or the closing brace can come.
    started_ = false;
    // Runs after the last member has been read in full and with started_ already cleared, so the
    // reader can take another object even if finish throws.
    finish();
    return true;
}

} // namespace orvel::jsonsax
