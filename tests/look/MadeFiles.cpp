/*
 * Makes sample files for the look tests (pictures, a PDF, office and e-book packages, an SQLite
 * database, text, sound, video and structured text) by drawing with Qt or running command-line
 * tools, and hands each back as bytes. Every file is written into one temporary folder shared for
 * the run. run() starts a tool with that folder as its working directory and can send its standard
 * output into a file there, and bytesOf() reads the result back. Each public function keeps its
 * bytes in a function-local static, so a file is made on the first call only. pictures() and all()
 * gather the files under the names the tests use.
 */
#include "MadeFiles.h"

#include "tests/support/Files.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <stdexcept>

namespace madefiles {

namespace {

// One QTemporaryDir for the whole run, made on first use and, as a static, removed with its
// contents at exit. Every file and tool shares it, so names here must not clash unless they are
// meant to be reused, as cover.png, src.ppm and src.png are.
QTemporaryDir& folder()
{
    static QTemporaryDir dir;
    return dir;
}

// Relative names, subfolders included (such as "docx/word/document.xml"), resolve inside the
// shared folder.
QString pathOf(const QString& name)
{
    return QDir(folder().path()).filePath(name);
}

std::string bytesOf(const QString& name)
{
    return testsupport::readFile(pathOf(name).toStdU16String());
}

void write(const QString& name, const QByteArray& bytes)
{
    // Makes any subfolders the name holds before writing, so callers can name nested parts
    // directly.
    QDir().mkpath(QFileInfo(pathOf(name)).path());
    testsupport::writeFile(pathOf(name).toStdU16String(), std::string_view(bytes.constData(), bytes.size()));
}

// Runs a tool in the folder; throws, with what it said, when it cannot be run or fails.
void run(const QString& program, const QStringList& arguments, const QString& output = {})
{
    QProcess process;
    process.setWorkingDirectory(folder().path());
    // With an output name, the tool's standard output goes to that file in the folder. Tools such
    // as pamtogif, pnmquant and ppmtobmp write only there.
    if (!output.isEmpty()) {
        process.setStandardOutputFile(pathOf(output));
    }
    process.start(program, arguments);
    // A tool that does not start, runs past 60 seconds, crashes or exits non-zero throws. The
    // message joins the tool's standard error with Qt's error text, which covers a program that
    // was not found.
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        throw std::runtime_error((program + QStringLiteral(" failed (is it installed? scripts/install-deps build): ") +
                                  QString::fromLocal8Bit(process.readAllStandardError()) + process.errorString())
                                     .toStdString());
    }
}

// A picture with the detail of a photograph: gradients, shapes and noise.
QImage picture(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    // A fixed seed gives the same pixels on every run.
    QRandomGenerator random(1998);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int noise = static_cast<int>(random.bounded(40));
            // Each channel is a ramp plus noise of 0 to 39, wrapped at 256. At x = 160 of a
            // 320-wide picture, red is 160 * 255 / 320 = 127 plus the noise.
            image.setPixel(x, y, qRgb((x * 255 / width + noise) % 256, (y * 255 / height + noise) % 256,
                                      ((x + y) * 3 + noise) % 256));
        }
    }
    // The ellipse and text are painted after the noise, over it, so they break up the gradients.
    QPainter painter(&image);
    painter.setBrush(Qt::yellow);
    painter.drawEllipse(width / 4, height / 4, width / 2, height / 2);
    painter.drawText(10, 20, QStringLiteral("Sunflowers, August"));
    return image;
}

std::string xmlText(const char* root, int paragraphs)
{
    // Builds an XML declaration, then `paragraphs` identical sentences numbered from 0, each
    // inside <p>, with `root` as both the opening and the closing tag. Each paragraph adds roughly
    // 130 bytes.
    std::string xml = std::string("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<") + root + ">\n";
    for (int i = 0; i < paragraphs; ++i) {
        xml += "  <p>Paragraph " + std::to_string(i) + ": the sunflowers were planted in rows of twelve, "
               "and the notes say how tall each grew by the end of August.</p>\n";
    }
    return xml + "</" + root + ">\n";
}

} // namespace

