#pragma once
// Which way a rewrite goes, as the person asked it: the Encode or the Decode dialog, or
// brindlemox-cli --encode / --decode. The bytes are rewritten the same way in both; the direction
// only says what the file should look like before and after.

namespace look {

enum class Direction { Encode, Decode };

} // namespace look
