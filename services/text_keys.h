#pragma once
// The translation keys that the programs use: the windows of zygui, the Explorer menu (the
// console uses none). The English language file holds a text for each of them and for nothing
// else; a window or menu that uses a new key adds it here and its text there.
#include <vector>

namespace olvex {

// Returns every key once.
const std::vector<const wchar_t*>& used_text_keys();

// A text that holds a count for "%1": its key for a count of one and its key for any other.
struct count_text {
    const wchar_t* one;
    const wchar_t* other;
};
// Returns every text that holds a count (interlang::translate_count takes each pair).
const std::vector<count_text>& count_text_keys();

}  // namespace olvex
