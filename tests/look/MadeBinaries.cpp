/*
 * Makes sample files of many kinds for the look's tests, either by writing inputs into one shared
 * temporary folder and running outside tools on them (compressors, archivers, compilers, catalogue
 * and database tools) or by reading files the system already has. Each maker keeps its bytes in a
 * function-local static, so a file is built on the first call and later calls return copies of the
 * same bytes. The private helpers map names into the folder, write and read files there, and run
 * tools with the folder as working directory, throwing when a tool fails. The list functions
 * gather kind labels and bytes into MadeFile vectors. Some makers build on files that others leave
 * behind, as universalMachO does with machO's source and object.
 */
#include "MadeBinaries.h"

#include "tests/support/Files.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QPolygon>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <algorithm>
#include <filesystem>
#include <stdexcept>

namespace madebinaries {

namespace {

// The one folder every made file and every tool's input lives in. Being a function-local static,
// it is created on first use and, by QTemporaryDir's default, removed with its contents when the
// program ends.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

QString pathOf(const QString& name)
{
    // The name may hold subfolders, such as "plain/garden/rows.csv"; nothing here checks whether
    // the file exists.
    return QDir(folder().path()).filePath(name);
}

std::string bytesOf(const QString& name)
{
    // Reads the whole file back, with the path handed to testsupport as a UTF-16 string.
    return testsupport::readFile(pathOf(name).toStdU16String());
}

void write(const QString& name, const std::string& bytes)
{
    // Makes any missing parent folders first, so that names such as "gz/garden/rows.csv" can be
    // written without creating "gz/garden" beforehand.
    QDir().mkpath(QFileInfo(pathOf(name)).path());
    testsupport::writeFile(pathOf(name).toStdU16String(), bytes);
}

// Runs a tool in the folder (its output into `output`, when named); throws, with what it said,
// when it cannot be run or fails.
void run(const QString& program, const QStringList& arguments, const QString& output = {})
{
    QProcess process;
    // Relative names in the arguments, and the folders tools write into, resolve inside the shared
    // folder.
    process.setWorkingDirectory(folder().path());
    if (!output.isEmpty()) {
        // Without an output name, standard output is not redirected and nothing here reads it.
        process.setStandardOutputFile(pathOf(output));
    }
    process.start(program, arguments);
    // Waits at most two minutes. A timeout, a crash or a non-zero exit code all count as failure,
    // and the message appends the tool's standard error and QProcess's own error text, which is
    // what explains a program that could not be started.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error((program + QStringLiteral(" failed (is it installed? scripts/install-deps build): ") +
                                  QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString())
                                     .toStdString());
    }
}

// A folder of files to pack: texts, a little binary data, a subfolder; `large` adds a text that
// reaches past what the look reads of the packed file.
QString filesToPack(const QString& name, std::size_t textSize)
{
    // Lays out notes.txt of 4000 characters, garden/rows.csv of textSize characters and
    // garden/seeds.bin of 3000 bytes from testsupport::randomBytes. It returns the folder's name
    // so callers can pass it straight to the packing tool.
    write(name + QStringLiteral("/notes.txt"), variedText(4000));
    write(name + QStringLiteral("/garden/rows.csv"), variedText(textSize));
    write(name + QStringLiteral("/garden/seeds.bin"), testsupport::randomBytes(3000, 7));
    return name;
}

std::string compressed(const QString& tool, const QStringList& options, const QString& name, std::size_t size)
{
    // For example, gzip() writes 40000 characters to small.txt, runs "gzip -9 -c small.txt" and
    // keeps what the tool printed, read back from small.txt.out. The -c option sends the packed
    // data to standard output and leaves the input file in place.
    write(name, variedText(size));
    run(tool, options + QStringList{QStringLiteral("-c"), name}, name + QStringLiteral(".out"));
    return bytesOf(name + QStringLiteral(".out"));
}

} // namespace