static std::string makeJpeg()
{
    // 320 by 240 at quality 85, written by Qt's own JPEG writer to a file and read back from it.
    if (!picture(320, 240).save(pathOf(QStringLiteral("photo.jpg")), "JPEG", 85)) {
        throw std::runtime_error("Qt's JPEG writer failed");
    }
    return bytesOf(QStringLiteral("photo.jpg"));
}

static std::string makeLargeJpeg()
{
    // A far larger picture at higher quality, so this file is much bigger than the small one.
    if (!picture(1600, 1200).save(pathOf(QStringLiteral("large.jpg")), "JPEG", 95)) {
        throw std::runtime_error("Qt's JPEG writer failed");
    }
    return bytesOf(QStringLiteral("large.jpg"));
}

static std::string makePng()
{
    if (!picture(200, 150).save(pathOf(QStringLiteral("picture.png")), "PNG")) {
        throw std::runtime_error("Qt's PNG writer failed");
    }
    return bytesOf(QStringLiteral("picture.png"));
}

static std::string makeGif()
{
    // A GIF holds at most 256 colours.
    const QImage fewColours = picture(160, 120).convertToFormat(QImage::Format_Indexed8).convertToFormat(QImage::Format_RGB32);
    // PPM is written because pamtogif reads netpbm formats. Its standard output becomes
    // picture.gif.
    if (!fewColours.save(pathOf(QStringLiteral("picture.ppm")), "PPM")) {
        throw std::runtime_error("Qt's PPM writer failed");
    }
    run(QStringLiteral("pamtogif"), {QStringLiteral("picture.ppm")}, QStringLiteral("picture.gif"));
    return bytesOf(QStringLiteral("picture.gif"));
}

static std::string makePdf()
{
    {
        // The writer and painter live in this block so that their destruction ends the painting
        // and finishes the PDF before its bytes are read.
        QPdfWriter writer(pathOf(QStringLiteral("letter.pdf")));
        writer.setTitle(QStringLiteral("Sunflowers"));
        QPainter painter(&writer);
        for (int line = 0; line < 40; ++line) {
            painter.drawText(200, 300 + line * 250,
                             QStringLiteral("Line %1: the sunflowers grew tall by the end of August.").arg(line));
        }
        painter.drawImage(QRect(200, 11000, 2000, 1500), picture(80, 60));
    }
    return bytesOf(QStringLiteral("letter.pdf"));
}

static std::string makeDocx()
{
    // A minimal package: the content-types part, an empty relationships part and a document of 300
    // paragraphs, each written under docx/ before zipping.
    write(QStringLiteral("docx/[Content_Types].xml"),
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/"
          "content-types\"><Default Extension=\"xml\" ContentType=\"application/xml\"/><Override "
          "PartName=\"/word/document.xml\" ContentType=\"application/"
          "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>\n");
    write(QStringLiteral("docx/_rels/.rels"), "<?xml version=\"1.0\"?>\n<Relationships/>\n");
    write(QStringLiteral("docx/word/document.xml"), QByteArray::fromStdString(xmlText("w:document", 300)));
    QProcess process;
    // zip runs from inside docx/ so that entry names start at the package root. It writes
    // ../report.docx into the shared folder, where bytesOf() finds it. -X leaves out extra file
    // attributes.
    process.setWorkingDirectory(pathOf(QStringLiteral("docx")));
    process.start(QStringLiteral("zip"), {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-r"),
                                          QStringLiteral("../report.docx"), QStringLiteral("[Content_Types].xml"),
                                          QStringLiteral("_rels"), QStringLiteral("word")});
    if (!process.waitForFinished(60000) || process.exitCode() != 0) {
        throw std::runtime_error("zip failed (is it installed? scripts/install-deps build)");
    }
    return bytesOf(QStringLiteral("report.docx"));
}

