#pragma once
// Kinds the MIME database does not name but the system's own file-type tools do (file(1) names
// them): a small table of signatures of our own, so that such a file decoded with the right
// password raises no question, each with a rule where one is cheap. Plain C++.

#include "look/Sighting.h"

#include <string_view>

namespace look {

struct OwnKind {
    std::string_view mimeType;   // as the freedesktop.org names it, or in its manner
    std::string_view name;       // how a person would call it
    bool (*matches)(std::string_view firstBytes);
    Fault (*rule)(const Sighting&);   // none: the kind is known, the rest is not judged
};

// The kind of our own table that `firstBytes` start as; none where no signature fits.
const OwnKind* ownKindOf(std::string_view firstBytes);
// The kind of our own table of that MIME type; none for a type not in it.
const OwnKind* ownKindNamed(std::string_view mimeType);

// The rules of the kinds of our own table, each in a unit of its own.
Fault pycFault(const Sighting& seen);       // Python bytecode
Fault tzifFault(const Sighting& seen);      // time-zone information
Fault qmFault(const Sighting& seen);        // Qt translations
Fault javaModuleFault(const Sighting& seen);   // Java modules (.jmod): a zip after a header of their own
Fault machOFault(const Sighting& seen);        // Mach-O programs, libraries and objects (macOS)
Fault javaOrUniversalFault(const Sighting& seen);   // a Java class, or a universal Mach-O ("CAFEBABE")
Fault openPgpFault(const Sighting& seen);   // OpenPGP keys and key rings (binary)
Fault gdbmFault(const Sighting& seen);
Fault berkeleyDbFault(const Sighting& seen);
Fault terminfoFault(const Sighting& seen);
Fault glibcLocaleFault(const Sighting& seen);

} // namespace look
