#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace orvel {

// A 128-bit universally unique identifier. The default value is the nil UUID.
class Uuid {
public:
    using Bytes = std::array<std::uint8_t, 16>;

    Uuid() = default;
    explicit Uuid(const Bytes& bytes) : bytes_(bytes) {}

    // A new random (version 4) identifier from the system's random source.
    static Uuid random();
    // Reads the canonical 36-character form (8-4-4-4-12 hexadecimal digits with
    // hyphens, either case); anything else gives nothing.
    static std::optional<Uuid> parse(std::string_view text);

    // The canonical form with upper-case digits, as stored in documents.
    std::string text() const;
    const Bytes& bytes() const { return bytes_; }
    bool isNil() const { return bytes_ == Bytes{}; }

    friend auto operator<=>(const Uuid&, const Uuid&) = default;

private:
    Bytes bytes_{};
};

} // namespace orvel

template <> struct std::hash<orvel::Uuid> {
    std::size_t operator()(const orvel::Uuid& uuid) const noexcept
    {
        std::size_t value = 0;
        for (auto byte : uuid.bytes())
            value = value * 1099511628211u ^ byte;
        return value;
    }
};