namespace {

// An OpenDocument or EPUB file: its "mimetype" first and stored, then the rest compressed.
std::string packageWithMimetype(const QString& name, const QByteArray& mimetype, const QString& contentName,
                                const std::string& content)
{
    // The parts go in a folder named after the file plus ".d", and zip runs inside it so that
    // entry names are relative to the package.
    const QString dir = name + QStringLiteral(".d");
    write(dir + QStringLiteral("/mimetype"), mimetype);
    write(dir + QStringLiteral("/META-INF/container.xml"), "<?xml version=\"1.0\"?>\n<container/>\n");
    write(dir + QLatin1Char('/') + contentName, QByteArray::fromStdString(content));
    // There are two zip runs, in this order. The first makes the archive with mimetype alone,
    // stored uncompressed by -0, so it is the first entry. The second adds META-INF and the
    // content, compressed. Swapping the runs would put mimetype after the other entries.
    for (const QStringList& arguments :
         {QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-0"), QStringLiteral("../") + name,
                      QStringLiteral("mimetype")},
          QStringList{QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-r"), QStringLiteral("../") + name,
                      QStringLiteral("META-INF"), contentName}}) {
        QProcess process;
        process.setWorkingDirectory(pathOf(dir));
        process.start(QStringLiteral("zip"), arguments);
        if (!process.waitForFinished(60000) || process.exitCode() != 0) {
            throw std::runtime_error("zip failed (is it installed? scripts/install-deps build)");
        }
    }
    return bytesOf(name);
}

} // namespace

static std::string makeOdt()
{
    // 200 paragraphs of content under the OpenDocument text type.
    return packageWithMimetype(QStringLiteral("notes.odt"), "application/vnd.oasis.opendocument.text",
                               QStringLiteral("content.xml"), xmlText("office:document-content", 200));
}

static std::string makeEpub()
{
    // 400 paragraphs in one XHTML-named chapter, under the EPUB type.
    return packageWithMimetype(QStringLiteral("book.epub"), "application/epub+zip", QStringLiteral("chapter1.xhtml"),
                               xmlText("html", 400));
}

static std::string makeSqlite()
{
    // sqlite3 takes the database file and the SQL as arguments. The recursive query counts i from
    // 1 to 2000 and inserts one row each, so the table holds 2000 rows with heights of i * 0.37,
    // plus an index on name. CREATE TABLE would fail on a second run against the same file, which
    // the static in sqlite() prevents.
    run(QStringLiteral("sqlite3"),
        {QStringLiteral("garden.sqlite"),
         QStringLiteral("CREATE TABLE plant(id INTEGER PRIMARY KEY, name TEXT, height REAL, planted TEXT);"
                        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000) "
                        "INSERT INTO plant(name, height, planted) SELECT 'sunflower ' || i, i * 0.37, "
                        "'2026-04-' || (i % 28 + 1) FROM n;"
                        "CREATE INDEX plant_name ON plant(name);")});
    return bytesOf(QStringLiteral("garden.sqlite"));
}

static std::string makeText()
{
    std::string words;
    // Lines are added whole until the text reaches 40000 bytes, so it ends on a newline a little
    // past that. It is built in memory and written to no file.
    for (int i = 0; words.size() < 40000; ++i) {
        words += "Day " + std::to_string(i) + ": the sunflowers grew; Zoë measured them at dawn, café au lait "
                 "in hand (\xE2\x80\x9Ctall as a door\xE2\x80\x9D).\n";
    }
    return words;
}