std::string variedText(std::size_t size)
{
    // Builds deterministic text from a fixed seed, so every call and every run gives the same
    // characters. A shorter text is therefore always the start of a longer one, because both draw
    // the same sequence of numbers and the shorter one is only cut sooner.
    static const char* const words[] = {"sunflower", "row", "seed", "August", "tall", "measured", "dawn", "rain",
                                        "soil", "leaf", "stem", "bloom", "bee", "garden", "north", "south"};
    QRandomGenerator random(1998);
    std::string text;
    while (text.size() < size) {
        // The draw is bounded by 16 because the word table holds 16 words.
        text += words[random.bounded(16)];
        // With one chance in four, a word ends its line with a comma and a number below 100000;
        // otherwise a space follows, so a line holds about four words.
        text += random.bounded(4) == 0 ? ", " + std::to_string(random.bounded(100000)) + "\n" : " ";
    }
    // Cuts the last word so that the length is exactly size; a size of zero gives an empty string.
    text.resize(size);
    return text;
}

std::string gzip()
{
    // If making the file throws, the static stays uninitialised, so the next call tries again.
    static const std::string made = compressed(QStringLiteral("gzip"), {QStringLiteral("-9")}, QStringLiteral("small.txt"), 40000);
    return made;
}

std::string largeGzip()
{
    // Uses gzip's default level on 1.5 million characters.
    static const std::string made = compressed(QStringLiteral("gzip"), {}, QStringLiteral("large-gzip.txt"), 1500000);
    return made;
}

std::string tar()
{
    // An immediately called lambda lets the static hold the result of several steps: running the
    // tool, then reading its output back.
    static const std::string made = [] {
        // Records of one block: the archive ends with its two blocks of zeros.
        run(QStringLiteral("tar"), {QStringLiteral("--blocking-factor=1"), QStringLiteral("-cf"), QStringLiteral("plain.tar"),
                                    filesToPack(QStringLiteral("plain"), 20000)});
        return bytesOf(QStringLiteral("plain.tar"));
    }();
    return made;
}

std::string tarGz()
{
    static const std::string made = [] {
        // The -z option gzips the archive. The "gz" folder's rows.csv holds 1.2 million
        // characters.
        run(QStringLiteral("tar"), {QStringLiteral("-czf"), QStringLiteral("packed.tar.gz"), filesToPack(QStringLiteral("gz"), 1200000)});
        return bytesOf(QStringLiteral("packed.tar.gz"));
    }();
    return made;
}

std::string xz()
{
    // Compresses 60000 characters with xz at its default settings.
    static const std::string made = compressed(QStringLiteral("xz"), {}, QStringLiteral("text-xz.txt"), 60000);
    return made;
}

std::string tarXz()
{
    static const std::string made = [] {
        // The -J option passes the archive through xz.
        run(QStringLiteral("tar"), {QStringLiteral("-cJf"), QStringLiteral("packed.tar.xz"), filesToPack(QStringLiteral("xz"), 1500000)});
        return bytesOf(QStringLiteral("packed.tar.xz"));
    }();
    return made;
}

std::string bzip2()
{
    // Packs 50000 characters at bzip2's default block size.
    static const std::string made = compressed(QStringLiteral("bzip2"), {}, QStringLiteral("small-bzip2.txt"), 50000);
    return made;
}

std::string largeBzip2()
{
    // Blocks of 100 kB, so that several follow each other in what the look reads.
    static const std::string made = compressed(QStringLiteral("bzip2"), {QStringLiteral("-1")}, QStringLiteral("large-bzip2.txt"), 1500000);
    return made;
}

std::string zstd()
{
    // The -q option stops zstd from printing progress messages.
    static const std::string made = compressed(QStringLiteral("zstd"), {QStringLiteral("-q")}, QStringLiteral("small-zstd.txt"), 50000);
    return made;
}

std::string largeZstd()
{
    // The same tool and options as zstd(), on 1.5 million characters.
    static const std::string made = compressed(QStringLiteral("zstd"), {QStringLiteral("-q")}, QStringLiteral("large-zstd.txt"), 1500000);
    return made;
}

std::string sevenZip()
{
    static const std::string made = [] {
        // "a" adds the folder to a new archive, and -bd turns off 7z's progress indicator.
        run(QStringLiteral("7z"), {QStringLiteral("a"), QStringLiteral("-bd"), QStringLiteral("packed.7z"), filesToPack(QStringLiteral("7z"), 300000)});
        return bytesOf(QStringLiteral("packed.7z"));
    }();
    return made;
}

