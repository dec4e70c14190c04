#pragma once

#include <stdexcept>
#include <string>

namespace orvel {

// The failure of every lookup-table loader: a table that cannot be read
// (`invalid`, what() is the message) or a texture the device could not make
// (`allocation`).
class FilmLUTError : public std::runtime_error {
public:
    enum class Kind { invalid, allocation };

    static FilmLUTError invalid(const std::string& message) { return FilmLUTError(Kind::invalid, message); }
    static FilmLUTError allocation()
    {
        return FilmLUTError(Kind::allocation, "Не удалось создать GPU-текстуру профиля.");
    }

    Kind kind() const noexcept { return kind_; }

private:
    FilmLUTError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
    Kind kind_;
};

} // namespace orvel