// Sound and video: ffmpeg, from sound and pictures made here.
namespace {

std::string ffmpeg(const QString& name, const QStringList& arguments)
{
    // -y lets ffmpeg replace an existing output, and -loglevel error keeps standard error to real
    // failures for run()'s message. The output name comes last, and its extension picks the
    // container.
    run(QStringLiteral("ffmpeg"), QStringList{QStringLiteral("-hide_banner"), QStringLiteral("-loglevel"),
                                              QStringLiteral("error"), QStringLiteral("-y")} +
                                      arguments + QStringList{name});
    return bytesOf(name);
}

// A few seconds of sound: a tone and noise, which compresses as music does, and a title; with a
// cover picture as a third input where one is named.
QStringList sound(int seconds, const QString& picture = {})
{
    // Inputs 0 and 1 are the tone and the noise from lavfi. A named picture comes next, as input
    // 2, mapped and copied without re-encoding. amix mixes the two sound inputs into [out], made
    // stereo at 44100 Hz. Callers append codec options afterwards.
    const QString s = QString::number(seconds);
    const QStringList withPicture{QStringLiteral("-i"), picture, QStringLiteral("-map"), QStringLiteral("2"),
                                  QStringLiteral("-c:v"), QStringLiteral("copy")};
    return QStringList{QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=") + s,
            QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("anoisesrc=a=0.1:seed=7:d=") + s} +
           (picture.isEmpty() ? QStringList() : withPicture.mid(0, 2)) +
           (picture.isEmpty() ? QStringList() : withPicture.mid(2)) + QStringList{
            QStringLiteral("-filter_complex"), QStringLiteral("amix=inputs=2[out]"), QStringLiteral("-map"), QStringLiteral("[out]"),
            QStringLiteral("-ac"), QStringLiteral("2"),
            QStringLiteral("-ar"), QStringLiteral("44100"), QStringLiteral("-metadata"), QStringLiteral("title=Sunflowers")};
}

// Moving pictures of a test pattern, with sound.
QStringList moving(int seconds)
{
    // A 160 by 120 test pattern at 10 frames a second, and a tone of the same length. With no
    // -map, ffmpeg picks one video and one audio stream itself.
    const QString s = QString::number(seconds);
    return {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
            QStringLiteral("testsrc=size=160x120:rate=10:duration=") + s, QStringLiteral("-f"), QStringLiteral("lavfi"),
            QStringLiteral("-i"), QStringLiteral("sine=frequency=440:duration=") + s};
}

// A cover picture, large enough to fill the head of what it is put in.
QString cover()
{
    const QString name = QStringLiteral("cover.png");
    // Made only when absent, so mp3WithCover() and flacWithCover() share one file. The returned
    // name is relative because ffmpeg runs in the folder.
    if (!QFile::exists(pathOf(name)) && !picture(320, 240).save(pathOf(name), "PNG")) {
        throw std::runtime_error("Qt's PNG writer failed");
    }
    return name;
}

} // namespace