std::string jar()
{
    // Python's zipfile writing to a pipe, as jar and other streaming writers do: each entry's CRC
    // and sizes after its data.
    static const std::string made = [] {
        // The Python script below walks the "streamed" folder itself, so the name returned here is
        // not needed.
        filesToPack(QStringLiteral("streamed"), 30000);
        // Standard output goes to streamed.zip. Both the walk and the names within each folder are
        // sorted, which gives the entries a fixed order.
        run(QStringLiteral("python3"),
            {QStringLiteral("-c"),
             QStringLiteral("import os, sys, zipfile\n"
                            "class Pipe:\n"   // no tell(): zipfile writes as to a pipe
                            "    def write(self, b): return sys.stdout.buffer.write(b)\n"
                            "    def flush(self): sys.stdout.buffer.flush()\n"
                            "z = zipfile.ZipFile(Pipe(), 'w', zipfile.ZIP_DEFLATED)\n"
                            "for folder, _, names in sorted(os.walk('streamed')):\n"
                            "    for name in sorted(names):\n"
                            "        z.write(os.path.join(folder, name))\n"
                            "z.close()\n")},
            QStringLiteral("streamed.zip"));
        return bytesOf(QStringLiteral("streamed.zip"));
    }();
    return made;
}

std::string zip64()
{
    // What zip writes of data it reads from a pipe: zip64 sizes, and zip64 end records.
    static const std::string made = [] {
        // zip reads its data from standard input here, which run() cannot provide, so the process
        // is set up by hand.
        write(QStringLiteral("zip64-input.txt"), variedText(30000));
        QProcess process;
        process.setWorkingDirectory(folder().path());
        process.setStandardInputFile(pathOf(QStringLiteral("zip64-input.txt")));
        // This reuses the name streamed.zip that jar() writes. The bytes of whichever maker ran
        // first are already held in its static, so only the file on disk is replaced.
        process.setStandardOutputFile(pathOf(QStringLiteral("streamed.zip")));
        // The first "-" names standard output as the archive and the second names standard input
        // as the data to add.
        process.start(QStringLiteral("zip"), {QStringLiteral("-q"), QStringLiteral("-"), QStringLiteral("-")});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            throw std::runtime_error("zip failed (is it installed? scripts/install-deps build)");
        }
        return bytesOf(QStringLiteral("streamed.zip"));
    }();
    return made;
}

std::string compoundFile()
{
    static const std::string made = [] {
        // gsf's createole packs the "ole" folder, with its subfolder, into a compound file.
        run(QStringLiteral("gsf"), {QStringLiteral("createole"), QStringLiteral("packed.ole"), filesToPack(QStringLiteral("ole"), 300000)});
        return bytesOf(QStringLiteral("packed.ole"));
    }();
    return made;
}

std::string largeCompoundFile()
{
    static const std::string made = [] {
        // A single text of 8 × 1024 × 1024 = 8388608 characters.
        write(QStringLiteral("large-ole/rows.txt"), variedText(8 * 1024 * 1024));
        run(QStringLiteral("gsf"), {QStringLiteral("createole"), QStringLiteral("large.ole"), QStringLiteral("large-ole")});
        return bytesOf(QStringLiteral("large.ole"));
    }();
    return made;
}

std::vector<MadeFile> archives()
{
    // Listing the fourteen kinds calls every maker, so the first call builds them all;
    // largeCompoundFile is not among them.
    return {{.kind = QStringLiteral("gzip"), .bytes = gzip()},         {.kind = QStringLiteral("gzip large"), .bytes = largeGzip()},
            {.kind = QStringLiteral("tar"), .bytes = tar()},           {.kind = QStringLiteral("tar.gz"), .bytes = tarGz()},
            {.kind = QStringLiteral("xz"), .bytes = xz()},             {.kind = QStringLiteral("tar.xz"), .bytes = tarXz()},
            {.kind = QStringLiteral("bzip2"), .bytes = bzip2()},       {.kind = QStringLiteral("bzip2 large"), .bytes = largeBzip2()},
            {.kind = QStringLiteral("zstd"), .bytes = zstd()},         {.kind = QStringLiteral("zstd large"), .bytes = largeZstd()},
            {.kind = QStringLiteral("7z"), .bytes = sevenZip()},       {.kind = QStringLiteral("jar"), .bytes = jar()},
            {.kind = QStringLiteral("zip64"), .bytes = zip64()},       {.kind = QStringLiteral("compound file"), .bytes = compoundFile()}};
}

