/*
 * Moves an index inward from each end, then copies what lies between; all-blank text gives an
 * empty string.
 */
#include "flows/Trim.h"

namespace flows {

std::u16string Trim(const std::u16string& text) {
    std::size_t first = 0;
    std::size_t last = text.size();
    while (first < last && text[first] <= u' ')
        ++first;
    while (last > first && text[last - 1] <= u' ')
        --last;
    return text.substr(first, last - first);
}

} // namespace flows