std::string mp3()
{
    static const std::string made = ffmpeg(QStringLiteral("music.mp3"), sound(4) + QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame")});
    return made;
}

std::string mp3WithCover()
{
    // cover() runs while the argument list is built, so the picture exists before ffmpeg starts.
    // The tags are written as ID3v2.3.
    static const std::string made =
        ffmpeg(QStringLiteral("covered.mp3"), sound(4, cover()) + QStringList{QStringLiteral("-c:a"), QStringLiteral("libmp3lame"),
                                                                             QStringLiteral("-id3v2_version"), QStringLiteral("3")});
    return made;
}

std::string adts()
{
    static const std::string made = ffmpeg(QStringLiteral("music.aac"), sound(4) + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")});
    return made;
}

std::string vorbis()
{
    static const std::string made = ffmpeg(QStringLiteral("music.ogg"), sound(4) + QStringList{QStringLiteral("-c:a"), QStringLiteral("libvorbis")});
    return made;
}

std::string opus()
{
    // Opus takes only a few rates, such as 48000 Hz, and not 44100. This -ar comes after
    // sound()'s, and for the same output ffmpeg uses the last one given.
    static const std::string made = ffmpeg(QStringLiteral("music.opus"), sound(4) + QStringList{QStringLiteral("-ar"), QStringLiteral("48000"),
                                                                                           QStringLiteral("-c:a"), QStringLiteral("libopus")});
    return made;
}

std::string flac()
{
    // No codec is named here, or for WAV and AIFF: ffmpeg uses the default codec of the container
    // its extension picks.
    static const std::string made = ffmpeg(QStringLiteral("music.flac"), sound(2));
    return made;
}

std::string flacWithCover()
{
    static const std::string made =
        ffmpeg(QStringLiteral("covered.flac"), sound(2, cover()) + QStringList{QStringLiteral("-disposition:v"),
                                                                              QStringLiteral("attached_pic")});
    return made;
}

std::string wav()
{
    static const std::string made = ffmpeg(QStringLiteral("music.wav"), sound(2));
    return made;
}

std::string aiff()
{
    static const std::string made = ffmpeg(QStringLiteral("music.aiff"), sound(2));
    return made;
}

std::string m4a()
{
    static const std::string made = ffmpeg(QStringLiteral("music.m4a"), sound(4) + QStringList{QStringLiteral("-c:a"), QStringLiteral("aac")});
    return made;
}

std::string mp4()
{
    // H.264 in 4:2:0 with AAC sound. +faststart moves the file's index to the front once writing
    // is done.
    static const std::string made =
        ffmpeg(QStringLiteral("film.mp4"), moving(3) + QStringList{QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-pix_fmt"),
                                                                   QStringLiteral("yuv420p"), QStringLiteral("-c:a"), QStringLiteral("aac"),
                                                                   QStringLiteral("-movflags"), QStringLiteral("+faststart")});
    return made;
}

std::string mov()
{
    static const std::string made =
        ffmpeg(QStringLiteral("film.mov"), moving(3) + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"),
                                                                   QStringLiteral("pcm_s16le")});
    return made;
}

std::string mkv()
{
    static const std::string made =
        ffmpeg(QStringLiteral("film.mkv"), moving(3) + QStringList{QStringLiteral("-c:v"), QStringLiteral("mpeg4"), QStringLiteral("-c:a"),
                                                                   QStringLiteral("libvorbis")});
    return made;
}

std::string webm()
{
    static const std::string made =
        ffmpeg(QStringLiteral("film.webm"), moving(3) + QStringList{QStringLiteral("-c:v"), QStringLiteral("libvpx"), QStringLiteral("-c:a"),
                                                                    QStringLiteral("libopus")});
    return made;
}

// Structured text: JSON of CJK text, XML, SVG.
std::string json()
{
    // Built once by a lambda: a title and 400 day entries, each after the first preceded by a
    // comma, so the array stays valid JSON. std::to_string of a double gives six decimals, so day
    // 3's height is "1.110000".
    static const std::string made = [] {
        std::string j = "{\n  \"title\": \"\xE5\x90\x91\xE6\x97\xA5\xE8\x91\xB5\",\n  \"days\": [\n";
        for (int i = 0; i < 400; ++i) {
            j += std::string(i == 0 ? "" : ",\n") + "    {\"day\": " + std::to_string(i) +
                 ", \"height\": " + std::to_string(i * 0.37) + ", \"note\": \"\xE5\x90\x91\xE6\x97\xA5\xE8\x91\xB5"
                 "\xE3\x81\x8C\xE8\x82\xB2\xE3\x81\xA4\xE3\x80\x82\xE6\x9C\x9D\xE3\x81\xAB\xE6\xB8\xAC\xE3\x82\x8B\", \"ok\": true}";
        }
        return j + "\n  ]\n}\n";
    }();
    return made;
}

std::string xml()
{
    // 300 paragraphs under a root named "garden".
    static const std::string made = xmlText("garden", 300);
    return made;
}

std::string svg()
{
    static const std::string made = [] {
        // 200 yellow circles on a 400 by 300 canvas, with cx = 2i mod 400, cy = 7i mod 300 and r
        // from 3 to 11. For i = 50, that is (100, 50) with radius 3 + 50 % 9 = 8. The title
        // escapes its ampersand as &amp; to stay valid XML.
        std::string s = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"400\" "
                        "height=\"300\">\n  <title>Sunflowers &amp; rows</title>\n";
        for (int i = 0; i < 200; ++i) {
            s += "  <circle cx=\"" + std::to_string(i * 2 % 400) + "\" cy=\"" + std::to_string(i * 7 % 300) +
                 "\" r=\"" + std::to_string(3 + i % 9) + "\" fill=\"#e0b020\"/>\n";
        }
        return s + "</svg>\n";
    }();
    return made;
}

// More pictures: bitmaps, TIFF, WebP and icons, by netpbm, ImageMagick, ffmpeg and Qt, each from a
// picture made here.
namespace {

// The picture as a file for the tools to read: PPM, or PNG with an alpha channel.
QString source(const QString& name)
{
    // Made only when absent, so every picture built from "src.ppm" or "src.png" shares one source.
    // Qt picks the format from the suffix.
    if (!QFile::exists(pathOf(name))) {
        QImage image = picture(120, 90);
        if (name.endsWith(QLatin1String(".png"))) {
            // For PNG, alpha runs as (2x + y) mod 256 while the colour bits are kept. At x = 100,
            // y = 80, alpha is 280 mod 256 = 24.
            image = image.convertToFormat(QImage::Format_ARGB32);
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    image.setPixel(x, y, (image.pixel(x, y) & 0x00FFFFFFu) | static_cast<QRgb>((x * 2 + y) % 256) << 24);
                }
            }
        }
        if (!image.save(pathOf(name))) {
            throw std::runtime_error("Qt's image writer failed");
        }
    }
    return name;
}

