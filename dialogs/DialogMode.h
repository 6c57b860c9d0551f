#pragma once
// The two dialogs: Encode (frmencode) and Decode (frmDecode). A dialog's mode is the direction of
// the rewrite it asks for, so the look before a rewrite takes it as it is.

#include "look/Direction.h"

namespace dialogs {

using DialogMode = look::Direction;

} // namespace dialogs
