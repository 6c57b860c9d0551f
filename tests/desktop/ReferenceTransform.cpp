// Writes a file as the closed form of the cipher transforms it, for tests that drive a whole
// program and then compare the file it rewrote:
//   brindlemox_reference_transform INPUT OUTPUT PASSWORD
// The password's bytes are taken as they come: keep it to ASCII, which every code page reads alike.

#include "ReferenceCipher.h"
#include "tests/support/Files.h"

#include <cstdio>
#include <exception>

int main(int argc, char* argv[])
{
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s INPUT OUTPUT PASSWORD\n", argv[0]);
        return 2;
    }
    try {
        const std::string original = testsupport::readFile(argv[1]);
        testsupport::writeFile(argv[2], reference::transformedBytes(original, argv[3]));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
