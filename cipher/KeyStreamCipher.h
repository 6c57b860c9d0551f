#pragma once

#include <string>

namespace cipher {

// Replaces every byte of `data` by its exclusive-or with a key stream drawn from `key`, advancing
// each key byte as it is used: after use, a key code c becomes (c + 13) mod 255. The key position
// starts again at the first key byte on every call; the advanced codes stay in `key`.
// Both texts are counted byte strings (NUL allowed). Applying the call a second time with a copy
// of the key as it was before the first call restores the data.
// Throws std::invalid_argument, changing nothing, when `key` is empty and `data` is not.
void KeyStreamCipher(std::string& data, std::string& key);

} // namespace cipher
