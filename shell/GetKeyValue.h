#pragma once
// Reads one named value from the registry as text.

#include "platform/Registry.h"

#include <cstdint>
#include <string>

// Opens key `KeyName` below the root `KeyRoot`, reads value `SubKeyRef` into `KeyVal` and closes
// the key again. Returns true when the key was opened and the value read.
bool GetKeyValue(std::uint32_t KeyRoot, const std::string& KeyName, const std::string& SubKeyRef,
                 std::string& KeyVal, platform::Registry& registry = platform::hostRegistry());