std::string tool(const QString& program, const QStringList& arguments, const QString& name, const QString& toOutput = {})
{
    // `name` is the file read back. Tools that write to standard output pass the same name again
    // as `toOutput`. ImageMagick's convert names its output among its arguments and passes none.
    run(program, arguments, toOutput);
    return bytesOf(name);
}

std::string qtImage(const QString& name, const char* format)
{
    // Qt's own writer for the given format, from a 120 by 90 picture.
    if (!picture(120, 90).save(pathOf(name), format)) {
        throw std::runtime_error(std::string("Qt's image writer failed for ") + format);
    }
    return bytesOf(name);
}

} // namespace

std::string bmp()
{
    static const std::string made = qtImage(QStringLiteral("qt.bmp"), "BMP");
    return made;
}

std::string bmpPalette()
{
    static const std::string made = [] {
        // pnmquant cuts the source to 16 colours, which fit the 4 bits per pixel that ppmtobmp
        // -bpp=4 writes. Both tools write to standard output, sent to few.ppm and four.bmp.
        run(QStringLiteral("pnmquant"), {QStringLiteral("16"), source(QStringLiteral("src.ppm"))}, QStringLiteral("few.ppm"));
        return tool(QStringLiteral("ppmtobmp"), {QStringLiteral("-bpp=4"), QStringLiteral("few.ppm")}, QStringLiteral("four.bmp"),
                    QStringLiteral("four.bmp"));
    }();
    return made;
}

std::string bmpRunLength()
{
    // 60 colours as a palette leave one byte per pixel. The BMP3: prefix with -compress RLE asks
    // ImageMagick for a version 3 BMP compressed in runs.
    static const std::string made =
        tool(QStringLiteral("convert"), {source(QStringLiteral("src.ppm")), QStringLiteral("-colors"), QStringLiteral("60"),
                                         QStringLiteral("-type"), QStringLiteral("palette"), QStringLiteral("-compress"),
                                         QStringLiteral("RLE"), QStringLiteral("BMP3:rle.bmp")},
             QStringLiteral("rle.bmp"));
    return made;
}

std::string bmpWithAlpha()
{
    // Made from the PNG source, the one with an alpha channel.
    static const std::string made =
        tool(QStringLiteral("convert"), {source(QStringLiteral("src.png")), QStringLiteral("alpha.bmp")}, QStringLiteral("alpha.bmp"));
    return made;
}

std::string tiff()
{
    // pnmtotiff writes to standard output. Here it gets no compression option, while tiffLzw()
    // adds -lzw.
    static const std::string made = tool(QStringLiteral("pnmtotiff"), {source(QStringLiteral("src.ppm"))},
                                         QStringLiteral("plain.tif"), QStringLiteral("plain.tif"));
    return made;
}

