// Searching text regardless of letter case.
#pragma once

#include <string_view>

namespace platform {

// Whether `part` occurs anywhere in `text` when letter case is ignored (simple Unicode
// case mapping of UTF-8 text; bytes that are not UTF-8 compare as they are). An empty
// `part` is found nowhere.
bool containsIgnoringCase(std::string_view text, std::string_view part);

}  // namespace platform
