#pragma once
// Real archives, compressed files, fonts, executables and other binary files, made by the tools
// that make them (tar, gzip, xz, bzip2, zstd, 7z, zip, the compilers, Python, gdbm's and
// Berkeley DB's tools, zic, lrelease: scripts/install-deps build), or taken from a package of the
// build's where no tool makes one (a font, a key ring). Each is made once per run, in a folder of its own, and handed back as bytes.
// A tool that is missing fails the test that asks for its file.

#include <QString>

#include <string>
#include <vector>

namespace madebinaries {

struct MadeFile {
    QString kind;   // how the tests name it: "gzip", "tar.xz", ...
    std::string bytes;
};

// Text of many words and numbers, about `size` bytes: compressed to about a third, so that a
// compressed file of it reaches past the head and tail the look reads.
std::string variedText(std::size_t size);

std::string gzip();         // a small text, whole within what the look reads
std::string largeGzip();    // beyond the head and tail
std::string tar();
std::string tarGz();
std::string xz();
std::string tarXz();
std::string bzip2();
std::string largeBzip2();
std::string zstd();
std::string largeZstd();
std::string sevenZip();
std::string jar();          // zip with each entry's sizes after its data, as jar and Python write to a pipe
std::string zip64();        // zip with zip64 sizes and end records, as zip writes from a pipe

// The archives and compressed files, in that order (the small and the large of each).
std::string compoundFile();        // gsf createole of a few files: an OLE storage, as Office documents were
std::string largeCompoundFile();   // ... of 8 MB, whose FAT outgrows the header's list of its sectors
std::vector<MadeFile> archives();

std::string pyc();          // py_compile of a module
std::string tzif();         // zic of a zone with rules
std::string gdbm();         // gdbmtool
std::string berkeleyDb();   // db_load, a hash database
std::string qm();           // lrelease of a translation
std::string keyRing();      // a key ring of Debian's archive keys (debian-archive-keyring)
std::string glibcLocale();  // the C.UTF-8 locale's LC_TIME, as libc-bin ships it

std::string font();         // DejaVu Sans (fonts-dejavu-core): no tool here makes a font
// A Type 1 font as URW's base 35 (fonts-urw-base35) ship it: in segments (.pfb), and as text with
// its private part in raw bytes (.t1); and t1ascii's text of the same with that part in hex (.pfa).
std::string type1Segments();
std::string type1Text();
std::string type1Hex();
std::string elfProgram();   // g++ of a small program
std::string elfLibrary();   // g++ of a shared library with its debugging sections: larger than what is read
std::string peProgram();    // mingw-w64's g++ of the same program, for Windows
std::string machO();        // clang's object of a small C file for macOS: Mach-O
std::string universalMachO();   // llvm-lipo of that object and one for ARM: a universal Mach-O
// Whether clang and llvm-lipo are there to make those: the test set installs them, the build set
// does not.
bool canMakeMachO();
// Whether mingw-w64's g++ is there to make peProgram(): the Windows build's compiler, which the
// tests of the Windows build install and a native build alone does not.
bool canMakePePrograms();

std::string xcursor();      // xcursorgen of an arrow drawn at two sizes, with a shadow: an X cursor
std::string iconSet();      // png2icns of two pictures: an Apple icon set of packed 24-bit icons and masks

// The fonts (TrueType, then Type 1 in its three forms) and executables, in that order.
std::vector<MadeFile> fontsAndPrograms();   // with a PE program and Mach-O files where they can be made

std::string arArchive();    // ar of a few members, as static libraries are made
std::string staticLibrary(); // ar of three objects g++ compiled, with its symbol table
std::string moCatalogue();  // msgfmt of a translation
std::string terminfo();     // tic of a terminal's description

// Those three, in that order.
std::vector<MadeFile> catalogues();

// The kinds the MIME database does not name, with rules of their own, in that order.
std::vector<MadeFile> ownKinds();

} // namespace madebinaries