std::string tiffLzw()
{
    static const std::string made = tool(QStringLiteral("pnmtotiff"), {QStringLiteral("-lzw"), source(QStringLiteral("src.ppm"))},
                                         QStringLiteral("lzw.tif"), QStringLiteral("lzw.tif"));
    return made;
}

std::string tiffDeflate()
{
    // ffmpeg's TIFF encoder, told to compress with deflate. The input is a file here, not a lavfi
    // source.
    static const std::string made =
        ffmpeg(QStringLiteral("deflate.tiff"), {QStringLiteral("-i"), source(QStringLiteral("src.ppm")),
                                                QStringLiteral("-compression_algo"), QStringLiteral("deflate")});
    return made;
}

std::string tiffPackBits()
{
    static const std::string made =
        tool(QStringLiteral("convert"), {source(QStringLiteral("src.png")), QStringLiteral("-compress"),
                                         QStringLiteral("RLE"), QStringLiteral("packbits.tif")},
             QStringLiteral("packbits.tif"));
    return made;
}

std::string webpLossy()
{
    // libwebp with no further options gives lossy WebP. webpLossless() adds -lossless 1.
    static const std::string made =
        ffmpeg(QStringLiteral("lossy.webp"), {QStringLiteral("-i"), source(QStringLiteral("src.ppm")), QStringLiteral("-c:v"),
                                              QStringLiteral("libwebp")});
    return made;
}

std::string webpLossless()
{
    static const std::string made =
        ffmpeg(QStringLiteral("lossless.webp"), {QStringLiteral("-i"), source(QStringLiteral("src.ppm")), QStringLiteral("-c:v"),
                                                 QStringLiteral("libwebp"), QStringLiteral("-lossless"), QStringLiteral("1")});
    return made;
}

std::string webpWithAlpha()
{
    // Made from the PNG source, so there is an alpha channel for the WebP to hold.
    static const std::string made =
        tool(QStringLiteral("convert"), {source(QStringLiteral("src.png")), QStringLiteral("alpha.webp")}, QStringLiteral("alpha.webp"));
    return made;
}

std::string webpAnimated()
{
    // One second at 4 frames a second gives four frames of 96 by 72. -loop 0 asks for endless
    // repeating.
    static const std::string made =
        ffmpeg(QStringLiteral("animated.webp"),
               {QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"), QStringLiteral("testsrc=size=96x72:rate=4:duration=1"),
                QStringLiteral("-c:v"), QStringLiteral("libwebp_anim"), QStringLiteral("-loop"), QStringLiteral("0")});
    return made;
}

std::string icon()
{
    // icon:auto-resize makes three sizes (48, 32 and 16) from the one source, all in the one ICO
    // file.
    static const std::string made =
        tool(QStringLiteral("convert"), {source(QStringLiteral("src.png")), QStringLiteral("-define"),
                                         QStringLiteral("icon:auto-resize=48,32,16"), QStringLiteral("bitmaps.ico")},
             QStringLiteral("bitmaps.ico"));
    return made;
}

std::string iconWithPng()
{
    // ffmpeg's ICO output with the png codec stores one 64 by 64 image as PNG inside the icon, in
    // RGBA so the alpha is kept.
    static const std::string made =
        ffmpeg(QStringLiteral("png.ico"), {QStringLiteral("-i"), source(QStringLiteral("src.png")), QStringLiteral("-vf"),
                                           QStringLiteral("scale=64:64"), QStringLiteral("-c:v"), QStringLiteral("png"),
                                           QStringLiteral("-pix_fmt"), QStringLiteral("rgba")});
    return made;
}

std::string xpm()
{
    // 40 colours keep the XPM's colour table short.
    static const std::string made =
        tool(QStringLiteral("convert"), {source(QStringLiteral("src.ppm")), QStringLiteral("-colors"), QStringLiteral("40"),
                                         QStringLiteral("picture.xpm")},
             QStringLiteral("picture.xpm"));
    return made;
}

