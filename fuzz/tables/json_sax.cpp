// The streaming JSON parser of whole texts against nlohmann's parser (which
// still reads streams): both must accept and refuse the same texts and give
// the same events.
#include "OrvelCore/support/JsonSax.h"
#include "fuzz/support/FuzzInput.h"

#include <cmath>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace {

using namespace orvel::jsonsax;

// One parser event with its own copy of the text, so that the lists from both parsers can be
// compared after parsing has ended.
struct Recorded {
    EventKind kind;
    bool boolean;
    std::int64_t integer;
    std::uint64_t unsignedInteger;
    double floating;
    std::string text;
    bool operator==(const Recorded& other) const
    {
        // Plain == would fail NaN against NaN and would let -0.0 pass as 0.0, so both are settled
        // here: two NaNs match, and zeros must agree in sign.
        const bool sameFloat = (std::isnan(floating) && std::isnan(other.floating)) ||
                               (floating == other.floating && std::signbit(floating) == std::signbit(other.floating));
        return kind == other.kind && boolean == other.boolean && integer == other.integer &&
               unsignedInteger == other.unsignedInteger && sameFloat && text == other.text;
    }
};

class Recorder final : public ValueReader {
public:
    bool feed(const Event& event) override
    {
        events.push_back({event.kind, event.boolean, event.integer, event.unsignedInteger, event.floating,
                          std::string(event.text)});
        if (event.kind == EventKind::startObject || event.kind == EventKind::startArray)
            ++depth;
        else if (event.kind == EventKind::endObject || event.kind == EventKind::endArray)
            --depth;
        // True once the outermost value is complete: for [1] the depth after each event is 1, 1,
        // 0, while a bare number at the top gives 0 at once.
        return depth == 0;
    }
    std::vector<Recorded> events;
    int depth = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text = orvel::fuzz::textOf(data, size);
    Recorder fast;
    bool fastFailed = false;
    try {
        parse(text, fast);
    } catch (const orvel::JsonDecodeError&) {
        fastFailed = true;
    }
    Recorder reference;
    bool referenceFailed = false;
    std::istringstream input{std::string(text)};
    try {
        parse(input, reference);
    } catch (const orvel::JsonDecodeError&) {
        referenceFailed = true;
    }
    // Event lists are compared only when both parsers accept the text. After a shared refusal they
    // may differ, since one parser may have delivered more events before it stopped.
    if (fastFailed != referenceFailed || (!fastFailed && fast.events != reference.events))
        std::abort();
    return 0;
}
