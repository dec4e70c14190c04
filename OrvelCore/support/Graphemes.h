#pragma once

#include <cstddef>
#include <string_view>

namespace orvel {

// The number of user-perceived characters (extended grapheme clusters) in
// UTF-8 text: what a person counts when told "at most N characters". An
// accented letter written with a combining mark, a flag or an emoji joined
// with zero-width joiners each count once. Ill-formed bytes count as one
// replacement character each.
std::size_t graphemeCount(std::string_view utf8);

} // namespace orvel