std::string fits()
{
    static const std::string made = tool(QStringLiteral("convert"), {source(QStringLiteral("src.ppm")), QStringLiteral("picture.fits")},
                                         QStringLiteral("picture.fits"));
    return made;
}

std::vector<MadeFile> pictures()
{
    // Building this list calls every maker, in this order, and makes any picture not yet made. One
    // missing tool therefore fails the whole list.
    return {{QStringLiteral("BMP"), bmp()},          {QStringLiteral("BMP 4-bit"), bmpPalette()},
            {QStringLiteral("BMP RLE8"), bmpRunLength()}, {QStringLiteral("BMP alpha"), bmpWithAlpha()},
            {QStringLiteral("TIFF"), tiff()},        {QStringLiteral("TIFF LZW"), tiffLzw()},
            {QStringLiteral("TIFF Deflate"), tiffDeflate()}, {QStringLiteral("TIFF PackBits"), tiffPackBits()},
            {QStringLiteral("WebP"), webpLossy()},   {QStringLiteral("WebP lossless"), webpLossless()},
            {QStringLiteral("WebP alpha"), webpWithAlpha()}, {QStringLiteral("WebP animated"), webpAnimated()},
            {QStringLiteral("ICO"), icon()},         {QStringLiteral("ICO PNG"), iconWithPng()},
            {QStringLiteral("XPM"), xpm()},          {QStringLiteral("FITS"), fits()}};
}

// Each made once per run: the tools would add to what is there.
std::string largeJpeg()
{
    // If a maker throws, the static stays unset and the next call tries again, in the same folder
    // and over whatever the failed attempt left there.
    static const std::string made = makeLargeJpeg();
    return made;
}

std::string jpeg()
{
    static const std::string made = makeJpeg();
    return made;
}

std::string png()
{
    static const std::string made = makePng();
    return made;
}

std::string gif()
{
    static const std::string made = makeGif();
    return made;
}

std::string pdf()
{
    static const std::string made = makePdf();
    return made;
}

std::string docx()
{
    static const std::string made = makeDocx();
    return made;
}

std::string odt()
{
    static const std::string made = makeOdt();
    return made;
}

std::string epub()
{
    static const std::string made = makeEpub();
    return made;
}

std::string sqlite()
{
    static const std::string made = makeSqlite();
    return made;
}

std::string text()
{
    static const std::string made = makeText();
    return made;
}

std::vector<MadeFile> all()
{
    // Each entry makes its file on first use. The strings are the kind names the tests match on.
    return {{QStringLiteral("JPEG"), jpeg()}, {QStringLiteral("PNG"), png()},   {QStringLiteral("GIF"), gif()},
            {QStringLiteral("PDF"), pdf()},   {QStringLiteral("docx"), docx()}, {QStringLiteral("odt"), odt()},
            {QStringLiteral("epub"), epub()}, {QStringLiteral("SQLite"), sqlite()},
            {QStringLiteral("text"), text()},
            // sound, video, more pictures, structured text
            {QStringLiteral("MP3"), mp3()}, {QStringLiteral("MP3+pic"), mp3WithCover()},
            {QStringLiteral("AAC"), adts()}, {QStringLiteral("Vorbis"), vorbis()}, {QStringLiteral("Opus"), opus()},
            {QStringLiteral("FLAC"), flac()}, {QStringLiteral("FLAC+pic"), flacWithCover()},
            {QStringLiteral("WAV"), wav()}, {QStringLiteral("AIFF"), aiff()},
            {QStringLiteral("M4A"), m4a()}, {QStringLiteral("MP4"), mp4()}, {QStringLiteral("MOV"), mov()},
            {QStringLiteral("MKV"), mkv()}, {QStringLiteral("WebM"), webm()},
            {QStringLiteral("JSON"), json()}, {QStringLiteral("XML"), xml()}, {QStringLiteral("SVG"), svg()}};
}

} // namespace madefiles