std::string font()
{
    // A fixed system path, so the DejaVu fonts must be installed for this maker to find its file.
    static const std::string made =
        testsupport::readFile(std::filesystem::path("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    return made;
}

namespace {

// Used by type1Segments and type1Hex, so that the .pfb read as-is and the .pfa made from it come
// from the same font.
const std::filesystem::path kType1Segments("/usr/share/fonts/X11/Type1/C059-Italic.pfb");

} // namespace

std::string type1Segments()
{
    static const std::string made = testsupport::readFile(kType1Segments);
    return made;
}

std::string type1Text()
{
    // The same C059 Italic face, read in its plain-text .t1 form.
    static const std::string made =
        testsupport::readFile(std::filesystem::path("/usr/share/fonts/type1/urw-base35/C059-Italic.t1"));
    return made;
}

std::string type1Hex()
{
    static const std::string made = [] {
        // t1ascii rewrites the segmented .pfb as the hex-encoded .pfa form, in font.pfa.
        run(QStringLiteral("t1ascii"), {QString::fromStdString(kType1Segments.string()), QStringLiteral("font.pfa")});
        return bytesOf(QStringLiteral("font.pfa"));
    }();
    return made;
}

namespace {

// A program of some size: functions, strings, a table, so that its sections are not empty.
std::string programSource(int functions)
{
    // The output has one function per row and a main that prints each row. With h = {argc, 3, 5}
    // and argc = 1, row3 prints "row 3: 3 9 15".
    std::string source = "#include <cstdio>\n#include <string>\n#include <vector>\n";
    for (int i = 0; i < functions; ++i) {
        const std::string n = std::to_string(i);
        source += "std::string row" + n + "(const std::vector<int>& h) { std::string s = \"row " + n +
                  ":\"; for (int x : h) s += ' ' + std::to_string(x * " + n + "); return s; }\n";
    }
    // Because h starts with argc, the printed values depend on how the program is started and
    // cannot be known when it is compiled.
    source += "int main(int argc, char**) {\n    std::vector<int> h{argc, 3, 5};\n";
    for (int i = 0; i < functions; ++i) {
        source += "    std::puts(row" + std::to_string(i) + "(h).c_str());\n";
    }
    return source + "    return 0;\n}\n";
}

std::string compiled(const QString& compiler, const QStringList& options, const QString& output, int functions)
{
    // The source is named after the output, as in "garden.cpp", or "part0.o.cpp" when
    // staticLibrary compiles objects.
    write(output + QStringLiteral(".cpp"), programSource(functions));
    run(compiler, options + QStringList{QStringLiteral("-o"), output, output + QStringLiteral(".cpp")});
    return bytesOf(output);
}

} // namespace

std::string elfProgram()
{
    // A linked program of 20 functions at -O1.
    static const std::string made = compiled(QStringLiteral("g++"), {QStringLiteral("-O1")}, QStringLiteral("garden"), 20);
    return made;
}

std::string elfLibrary()
{
    // A shared library of 150 functions with debug information; its main stays in the library as
    // an ordinary symbol.
    static const std::string made = compiled(QStringLiteral("g++"), {QStringLiteral("-g"), QStringLiteral("-shared"), QStringLiteral("-fPIC")},
                                             QStringLiteral("libgarden.so"), 150);
    return made;
}

namespace {

// LLVM's lipo, unversioned where the llvm package links it.
QString lipo()
{
    // Returns an empty string when neither name is found on the PATH.
    const QString unversioned = QStandardPaths::findExecutable(QStringLiteral("llvm-lipo"));
    return unversioned.isEmpty() ? QStandardPaths::findExecutable(QStringLiteral("llvm-lipo-14")) : unversioned;
}

} // namespace

bool canMakeMachO()
{
    // Both tools are required because the Mach-O object and the universal file are added to the
    // list together.
    return !QStandardPaths::findExecutable(QStringLiteral("clang")).isEmpty() && !lipo().isEmpty();
}

std::string machO()
{
    static const std::string made = [] {
        write(QStringLiteral("garden.c"),
              "static const char* names[] = {\"sunflower\", \"rose\", \"tulip\"};\n"
              "int count(int n) { int s = 0; for (int i = 0; i < n; ++i) s += names[i % 3][0]; return s; }\n"
              "double ratio(double a, double b) { return b == 0 ? 0 : a / b; }\n");
        // Compiles for macOS with -c and no linking. garden.c includes no headers, so no macOS SDK
        // is needed.
        run(QStringLiteral("clang"), {QStringLiteral("-target"), QStringLiteral("x86_64-apple-macos11"), QStringLiteral("-O1"),
                                      QStringLiteral("-c"), QStringLiteral("garden.c"), QStringLiteral("-o"), QStringLiteral("garden-mac.o")});
        return bytesOf(QStringLiteral("garden-mac.o"));
    }();
    return made;
}

std::string universalMachO()
{
    static const std::string made = [] {
        // Calling machO() guarantees that garden.c and garden-mac.o exist, whether it ran just now
        // or earlier, because its files stay in the folder.
        machO();   // garden.c, and its object for x86-64
        run(QStringLiteral("clang"), {QStringLiteral("-target"), QStringLiteral("arm64-apple-macos11"), QStringLiteral("-c"),
                                      QStringLiteral("garden.c"), QStringLiteral("-o"), QStringLiteral("garden-arm.o")});
        // lipo joins the x86-64 and arm64 objects into one file that holds both architectures.
        run(lipo(), {QStringLiteral("-create"), QStringLiteral("garden-mac.o"), QStringLiteral("garden-arm.o"),
                   QStringLiteral("-output"), QStringLiteral("garden-universal.o")});
        return bytesOf(QStringLiteral("garden-universal.o"));
    }();
    return made;
}

const QString kPeCompiler = QStringLiteral("x86_64-w64-mingw32-g++-posix");

bool canMakePePrograms()
{
    // canMakePePrograms is false when the cross-compiler is not found, and fontsAndPrograms then
    // leaves the PE program out.
    return !QStandardPaths::findExecutable(kPeCompiler).isEmpty();
}

std::string peProgram()
{
    // Writes garden.exe.cpp and compiles it for Windows into garden.exe.
    static const std::string made = compiled(kPeCompiler, {QStringLiteral("-O1")},
                                             QStringLiteral("garden.exe"), 20);
    return made;
}

std::string xcursor()
{
    static const std::string made = [] {
        QString config;
        for (const int size : {24, 48}) {
            // An arrow with a soft shadow: opaque, half-transparent and transparent pixels.
            QImage picture(size, size, QImage::Format_ARGB32);
            // The picture starts fully transparent, so every pixel outside the arrow and its
            // shadow has zero alpha.
            picture.fill(Qt::transparent);
            QPainter painter(&picture);
            painter.setRenderHint(QPainter::Antialiasing);
            // For size 24, the arrow's corners are (1,1), (1,18) and (12,12).
            const QPolygon arrow({QPoint(1, 1), QPoint(1, size * 3 / 4), QPoint(size / 2, size / 2)});
            painter.setBrush(QColor(0, 0, 0, 90));
            painter.setPen(Qt::NoPen);
            // The shadow is drawn first, offset by two pixels and in black with alpha 90, so the
            // arrow drawn next covers most of it.
            painter.drawPolygon(arrow.translated(2, 2));
            painter.setBrush(Qt::white);
            painter.setPen(QPen(Qt::black, 1));
            painter.drawPolygon(arrow);
            painter.end();
            const QString name = QStringLiteral("arrow-%1.png").arg(size);
            if (!picture.save(pathOf(name))) {
                throw std::runtime_error("cannot write the cursor's picture");
            }
            // Each line of xcursorgen's configuration gives the nominal size, the hotspot (1,1) at
            // the arrow's tip, and the picture file.
            config += QStringLiteral("%1 1 1 %2\n").arg(size).arg(name);
        }
        write(QStringLiteral("arrow.cfg"), config.toStdString());
        // One cursor file, "arrow", holds both the 24 and 48 pixel images.
        run(QStringLiteral("xcursorgen"), {QStringLiteral("arrow.cfg"), QStringLiteral("arrow")});
        return bytesOf(QStringLiteral("arrow"));
    }();
    return made;
}

std::string iconSet()
{
    static const std::string made = [] {
        QStringList pictures;
        for (const int size : {32, 128}) {
            // Stripes and noise: runs of one colour and bytes of many, as icons hold them.
            QImage picture(size, size, QImage::Format_ARGB32);
            // Seeding the noise with the size makes each picture the same on every run.
            QRandomGenerator random(static_cast<quint32>(size));
            for (int y = 0; y < size; ++y) {
                for (int x = 0; x < size; ++x) {
                    const int noise = static_cast<int>(random.bounded(40));
                    // Stripes are 8 pixels wide. Even stripes are opaque blue; odd stripes are
                    // noisy and half-transparent, with blue rising with x. For size 32 and x = 8,
                    // blue is 8 × 255 / 32 = 63 and alpha lies between 128 and 167.
                    picture.setPixel(x, y, (x / 8) % 2 == 0 ? qRgba(30, 90, 200, 255)
                                                            : qRgba(200 + noise, 120 + noise, x * 255 / size, 128 + noise));
                }
            }
            const QString name = QStringLiteral("icon-%1.png").arg(size);
            if (!picture.save(pathOf(name))) {
                throw std::runtime_error("cannot write the icon's picture");
            }
            pictures << name;
        }
        // png2icns takes the output name first and the pictures after it.
        run(QStringLiteral("png2icns"), QStringList{QStringLiteral("icons.icns")} + pictures);
        return bytesOf(QStringLiteral("icons.icns"));
    }();
    return made;
}

std::vector<MadeFile> fontsAndPrograms()
{
    // These six entries are always present; the Mach-O and PE entries are added only when their
    // tools are found.
    std::vector<MadeFile> made{{.kind = QStringLiteral("TrueType"), .bytes = font()},
                               {.kind = QStringLiteral("Type 1 (.pfb)"), .bytes = type1Segments()},
                               {.kind = QStringLiteral("Type 1 (.t1)"), .bytes = type1Text()},
                               {.kind = QStringLiteral("Type 1 (.pfa)"), .bytes = type1Hex()},
                               {.kind = QStringLiteral("ELF program"), .bytes = elfProgram()},
                               {.kind = QStringLiteral("ELF library"), .bytes = elfLibrary()}};
    if (canMakeMachO()) {
        made.push_back({.kind = QStringLiteral("Mach-O object"), .bytes = machO()});
        made.push_back({.kind = QStringLiteral("universal Mach-O"), .bytes = universalMachO()});
    }
    if (canMakePePrograms())
        made.push_back({.kind = QStringLiteral("PE program"), .bytes = peProgram()});
    return made;
}

std::string arArchive()
{
    static const std::string made = [] {
        // ar pads a member's data to an even length, so the 9001-byte rows.csv gets one byte of
        // padding.
        filesToPack(QStringLiteral("ar"), 9001);   // an odd size: its member is padded
        // Each file is named on its own with its relative path; "rc" creates the archive and adds
        // or replaces members.
        run(QStringLiteral("ar"), {QStringLiteral("rc"), QStringLiteral("garden.a"), QStringLiteral("ar/notes.txt"),
                                   QStringLiteral("ar/garden/rows.csv"), QStringLiteral("ar/garden/seeds.bin")});
        return bytesOf(QStringLiteral("garden.a"));
    }();
    return made;
}

std::string staticLibrary()
{
    static const std::string made = [] {
        QStringList objects;
        for (int i = 0; i < 3; ++i) {
            const QString name = QStringLiteral("part%1").arg(i);
            // part0.o, part1.o and part2.o come from programs of 10, 20 and 30 functions. Only the
            // object files on disk are used, so the returned bytes are ignored.
            compiled(QStringLiteral("g++"), {QStringLiteral("-c")}, name + QStringLiteral(".o"), 10 + 10 * i);
            objects << name + QStringLiteral(".o");
        }
        // The "s" modifier writes a symbol index into the archive.
        run(QStringLiteral("ar"), QStringList{QStringLiteral("rcs"), QStringLiteral("libparts.a")} + objects);
        return bytesOf(QStringLiteral("libparts.a"));
    }();
    return made;
}

std::string moCatalogue()
{
    static const std::string made = [] {
        // The entry with an empty msgid is the catalogue's header. It declares UTF-8, the encoding
        // of the é in the translations below.
        std::string po = "msgid \"\"\nmsgstr \"Content-Type: text/plain; charset=UTF-8\\n\"\n\n";
        for (int i = 0; i < 80; ++i) {
            const std::string n = std::to_string(i);
            // Adds 80 messages, each with a translation into French.
            po += "msgid \"Row " + n + " of sunflowers\"\nmsgstr \"Rang " + n + " de tournesols, \u00e9t\u00e9\"\n\n";
        }
        write(QStringLiteral("garden.po"), po);
        run(QStringLiteral("msgfmt"), {QStringLiteral("-o"), QStringLiteral("garden.mo"), QStringLiteral("garden.po")});
        return bytesOf(QStringLiteral("garden.mo"));
    }();
    return made;
}

std::string terminfo()
{
    static const std::string made = [] {
        // Describes a terminal with one name alias, its boolean and number capabilities, and
        // escape strings; "%i%p1%d;%p2%d" in cup is the cursor-position template.
        write(QStringLiteral("garden.ti"), "garden|a terminal of the garden,\n\tam, xenl, cols#80, lines#24, it#8,\n"
                                           "\tbel=^G, clear=\\E[H\\E[2J, cr=\\r, cub1=^H, cud1=\\n, cup=\\E[%i%p1%d;%p2%dH,\n"
                                           "\tel=\\E[K, home=\\E[H, ht=^I, ind=\\n, smso=\\E[7m, rmso=\\E[m,\n");
        run(QStringLiteral("tic"), {QStringLiteral("-o"), QStringLiteral("terminfo"), QStringLiteral("garden.ti")});
        // tic files each entry under a folder named for its first letter, so "garden" ends up in
        // terminfo/g.
        return bytesOf(QStringLiteral("terminfo/g/garden"));
    }();
    return made;
}

std::vector<MadeFile> catalogues()
{
    return {{.kind = QStringLiteral("ar"), .bytes = arArchive()},
            {.kind = QStringLiteral("static library"), .bytes = staticLibrary()},
            {.kind = QStringLiteral("gettext .mo"), .bytes = moCatalogue()},
            {.kind = QStringLiteral("terminfo"), .bytes = terminfo()}};
}

std::string pyc()
{
    static const std::string made = [] {
        // A module with a docstring and 40 functions, each with defaults, a list comprehension and
        // a dictionary holding non-ASCII text.
        std::string module = "\"\"\"Sunflowers, row by row.\"\"\"\nimport math\n\n";
        for (int i = 0; i < 40; ++i) {
            const std::string n = std::to_string(i);
            module += "def row" + n + "(heights, scale=" + n + ".5):\n    \"\"\"Row " + n +
                      ".\"\"\"\n    return [math.sqrt(h) * scale for h in heights if h > " + n +
                      "] or {'row': " + n + ", 'name': 'sunflower \u00e9t\u00e9'}\n\n";
        }
        write(QStringLiteral("garden.py"), module);
        // With doraise=True, a compile error raises an exception, Python exits non-zero, and run()
        // throws.
        run(QStringLiteral("python3"), {QStringLiteral("-c"), QStringLiteral("import py_compile; py_compile.compile('garden.py', cfile='garden.pyc', doraise=True)")});
        return bytesOf(QStringLiteral("garden.pyc"));
    }();
    return made;
}

std::string tzif()
{
    static const std::string made = [] {
        // Two rules switch summer time on and off on the last Sundays of March and October. The
        // zone's %s takes each rule's letter, giving the abbreviations CEST and CET after 1900,
        // and LMT before.
        write(QStringLiteral("zone.txt"), "Rule Garden 1990 max - Mar lastSun 1:00u 1:00 S\n"
                                          "Rule Garden 1990 max - Oct lastSun 1:00u 0 -\n"
                                          "Zone Test/Garden 0:30 - LMT 1900\n"
                                          "\t\t1:00 Garden CE%sT\n");
        run(QStringLiteral("zic"), {QStringLiteral("-d"), QStringLiteral("zoneinfo"), QStringLiteral("zone.txt")});
        // zic -d zoneinfo writes the zone Test/Garden to zoneinfo/Test/Garden.
        return bytesOf(QStringLiteral("zoneinfo/Test/Garden"));
    }();
    return made;
}

std::string gdbm()
{
    static const std::string made = [] {
        std::string commands;
        for (int i = 0; i < 300; ++i) {
            // Values are 40 to 89 characters long. Since every value is a start of the same text,
            // many share their first words.
            std::string value = variedText(40 + i % 50);
            // Newlines become spaces so that each store command stays on one line of the tool's
            // input.
            std::replace(value.begin(), value.end(), '\n', ' ');
            // The word table holds no double quotes, so the value can go between quotes as it is.
            commands += "store sunflower" + std::to_string(i) + " \"" + value + "\"\n";
        }
        write(QStringLiteral("gdbm-commands.txt"), commands);
        QProcess process;
        process.setWorkingDirectory(folder().path());
        process.setStandardInputFile(pathOf(QStringLiteral("gdbm-commands.txt")));
        // The 300 store commands are read from standard input, which is why this process is set up
        // by hand rather than through run().
        process.start(QStringLiteral("gdbmtool"), {QStringLiteral("-n"), QStringLiteral("garden.gdbm")});
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            throw std::runtime_error("gdbmtool failed (is it installed? scripts/install-deps build)");
        }
        return bytesOf(QStringLiteral("garden.gdbm"));
    }();
    return made;
}

std::string berkeleyDb()
{
    static const std::string made = [] {
        std::string pairs;
        for (int i = 0; i < 2000; ++i) {
            // Keys and values alternate line by line, which is what db_load -T reads. For i = 6,
            // the key is sunflower6 and the value is "row 6, 11 cm", since 6 × 37 = 222 and 222
            // mod 211 = 11.
            pairs += "sunflower" + std::to_string(i) + "\nrow " + std::to_string(i % 12) + ", " + std::to_string(i * 37 % 211) + " cm\n";
        }
        write(QStringLiteral("pairs.txt"), pairs);
        // -t hash makes a hash database, and -f names the input file.
        run(QStringLiteral("db_load"), {QStringLiteral("-T"), QStringLiteral("-t"), QStringLiteral("hash"), QStringLiteral("-f"),
                                        QStringLiteral("pairs.txt"), QStringLiteral("garden.db")});
        return bytesOf(QStringLiteral("garden.db"));
    }();
    return made;
}

std::string qm()
{
    static const std::string made = [] {
        // A French translation file with one context holding 60 messages.
        std::string ts = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n<TS version=\"2.1\" language=\"fr\">\n<context>\n<name>Garden</name>\n";
        for (int i = 0; i < 60; ++i) {
            const std::string n = std::to_string(i);
            ts += "<message><source>Row " + n + " of sunflowers</source><translation>Rang " + n +
                  " de tournesols</translation></message>\n";
        }
        write(QStringLiteral("garden_fr.ts"), ts + "</context>\n</TS>\n");
        // Prefers Qt 6's lrelease at its fixed path and otherwise takes whatever lrelease is found
        // on the PATH.
        const QString lrelease = QFileInfo::exists(QStringLiteral("/usr/lib/qt6/bin/lrelease"))
                                     ? QStringLiteral("/usr/lib/qt6/bin/lrelease") : QStringLiteral("lrelease");
        run(lrelease, {QStringLiteral("-silent"), QStringLiteral("garden_fr.ts"), QStringLiteral("-qm"), QStringLiteral("garden_fr.qm")});
        return bytesOf(QStringLiteral("garden_fr.qm"));
    }();
    return made;
}

std::string keyRing()
{
    // A keyring file read from the Debian system as it is; it is present only where that package
    // is installed.
    static const std::string made = testsupport::readFile(std::filesystem::path("/usr/share/keyrings/debian-archive-keyring.gpg"));
    return made;
}

std::string glibcLocale()
{
    // The LC_TIME part of glibc's compiled C.utf8 locale, read as it is.
    static const std::string made = testsupport::readFile(std::filesystem::path("/usr/lib/locale/C.utf8/LC_TIME"));
    return made;
}

std::vector<MadeFile> ownKinds()
{
    // Seven kinds; the first call builds those that run tools and reads the keyring and locale
    // files.
    return {{.kind = QStringLiteral("pyc"), .bytes = pyc()},       {.kind = QStringLiteral("TZif"), .bytes = tzif()},
            {.kind = QStringLiteral("gdbm"), .bytes = gdbm()},     {.kind = QStringLiteral("Berkeley DB"), .bytes = berkeleyDb()},
            {.kind = QStringLiteral("qm"), .bytes = qm()},         {.kind = QStringLiteral("OpenPGP"), .bytes = keyRing()},
            {.kind = QStringLiteral("glibc locale"), .bytes = glibcLocale()}};
}

} // namespace madebinaries
