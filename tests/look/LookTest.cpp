// The look before a decode judged by the structure of the kind its start names: each kind's rule
// with its own table of cases, on real files made by real tools; how many near-misses of a
// password it catches, kind by kind; and that it asks nothing with the right password of real
// files found on this machine.

#include "look/FileLook.h"

#include "MadeFiles.h"
#include "NearMisses.h"
#include "ReferenceCipher.h"
#include "tests/support/Files.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

using look::Doubt;

namespace {

const std::string kPassword = "Sunflower1998";   // 13 characters
// A password whose typos may lie past the bytes that name a kind: its first 24 bytes decode right.
const std::string kLongPassword = "SunflowerFieldAugust1998";

QByteArray qbytes(const std::string& s)
{
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Damages, each to a copy.
std::string changed(std::string bytes, std::size_t at, std::string_view with)
{
    bytes.replace(at, with.size(), with);
    return bytes;
}

// Every thirteenth byte from `from` to `to` made `with`.
std::string everyThirteenth(std::string bytes, std::size_t from, std::size_t to, char with)
{
    for (std::size_t i = from; i < to; i += 13) {
        bytes[i] = with;
    }
    return bytes;
}

// Every byte from `from` on at the position of the password that `from` is at, made `with`: what a
// password one character off leaves wrong (its chunks are 4096 - L mod 13 bytes, and the password
// starts again in each).
std::string atOnePasswordPosition(std::string bytes, std::size_t from, char with)
{
    const std::size_t chunk = std::min<std::size_t>(4096 - bytes.size() % 13, bytes.size());
    const std::size_t position = from % chunk % 13;
    for (std::size_t i = from; i < bytes.size(); ++i) {
        if (i % chunk % 13 == position) {
            bytes[i] = with;
        }
    }
    return bytes;
}

std::string cut(const std::string& bytes, std::size_t count)
{
    return bytes.substr(0, bytes.size() - count);
}

// Where `what` first (or, with `last`, last) is in `bytes`; fails the test where it is not.
std::size_t where(const std::string& bytes, std::string_view what, bool last = false)
{
    const std::size_t at = last ? bytes.rfind(what) : bytes.find(what);
    if (at == std::string::npos) {
        throw std::runtime_error("the made file lacks " + std::string(what));
    }
    return at;
}

using nearmiss::nearMisses;

// A few hundred bytes of text written by hand.
std::string shortNote()
{
    return "Dear Margaret,\n\nThank you for the seeds you sent in March. The sunflowers came up along the "
           "south fence and the tallest one is now taller than the shed. Tom says we should enter it at "
           "the county fair next month, but I think it would not survive the trip in the back of the van.\n\n"
           "Could you send the name of the variety? I would like to order more for next spring.\n\n"
           "With love,\nJoan\n";
}

// UTF-8 text in UTF-16 or UTF-32 (`width` 2 or 4 bytes a code unit) with its byte-order mark.
// `utf8` in UTF-16 or UTF-32 (`width` bytes a unit), with a byte-order mark or (`marked` false)
// without one.
std::string wide(const std::string& utf8, int width, bool bigEndian, bool marked = true)
{
    const QString text = QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
    std::vector<char32_t> units;
    if (marked) {
        units.push_back(0xFEFF);
    }
    if (width == 2) {
        for (const QChar c : text) {
            units.push_back(c.unicode());
        }
    } else {
        for (const char32_t c : text.toUcs4()) {
            units.push_back(c);
        }
    }
    std::string bytes;
    for (const char32_t unit : units) {
        for (int k = 0; k < width; ++k) {
            const int shift = 8 * (bigEndian ? width - 1 - k : k);
            bytes += static_cast<char>((unit >> shift) & 0xFF);
        }
    }
    return bytes;
}

} // namespace

class TestLook : public QObject {
    Q_OBJECT

private:
    QString path(const QString& name) const { return QDir(dir_->path()).filePath(name); }

    // `plain` encoded with `encodedWith`, then looked at to decode with `password`.
    look::Look decodeLook(const std::string& plain, const std::string& password = kPassword,
                          const std::string& encodedWith = kPassword)
    {
        const QString file = path(QStringLiteral("file"));
        testsupport::writeFile(file.toStdU16String(), reference::transformedBytes(plain, encodedWith));
        return look::lookBeforeRewrite(file.toStdU16String(), password, look::Direction::Decode,
                                       rewriteStoreless());
    }

    // The journals of this test's own: none are ever made by a look.
    std::shared_ptr<rewrite::journal::JournalStore> rewriteStoreless() const
    {
        return rewrite::journal::folderStore(path(QStringLiteral("state")).toStdU16String());
    }

    // With `right`, `plain` raises no question; and of the near-misses of `right` of its length that
    // leave it of the same kind but not as it was, at least the share `leastShareCaught` raises one
    // (1: every one; 0: none is asked of them).
    void verifyQuestionsAsked(const std::string& plain, const std::string& right, double leastShareCaught)
    {
        const look::Look seen = decodeLook(plain, right, right);
        QVERIFY2(seen.doubt == Doubt::None, seen.fault.c_str());
        if (leastShareCaught == 0) {
            return;
        }
        const std::string encoded = reference::transformedBytes(plain, right);
        int stillSameKind = 0;
        int unknown = 0;   // near-misses that leave no known kind (UTF-32 past U+10FFFF), each doubted
        QStringList through;
        for (const auto& [how, miss] : nearMisses(right)) {
            const std::string decoded = reference::transformedBytes(encoded, miss);
            if (miss.size() != right.size() || decoded == plain) {
                continue;
            }
            const look::FileKind kind = look::kindOf(decoded);
            if (kind.mimeType != look::kindOf(plain).mimeType) {
                if (!kind.known) {
                    ++unknown;
                    QVERIFY2(decodeLook(plain, miss, right).doubt != Doubt::None, miss.c_str());
                }
                continue;
            }
            ++stillSameKind;
            if (decodeLook(plain, miss, right).doubt == Doubt::None) {
                through << QString::fromStdString(miss);
            }
        }
        QVERIFY(stillSameKind + unknown > 0);
        const QString what = QString::number(through.size()) + QStringLiteral(" of ") +
                             QString::number(stillSameKind) + QStringLiteral(" let through: ") +
                             through.join(QStringLiteral(", "));
        if (leastShareCaught == 1.0) {
            QVERIFY2(through.isEmpty(), qPrintable(what));
        } else {
            QVERIFY2(stillSameKind - through.size() >= leastShareCaught * stillSameKind, qPrintable(what));
        }
    }

    // The common columns of the rules' tables: the file's bytes, and the fault expected in the
    // rule's words (empty: the rest agrees, no question; "*": any fault).
    static void columns()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fault");
    }

    void judge()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fault);
        const look::Look seen = decodeLook(bytes.toStdString());
        QVERIFY2(seen.after.known, qPrintable(seen.after.mimeType));
        if (fault.isEmpty()) {
            QVERIFY2(seen.fault.empty(), seen.fault.c_str());
            QCOMPARE(seen.doubt, Doubt::None);
        } else {
            QCOMPARE(seen.doubt, Doubt::RestDoesNotDecode);
            QVERIFY2(fault == QLatin1String("*") || QString::fromStdString(seen.fault).contains(fault),
                     seen.fault.c_str());
        }
    }

    std::unique_ptr<QTemporaryDir> dir_;

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void jpegRule_data()
    {
        columns();
        const std::string j = madefiles::jpeg();
        const std::size_t scan = where(j, "\xFF\xDA") + 2 + 12;   // after a scan header of three components
        QTest::newRow("as Qt writes it") << qbytes(j) << "";
        QTest::newRow("zeros after the end") << qbytes(j + std::string(16, '\0')) << "";
        QTest::newRow("a Huffman table's count") << qbytes(changed(j, where(j, "\xFF\xC4") + 6, "\x7F")) << "Huffman";
        QTest::newRow("a frame's components") << qbytes(changed(j, where(j, "\xFF\xC0") + 9, "\x05")) << "frame";
        QTest::newRow("no marker after 0xFF in the coded data")
            << qbytes(changed(j, scan + 500, "\xFF\x37")) << "marker";
        QTest::newRow("a restart marker out of turn") << qbytes(changed(j, scan + 500, "\xFF\xD3")) << "restart";
        QTest::newRow("cut short") << qbytes(cut(j, 300)) << "end-of-image";
        // What follows the end is judged as what it is: a motion photo's video, a line of text.
        QTest::newRow("text after the end") << qbytes(j + "Saved by a scanner, 1998\n") << "";
        QTest::newRow("a video after the end (a motion photo)") << qbytes(j + madefiles::mp4()) << "";
        const std::string mp4 = madefiles::mp4();
        QTest::newRow("a video after the end, its boxes broken")
            << qbytes(j + changed(mp4, where(mp4, "moov") - 2, "\x7F")) << "after the end";
        QTest::newRow("bytes of no kind after an end, and the file ending as a JPEG does")
            << qbytes(j + testsupport::randomBytes(300, 3) + "\xFF\xD9") << "before the one the file ends with";
        // A photograph larger than what is read: its tail and samples are coded data.
        const std::string large = madefiles::largeJpeg();
        QVERIFY(large.size() > look::kHeadJudged + look::kTailJudged);
        QTest::newRow("a large photo") << qbytes(large) << "";
        QTest::newRow("a large photo, no marker after 0xFF near its end")
            << qbytes(changed(large, large.size() - 3000, "\xFF\x37")) << "no marker";
        QTest::newRow("a large photo cut short") << qbytes(cut(large, 1000)) << "end-of-image";
        QTest::newRow("a large photo with a video after it") << qbytes(large + mp4) << "";
    }
    void jpegRule() { judge(); }

    void pngRule_data()
    {
        columns();
        const std::string p = madefiles::png();
        QTest::newRow("as Qt writes it") << qbytes(p) << "";
        QTest::newRow("a byte of the image data") << qbytes(changed(p, where(p, "IDAT") + 40, "\x01")) << "CRC";
        QTest::newRow("the header's width") << qbytes(changed(p, 17, "\x02")) << "CRC";
        QTest::newRow("cut short") << qbytes(cut(p, 12)) << "end chunk";
        QTest::newRow("text after the end") << qbytes(p + "trailing words\n") << "";
        QTest::newRow("a PNG after the end") << qbytes(p + p) << "";
        QTest::newRow("a PNG after the end, a byte of its data changed")
            << qbytes(p + changed(p, where(p, "IDAT") + 40, "\x01")) << "after the end";
    }
    void pngRule() { judge(); }

    void gifRule_data()
    {
        columns();
        const std::string g = madefiles::gif();
        QTest::newRow("as pamtogif writes it") << qbytes(g) << "";
        QTest::newRow("cut short") << qbytes(cut(g, 1)) << "trailer";
        // What follows the trailer is judged as what it is.
        QTest::newRow("text after the trailer") << qbytes(g + "made by a scanner, 1998\n") << "";
        QTest::newRow("zeros after the trailer") << qbytes(g + std::string(104, '\0')) << "";
        QTest::newRow("bytes of no kind after the trailer")
            << qbytes(g + testsupport::randomBytes(104, 7) + "\x01") << "";
        QTest::newRow("a GIF after the trailer") << qbytes(g + g) << "";
        QTest::newRow("a GIF after the trailer, its image data changed")
            << qbytes(g + changed(g, g.size() - 200, "\x5A\xA5")) << "after the end";
        QTest::newRow("bytes of no kind after a trailer, and the file ending as a GIF does")
            << qbytes(g + testsupport::randomBytes(104, 7) + ";") << "before the one the file ends with";
        // The image's first sub-block said to be shorter: the chain goes astray.
        const unsigned flags = static_cast<unsigned char>(g[10]);
        const std::size_t blocks = 13 + ((flags & 0x80) ? 3u << ((flags & 7) + 1) : 0);
        const std::size_t image = g.find(',', blocks);
        QVERIFY(image != std::string::npos);
        QTest::newRow("a sub-block's length") << qbytes(changed(g, image + 11, "\x10")) << "*";
        // The image data decoded: a few wrong bytes among the codes break it (one alone may change
        // a code into another of a string as long, and only the picture).
        QTest::newRow("a few bytes of the image data")
            << qbytes(everyThirteenth(g, g.size() / 2, g.size() / 2 + 130, '\x5A')) << "image";
        QTest::newRow("the image's width") << qbytes(changed(g, image + 5, "\x61")) << "pixels";
    }
    void gifRule() { judge(); }

    // Bitmaps, TIFF, WebP and icons as their tools make them, and each with damage its rule catches.
    void moreRulesOfPictures_data()
    {
        columns();
        for (const madefiles::MadeFile& made : madefiles::pictures()) {
            QTest::newRow(qPrintable(made.kind + QStringLiteral(" as made"))) << qbytes(made.bytes) << "";
        }
        const std::string b = madefiles::bmp();
        QTest::newRow("a BMP's width") << qbytes(changed(b, 18, "\x79")) << "*";
        QTest::newRow("a BMP's vertical resolution") << qbytes(changed(b, 42, "\x01")) << "resolution";
        QTest::newRow("a BMP's reserved field") << qbytes(changed(b, 7, "\x01")) << "reserved";
        QTest::newRow("a BMP cut short") << qbytes(cut(b, 3)) << "past the end";
        QTest::newRow("a BMP with text after it") << qbytes(b + "Saved by a scanner\n") << "";
        const std::string p = madefiles::bmpPalette();
        QTest::newRow("a palette's reserved byte") << qbytes(changed(p, 14 + 40 + 4 * 3 + 3, "\x10")) << "palette";
        const std::string r = madefiles::bmpRunLength();
        const std::size_t pixels = static_cast<unsigned char>(r[10]) | static_cast<unsigned char>(r[11]) << 8;
        QTest::newRow("a run of an RLE8 bitmap") << qbytes(changed(r, pixels, "\x7F")) << "*";
        const std::string t = madefiles::tiff();
        const auto u = [&t](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(t[i])); };
        const std::size_t directory = t[0] == 'M' ? u(4) << 24 | u(5) << 16 | u(6) << 8 | u(7)
                                                  : u(7) << 24 | u(6) << 16 | u(5) << 8 | u(4);
        QVERIFY(directory + 2 + 12 * 4 < t.size());
        const std::size_t high = t[0] == 'M' ? 0 : 1;   // the tag's byte that counts most
        QTest::newRow("a TIFF's tags out of order") << qbytes(changed(t, directory + 2 + 12 + high, "\x02")) << "rising order";
        QTest::newRow("a TIFF value's unused bytes") << qbytes(changed(t, directory + 2 + 12 * 3 + 8 + 2 + high, "\x01")) << "*";
        QTest::newRow("a TIFF cut short") << qbytes(cut(t, 30)) << "*";
        const std::string l = madefiles::tiffLzw();
        QTest::newRow("a byte of a TIFF's LZW strip") << qbytes(changed(l, 8 + 300, "\x5A\xA5\x5A")) << "LZW";
        const std::string d = madefiles::tiffDeflate();
        QTest::newRow("a byte of a TIFF's deflated strip") << qbytes(changed(d, 8 + 300, "\x5A\xA5")) << "*";
        const std::string w = madefiles::webpLossy();
        QTest::newRow("a WebP's chunk length") << qbytes(changed(w, 16, "\x01")) << "*";
        QTest::newRow("a WebP's frame tag") << qbytes(changed(w, 20, std::string(1, static_cast<char>(w[20] ^ 0x01)))) << "frame tag";
        QTest::newRow("a WebP with text after it") << qbytes(w + "Saved by a scanner\n") << "";
        const std::string a = madefiles::webpWithAlpha();
        QTest::newRow("a WebP's extended header's flags") << qbytes(changed(a, 20, "\x01")) << "extended header";
        const std::string i = madefiles::icon();
        QTest::newRow("an icon's bitmap's size") << qbytes(changed(i, 6 + 9, "\x7F")) << "*";
        const std::string n = madefiles::iconWithPng();
        QTest::newRow("a byte of an icon's PNG") << qbytes(changed(n, n.size() - 40, "\x5A")) << "CRC";
    }
    void moreRulesOfPictures() { judge(); }

    void pdfRule_data()
    {
        columns();
        const std::string d = madefiles::pdf();
        QTest::newRow("as QPdfWriter writes it") << qbytes(d) << "";
        QTest::newRow("a line end after %%EOF") << qbytes(d + "\n") << "";
        QTest::newRow("more after %%EOF") << qbytes(d + "garbage") << "after %%EOF";
        QTest::newRow("an object's end") << qbytes(changed(d, where(d, "endobj"), "endobx")) << "token";
        QTest::newRow("an object's header") << qbytes(changed(d, where(d, " obj"), " ob]")) << "object header";
        const std::size_t digits = d.find_first_of("0123456789", where(d, "startxref", true));
        const std::size_t afterDigits = d.find_first_not_of("0123456789", digits);
        const auto pointing = [&](const std::string& to) {
            return qbytes(d.substr(0, digits) + to + d.substr(afterDigits));
        };
        QTest::newRow("startxref past the end") << pointing("99999999") << "past the end";
        QTest::newRow("startxref elsewhere") << pointing("1") << "startxref";
        QTest::newRow("a cross-reference entry") << qbytes(changed(d, where(d, "\nxref") + 30, "x"))
                                                 << "cross-reference";
        QTest::newRow("cut short") << qbytes(cut(d, 8)) << "%%EOF";
    }
    void pdfRule() { judge(); }

    void zipRule_data()
    {
        columns();
        const std::string docx = madefiles::docx();
        const std::string odt = madefiles::odt();
        QTest::newRow("docx as zip makes it") << qbytes(docx) << "";
        QTest::newRow("odt as zip makes it") << qbytes(odt) << "";
        QTest::newRow("epub as zip makes it") << qbytes(madefiles::epub()) << "";
        const std::size_t end = where(docx, "PK\x05\x06", true);
        QTest::newRow("the directory's offset") << qbytes(changed(docx, end + 16, "\x01")) << "does not end where";
        QTest::newRow("a name in the directory")
            << qbytes(changed(docx, where(docx, "PK\x01\x02") + 46, "\x01")) << "is not one";
        QTest::newRow("the stored mimetype") << qbytes(changed(odt, 30 + 8 + 3, "X")) << "CRC";
        QTest::newRow("a local header's method") << qbytes(changed(odt, 8, "\x33")) << "method";
        QTest::newRow("cut short") << qbytes(cut(docx, 5)) << "end-of-central-directory";
    }
    void zipRule() { judge(); }

    void sqliteRule_data()
    {
        columns();
        const std::string s = madefiles::sqlite();
        const std::size_t page = (static_cast<unsigned char>(s[16]) << 8) | static_cast<unsigned char>(s[17]);
        QTest::newRow("as sqlite3 writes it") << qbytes(s) << "";
        QTest::newRow("a page cut off") << qbytes(cut(s, page)) << "size in pages";
        QTest::newRow("half a page cut off") << qbytes(cut(s, page / 2)) << "whole number of pages";
        QTest::newRow("a reserved byte") << qbytes(changed(s, 80, "\x01")) << "reserved";
        QTest::newRow("the payload fraction") << qbytes(changed(s, 21, "\x41")) << "fractions";
        QTest::newRow("the page size") << qbytes(changed(s, 16, "\x03")) << "page size";
    }
    void sqliteRule() { judge(); }

    void textRule_data()
    {
        columns();
        const std::string t = madefiles::text();
        QTest::newRow("UTF-8") << qbytes(t) << "";
        QTest::newRow("Latin-1, tabs, page ends and CRLF")
            << qbytes("Caf\xE9\tcr\xE8me\r\n" + t.substr(0, 2000) + "\fPage two: na\xEFve.\r\n" + t.substr(0, 2000))
            << "";
        // Real texts hold a stray control character or byte of another encoding; a nearly-right
        // password leaves them in one byte of every few dozen.
        QTest::newRow("a stray control character") << qbytes(changed(t, 30000, "\x02")) << "";
        QTest::newRow("a stray byte that is not UTF-8") << qbytes(changed(t, 30001, "\xFF")) << "";
        QTest::newRow("control characters all along")
            << qbytes(everyThirteenth(t, 1000, t.size(), '\x02')) << "control";
        // Scripts, which the MIME database calls executables as well as text, are judged as text.
        const std::string script = "#!/bin/sh\n" + t;
        QTest::newRow("a shell script, control characters all along")
            << qbytes(everyThirteenth(script, 1000, script.size(), '\x02')) << "control";
        QTest::newRow("bytes that are not UTF-8 all along")
            << qbytes(everyThirteenth(t, 5000, t.size(), '\xFF')) << "UTF-8";
        QTest::newRow("bytes that are not UTF-8 near the end")
            << qbytes(everyThirteenth(t, t.size() - 4000, t.size(), '\xFF')) << "UTF-8";
        // A large file: between head and tail, only a sample sees the damage.
        std::string large;
        while (large.size() < 6 * 1024 * 1024) {
            large += t;
        }
        const std::size_t sample = large.size() / (look::kSamples + 1) * 3;
        QTest::newRow("control characters where a sample sees them")
            << qbytes(everyThirteenth(large, sample, sample + look::kSampleBytes, '\x01')) << "control";
        QTest::newRow("a large file") << qbytes(large) << "";
        // Decoded with a password one character off: every thirteenth character (in each chunk)
        // is some other printable one, and the text stays text but for that.
        const std::string encoded = reference::transformedBytes(t, kPassword);
        std::string offByOne;
        for (const auto& [how, miss] : nearMisses(kPassword)) {
            const std::string decoded = reference::transformedBytes(encoded, miss);
            if (miss.size() == kPassword.size() && look::kindOf(decoded).mimeType == QLatin1String("text/plain") &&
                look::kindOf(decoded).known) {
                offByOne = decoded;
                break;
            }
        }
        QVERIFY(!offByOne.empty());
        QTest::newRow("as a password one character off leaves it") << qbytes(offByOne) << "read unlike the rest";
        std::string utf16("\xFF\xFE", 2);
        for (std::size_t i = 0; utf16.size() < 40000; ++i) {
            if ((t[i] & 0x80) == 0) {
                utf16 += t[i];
                utf16 += '\0';
            }
        }
        QTest::newRow("UTF-16 with its mark") << qbytes(utf16) << "";
        QTest::newRow("UTF-16 with a lone surrogate") << qbytes(changed(utf16, 5001, "\xDC")) << "UTF-16";
        // UTF-32, which the MIME database does not know: by its mark, in both byte orders.
        std::string utf32le("\xFF\xFE\0\0", 4);
        std::string utf32be("\0\0\xFE\xFF", 4);
        for (std::size_t i = 0; utf32le.size() < 40000; ++i) {
            if ((t[i] & 0x80) == 0) {
                utf32le += std::string(1, t[i]) + std::string(3, '\0');
                utf32be += std::string(3, '\0') + std::string(1, t[i]);
            }
        }
        // Some kinds are told by a few letters alone ("MZ" an MS-DOS program, "PACK" a Quake
        // archive, "StartFont" a NeWS font): text that starts with them is text, judged as text
        // (not as the kind, whose header would be broken, nor left unjudged).
        for (const auto& [letters, start] :
             {std::pair{"MZ", "MZ Forms: minutes of the meeting\n"}, std::pair{"PACK", "PACKAGES_FOUND\n--------------\n"},
              std::pair{"StartFont", "StartFontMetrics 3.0\nComment Copyright URW\n"}}) {
            const std::string lettersFirst = start + t;
            const QString name = QStringLiteral("text that starts with ") + QLatin1String(letters);
            QTest::newRow(qPrintable(name)) << qbytes(lettersFirst) << "";
            QTest::newRow(qPrintable(name + QStringLiteral(", control characters all along")))
                << qbytes(everyThirteenth(lettersFirst, 1000, lettersFirst.size(), '\x02')) << "control";
            // What a nearly-right password leaves: the letters, and control characters from the
            // start on, which keep the kind's name.
            QTest::newRow(qPrintable(name + QStringLiteral(", control characters from its start")))
                << qbytes(everyThirteenth(lettersFirst, 20, lettersFirst.size(), '\x02')) << "*";
        }
        QTest::newRow("UTF-32 little-endian") << qbytes(utf32le) << "";
        QTest::newRow("UTF-32 big-endian") << qbytes(utf32be) << "";
        QTest::newRow("UTF-32 past U+10FFFF") << qbytes(changed(utf32le, 4002, "\x20")) << "UTF-32";
        QTest::newRow("UTF-32 with a control character") << qbytes(changed(utf32be, 4003, "\x02")) << "UTF-32";
    }
    void textRule() { judge(); }

    // MPEG audio and AAC frames, made here: no encoder is at hand. Each frame of MPEG-1 layer III
    // at 128 kbit/s and 44.1 kHz is 417 bytes; each ADTS frame here 200.
    void audioFramesRule_data()
    {
        columns();
        const std::string id3("ID3\x04\0\0\0\0\x02\x00", 10);   // a tag of 256 bytes
        std::string mp3 = id3 + std::string(256, '\0');
        std::string adts;
        for (int i = 0; i < 60; ++i) {
            mp3 += std::string("\xFF\xFB\x90\x00", 4) + testsupport::randomBytes(413, static_cast<unsigned>(i));
            adts += std::string("\xFF\xF1\x50\x80\x19\x1F\xFC", 7) + testsupport::randomBytes(193, static_cast<unsigned>(i));
        }
        QTest::newRow("MP3 frames") << qbytes(mp3) << "";
        QTest::newRow("MP3 frames and a tag") << qbytes(mp3 + "TAG" + std::string(125, ' ')) << "";
        QTest::newRow("an MP3 frame's sync") << qbytes(changed(mp3, 266 + 417 * 20, "\x7F")) << "no MPEG audio frame";
        QTest::newRow("an MP3 frame's bit rate") << qbytes(changed(mp3, 266 + 417 * 3 + 2, "\xF0")) << "no MPEG audio";
        QTest::newRow("an MP3 frame cut short") << qbytes(cut(mp3, 100)) << "runs past the end";
        QTest::newRow("ADTS frames") << qbytes(adts) << "";
        QTest::newRow("an ADTS frame's length") << qbytes(changed(adts, 200 * 7 + 4, "\x18")) << "no AAC frame";
    }
    void audioFramesRule() { judge(); }

    // Text too short for each password position to hold some 40 bytes: a note, a script (which
    // the MIME database calls an executable as well as text), a settings file of a few hundred
    // bytes. With the right password no question. With a password one character off (the same
    // length: changed, its case flipped, two swapped) that leaves bytes wrong, though what it leaves
    // is still text: a question every time where each position holds some 20 bytes, most times
    // where it holds 9 to 20, and about half the time where it holds 7 (where each wrong byte
    // reads far worse than the right one would). Text that repeats itself with the password's
    // period (one line of 13 characters per register) raises no question with the right password.
    void shortText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("password");
        QTest::addColumn<double>("leastShareCaught");
        const std::string note = shortNote();
        const std::string script =
            "#!/bin/sh\n# Copies the day's photos from the camera to the archive and keeps a list.\nset -e\n"
            "src=/media/camera/DCIM\ndest=\"$HOME/Pictures/archive/$(date +%Y-%m-%d)\"\nmkdir -p \"$dest\"\n"
            "for f in \"$src\"/*.JPG; do\n    [ -e \"$f\" ] || continue\n    cp -n \"$f\" \"$dest/\"\n"
            "    echo \"$(basename \"$f\")\" >> \"$dest/list.txt\"\ndone\necho \"copied to $dest\"\n";
        const std::string settings =
            "[General]\nlanguage=en_GB\ntheme=light\nrecentFiles=/home/joan/letters/fair.odt, "
            "/home/joan/garden/plan.ods\n\n[Printing]\npaper=A4\nmargins=20,20,25,20\ncolour=false\n\n"
            "[Backup]\nfolder=/media/usb/backup\nkeep=7\nwhen=daily at 21:00\n";
        std::string registers;
        for (int i = 0; i < 36; ++i) {
            char line[16];
            std::snprintf(line, sizeof line, "RS_R%d = $%02x;\n", i % 10, i);   // 13 bytes a line
            registers += line;
        }
        const auto row = [](const char* name, const std::string& text, const std::string& password, double caught) {
            QTest::newRow(qPrintable(QString::fromLatin1(name) + QStringLiteral(", ") +
                                     QString::number(password.size()) + QStringLiteral(" characters")))
                << qbytes(text) << QString::fromStdString(password) << caught;
        };
        for (const std::string& password : {kPassword, kLongPassword}) {
            row("a note", note, password, 1.0);   // 36 and 19 bytes at each position
            row("a script", script, password, 0.75);   // 26 and 14
        }
        row("settings (17 bytes at each position)", settings, kPassword, 0.5);
        row("settings (9 bytes at each position)", settings, kLongPassword, 0.5);
        row("a line (7 bytes at each position)",
            "Meet me at the station at six. Bring the blue umbrella and the map of the old town.\n", kPassword, 0.4);
        row("a register table with lines of 13 characters", registers, kPassword, 0.0);
    }

    void shortText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, password);
        QFETCH(double, leastShareCaught);
        const std::string plain = text.toStdString();
        const std::string right = password.toStdString();
        QVERIFY2(plain.size() < 40 * right.size(), "short enough that each position holds under 40 bytes");
        verifyQuestionsAsked(plain, right, leastShareCaught);
    }

    // Text in UTF-16 and UTF-32: a password one character off moves the characters at one of its
    // positions to other parts of Unicode (a wrong high byte) or to neighbouring characters (a
    // wrong low byte), which are still code units of text. With the right password no question;
    // with a near-miss of the same length a question every time on a text that holds some 40 bytes
    // at each position and on a short one in Latin letters, and nearly every time on a short one in
    // Cyrillic.
    void wideText_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("password");
        QTest::addColumn<double>("leastShareCaught");
        const std::string russian =
            "\xD0\x94\xD0\xBE\xD1\x80\xD0\xBE\xD0\xB3\xD0\xB0\xD1\x8F \xD0\x9C\xD0\xB0\xD1\x80\xD0\xB3\xD0"
            "\xB0\xD1\x80\xD0\xB8\xD1\x82\xD0\xB0,\n\n\xD1\x81\xD0\xBF\xD0\xB0\xD1\x81\xD0\xB8\xD0\xB1\xD0"
            "\xBE \xD0\xB7\xD0\xB0 \xD1\x81\xD0\xB5\xD0\xBC\xD0\xB5\xD0\xBD\xD0\xB0. \xD0\x9F\xD0\xBE\xD0"
            "\xB4\xD1\x81\xD0\xBE\xD0\xBB\xD0\xBD\xD1\x83\xD1\x85\xD0\xB8 \xD0\xB2\xD1\x8B\xD1\x80\xD0\xBE"
            "\xD1\x81\xD0\xBB\xD0\xB8 \xD0\xB2\xD0\xB4\xD0\xBE\xD0\xBB\xD1\x8C \xD1\x8E\xD0\xB6\xD0\xBD\xD0"
            "\xBE\xD0\xB3\xD0\xBE \xD0\xB7\xD0\xB0\xD0\xB1\xD0\xBE\xD1\x80\xD0\xB0, \xD0\xB8 \xD1\x81\xD0"
            "\xB0\xD0\xBC\xD1\x8B\xD0\xB9 \xD0\xB2\xD1\x8B\xD1\x81\xD0\xBE\xD0\xBA\xD0\xB8\xD0\xB9 \xD1\x83"
            "\xD0\xB6\xD0\xB5 \xD0\xB2\xD1\x8B\xD1\x88\xD0\xB5 \xD1\x81\xD0\xB0\xD1\x80\xD0\xB0\xD1\x8F. "
            "\xD0\x9F\xD1\x80\xD0\xB8\xD1\x88\xD0\xBB\xD0\xB8 \xD0\xBC\xD0\xBD\xD0\xB5, \xD0\xBF\xD0\xBE"
            "\xD0\xB6\xD0\xB0\xD0\xBB\xD1\x83\xD0\xB9\xD1\x81\xD1\x82\xD0\xB0, \xD0\xBD\xD0\xB0\xD0\xB7\xD0"
            "\xB2\xD0\xB0\xD0\xBD\xD0\xB8\xD0\xB5 \xD1\x81\xD0\xBE\xD1\x80\xD1\x82\xD0\xB0.\n\n\xD0\x9E\xD0"
            "\xBB\xD1\x8F\n";
        const std::string longer = madefiles::text().substr(0, 3000);
        for (const auto& [encoding, width, bigEndian, marked] :
             {std::tuple{"UTF-16LE", 2, false, true}, std::tuple{"UTF-16BE", 2, true, true},
              std::tuple{"UTF-32LE", 4, false, true}, std::tuple{"UTF-32BE without a mark", 4, true, false}}) {
            for (const std::string& password : {kPassword, kLongPassword}) {
                const auto row = [&](const char* what, const std::string& text, double caught) {
                    QTest::newRow(qPrintable(QStringLiteral("%1, %2, %3 characters")
                                                 .arg(QLatin1String(what), QLatin1String(encoding))
                                                 .arg(password.size())))
                        << qbytes(wide(text, width, bigEndian, marked)) << QString::fromStdString(password) << caught;
                };
                row("a note", shortNote(), 1.0);
                // Where the password's length is even and the typo falls on the low bytes of
                // Cyrillic letters, it moves them to other Cyrillic letters, which nothing tells.
                row("a note in Russian", russian, password.size() % 2 == 1 ? 1.0 : 0.75);
                row("a longer text", longer, 1.0);
            }
        }
    }

    void wideText()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, password);
        QFETCH(double, leastShareCaught);
        verifyQuestionsAsked(text.toStdString(), password.toStdString(), leastShareCaught);
    }

    // Sound, video and structured text as their tools make them, and each with the damage its rule
    // catches.
    void soundVideoAndStructuredTextRules_data()
    {
        columns();
        for (const madefiles::MadeFile& made : madefiles::all()) {
            QTest::newRow(qPrintable(made.kind + QStringLiteral(" as made"))) << qbytes(made.bytes) << "";
        }
        const std::string mp3 = madefiles::mp3();
        QTest::newRow("an MP3 frame's bit rate")
            << qbytes(changed(mp3, where(mp3, "\xFF\xFB\x92", true) + 2, "\xF2")) << "no MPEG audio frame";
        const std::string ogg = madefiles::vorbis();
        QTest::newRow("a byte of an Ogg page") << qbytes(changed(ogg, ogg.size() / 2, "\x5A\xA5")) << "CRC";
        const std::string flac = madefiles::flac();
        QTest::newRow("a byte of a FLAC frame") << qbytes(changed(flac, 30000, "\x5A\xA5")) << "CRC of the FLAC frame";
        const std::string wav = madefiles::wav();
        QTest::newRow("a WAV's byte rate") << qbytes(changed(wav, 28, "\x11")) << "format";
        const std::string aiff = madefiles::aiff();
        QTest::newRow("an AIFF's channels") << qbytes(changed(aiff, where(aiff, "COMM") + 9, "\x03")) << "sound chunk";
        // What a typo at one position does to an AIFF: both chunk ids renamed, so that neither chunk
        // is judged.
        QTest::newRow("an AIFF's chunk ids renamed")
            << qbytes(changed(changed(aiff, where(aiff, "COMM"), "B"), where(aiff, "SSND"), "T")) << "no common chunk";
        QTest::newRow("an AIFF's sound chunk renamed") << qbytes(changed(aiff, where(aiff, "SSND"), "T")) << "no sound chunk";
        const std::string m4a = madefiles::m4a();
        QTest::newRow("an M4A's sample size") << qbytes(changed(m4a, where(m4a, "stsz") + 16, "\x7F")) << "chunk";
        // A file type box whose size a typo made 0 ("to the file's end"): its brands run on into the
        // boxes after it.
        QTest::newRow("an M4A's file type box of size 0") << qbytes(changed(m4a, 3, std::string(1, '\0'))) << "brands";
        QTest::newRow("an M4A's compatible brand") << qbytes(changed(m4a, 17, "\x05")) << "brands";
        // A typo's renamed box ("mdha"): its tables go unread, but the track lacks its media.
        QTest::newRow("an M4A's media box renamed") << qbytes(changed(m4a, where(m4a, "mdia") + 2, "h")) << "no mdia";
        // A chunk's samples where the file type box is: inside the file, over no other chunk.
        QTest::newRow("an M4A's chunk outside the media data")
            << qbytes(changed(m4a, where(m4a, "stco") + 12, std::string("\0\0\0\x08", 4))) << "media data";
        const std::string mkv = madefiles::mkv();
        QTest::newRow("a Matroska seek head's entry, under its CRC-32")
            << qbytes(changed(mkv, where(mkv, "\x16\x54\xAE\x6B") + 3, "\x6C")) << "CRC-32";
        QTest::newRow("a Matroska element's id")
            << qbytes(changed(mkv, where(mkv, "\x16\x54\xAE\x6B", true) + 3, "\x6C")) << "EBML";
        const std::string json = madefiles::json();
        QTest::newRow("a JSON colon") << qbytes(changed(json, where(json, "\"days\"") + 6, ";")) << "not JSON";
        QTest::newRow("JSON cut short") << qbytes(cut(json, 4)) << "brackets open";
        // Text that starts with a bracket but is no JSON is judged as text, not as broken JSON.
        QTest::newRow("TOML that starts with an array of tables")
            << qbytes("[[source]]\nurl = \"https://pypi.org/simple\"\nverify_ssl = true\nname = \"pypi\"\n\n"
                      "[packages]\nrequests = \"*\"\n")
            << "";
        QTest::newRow("Pascal that starts with an empty comment and another")
            << qbytes("{\n}\n\n{****************************************}\n{ IOCtl and termios calls }\n"
                      "function TCGetAttr(fd: cint; var tios: TermIOS): cint;\nbegin\nend;\n")
            << "";
        const std::string xml = madefiles::xml();
        // A nearly-right password breaks the markup at one position of the password all through;
        // a document that is not quite XML at one place (a template, a feed cut short) is no doubt.
        QTest::newRow("XML tags, as a typo leaves them")
            << qbytes(atOnePasswordPosition(xml, where(xml, "</p>") + 2, 'q')) << "*";
        QTest::newRow("XML references, as a typo leaves them")
            << qbytes(atOnePasswordPosition(xml, where(xml, "</p>") - 1, '&')) << "*";
        QTest::newRow("an XML end tag broken once, as a template has it")
            << qbytes(changed(xml, where(xml, "</p>") + 2, "q")) << "";
        // SVG's path data: a typo's wrong bytes among its numbers ('!' for a space, ':' for a 9) break
        // its grammar where the markup around it stays well-formed.
        std::string icon = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\">\n  <path d=\"";
        for (int i = 0; i < 12; ++i) {
            icon += "m " + std::to_string(i) + " 1 c -1.644531 0 -3 1.355469 -3 3 v 8 h 10 l 1.707031 -1.707031 z ";
        }
        icon += "\"/>\n  <polygon points=\"0,0 4,2 8,0\"/>\n</svg>\n";
        const std::size_t path = where(icon, "d=\"") + 3;
        QTest::newRow("an SVG as an icon is drawn") << qbytes(icon) << "";
        QTest::newRow("an SVG's path data, two spaces at one password position")
            << qbytes(changed(changed(icon, path + 1, "!"), path + 1 + 13 * 8, "!")) << "not well-formed";
        QTest::newRow("an SVG's path data, one number too few, twice at one password position")
            << qbytes(changed(changed(icon, path + 4, "z"), path + 4 + 13 * 8, "z")) << "not well-formed";
        // What a typo leaves of an XML declaration, which the MIME database then names text; a
        // declaration of its own ways (two spaces, single quotes) is none.
        const std::string declared = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + icon;
        QTest::newRow("an XML declaration, two letters at one password position")
            << qbytes(changed(changed(declared, 2, "y"), 2 + 13, "2")) << "XML declaration";
        QTest::newRow("an XML declaration with two spaces and single quotes")
            << qbytes("<?xml version='1.0'  encoding='ISO-8859-1' ?>\n" + icon) << "";
        QTest::newRow("an XML declaration without an encoding") << qbytes("<?xml version=\"1.0\" ?>\n" + icon) << "";
        // An X pixmap: its rows of its colours' keys, also where a typo changed its first line so that
        // the MIME database names it C source or text.
        const std::string pixmap = madefiles::xpm();
        const std::size_t pixels = where(pixmap, "/* pixels */") + 14;
        QTest::newRow("an X pixmap, a pixel of no colour") << qbytes(changed(pixmap, pixels + 5, "\x7F")) << "of no colour";
        QTest::newRow("an X pixmap, a row's quote") << qbytes(changed(pixmap, pixels - 1, "!")) << "strings broken";
        const std::string fits = madefiles::fits();
        QTest::newRow("a FITS card's keyword") << qbytes(changed(fits, where(fits, "NAXIS1") + 2, "x")) << "card";
        QTest::newRow("a FITS picture's width") << qbytes(changed(fits, where(fits, "NAXIS1") + 27, "9")) << "runs past";
        QTest::newRow("after a FITS header's END card") << qbytes(changed(fits, where(fits, "END     ") + 100, "!"))
                                                        << "blank";
        QTest::newRow("an X pixmap, its first line and its values changed")
            << qbytes(changed(changed(pixmap, 3, "Y"), where(pixmap, "\"120 ") + 4, "#")) << "values";
    }
    void soundVideoAndStructuredTextRules() { judge(); }

    // The measurement: for each kind, a real file encoded with a password of 13 characters (and one
    // of 24, whose typos may leave every byte that names the kind right), and a look to decode it
    // with every near-miss of one character of that password. Every near-miss must raise a
    // question (the new one, or "the password may be wrong" where even the start comes out wrong);
    // none may pass where more than a tenth of the bytes would come out wrong.
    void nearMissesAreCaught_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("13 characters") << QString::fromStdString(kPassword);
        QTest::newRow("24 characters") << QString::fromStdString(kLongPassword);
    }
    void nearMissesAreCaught()
    {
        QFETCH(QString, password);
        const std::string kPassword = password.toStdString();
        const auto misses = nearMisses(kPassword);
        QVERIFY(misses.size() >= 55);
        QStringList table{QStringLiteral("kind   near-misses  caught  new question  >1/10 wrong  missed")};
        QStringList failures;
        for (const madefiles::MadeFile& made : madefiles::all()) {
            const look::Look right = decodeLook(made.bytes, kPassword, kPassword);
            QVERIFY2(right.doubt == Doubt::None && right.after.known, qPrintable(made.kind + ": " + right.after.mimeType +
                                                                                   " " + QString::fromStdString(right.fault)));
            const std::string encoded = reference::transformedBytes(made.bytes, kPassword);
            int caught = 0;
            int newQuestion = 0;
            int manyWrong = 0;
            QStringList missed;
            for (const auto& [how, miss] : misses) {
                const look::Look seen = decodeLook(made.bytes, miss, kPassword);
                const std::string decoded = reference::transformedBytes(encoded, miss);
                std::size_t wrong = 0;
                for (std::size_t i = 0; i < decoded.size(); ++i) {
                    wrong += decoded[i] != made.bytes[i];
                }
                const bool many = wrong * 10 > decoded.size();
                manyWrong += many;
                if (seen.doubt != Doubt::None) {
                    ++caught;
                    newQuestion += seen.doubt == Doubt::RestDoesNotDecode;
                } else {
                    missed << QStringLiteral("%1 (%2, as %3, %4 of %5 bytes wrong)")
                                  .arg(QString::fromStdString(miss), QString::fromStdString(how), seen.after.mimeType)
                                  .arg(wrong)
                                  .arg(decoded.size());
                }
            }
            table << QStringLiteral("%1 %2 %3 %4 %5 %6")
                         .arg(made.kind, -8)
                         .arg(misses.size(), 12)
                         .arg(caught, 7)
                         .arg(newQuestion, 13)
                         .arg(manyWrong, 12)
                         .arg(missed.size(), 7);
            if (!missed.isEmpty()) {
                failures << made.kind + QStringLiteral(" missed: ") + missed.join(u", ");
            }
        }
        qInfo().noquote() << "\n" + table.join(u'\n');
        QVERIFY2(failures.isEmpty(), qPrintable(failures.join(u"\n")));
    }

    // The same for the pictures of more kinds: bitmaps, TIFF, WebP, icons.
    void nearMissesOfMorePicturesAreCaught_data() { nearMissesAreCaught_data(); }
    void nearMissesOfMorePicturesAreCaught()
    {
        QFETCH(QString, password);
        const std::string tried = password.toStdString();
        QStringList missed;
        QStringList webpMissed;
        for (const madefiles::MadeFile& made : madefiles::pictures()) {
            const look::Look right = decodeLook(made.bytes, tried, tried);
            QVERIFY2(right.doubt == Doubt::None, qPrintable(made.kind + ": " + QString::fromStdString(right.fault)));
            for (const auto& [how, miss] : nearMisses(tried)) {
                if (decodeLook(made.bytes, miss, tried).doubt == Doubt::None) {
                    (made.kind.startsWith(QLatin1String("WebP")) ? webpMissed : missed)
                        << made.kind + QStringLiteral(": ") + QString::fromStdString(miss) + QStringLiteral(" (") +
                               QString::fromStdString(how) + QLatin1Char(')');
                }
            }
        }
        QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("missed: ") + missed.join(u", ")));
        // A typo at the positions of a 24-character password that fall on a WebP's frame tag or its
        // lossless picture's size (bytes 20 to 23) may leave every header right: only decoding the
        // coded pixels would tell.
        QEXPECT_FAIL("24 characters", "the WebP rule judges headers, not the coded pixels", Continue);
        QVERIFY2(webpMissed.isEmpty(), qPrintable(QStringLiteral("missed: ") + webpMissed.join(u", ")));
    }

    // A mixed folder, as a person keeps one: the files made by real tools above and real files of
    // this machine (under /usr/share, one a folder, of kinds the look knows), each encoded with the
    // password, then looked at with each of its near-misses (fitOf, as a run looks): for every one,
    // most of the files that look encoded fit no password, so the stop for a probably wrong password
    // fires, at either length.
    void mixedFolderStopsAtEveryNearMiss_data() { nearMissesAreCaught_data(); }
    void mixedFolderStopsAtEveryNearMiss()
    {
        QFETCH(QString, password);
        const std::string right = password.toStdString();
        std::vector<std::string> files;
        const auto add = [&](const std::string& plain) {
            const QString name = path(QStringLiteral("folder/%1").arg(files.size()));
            testsupport::writeFile(name.toStdU16String(), reference::transformedBytes(plain, right));
            files.push_back(name.toStdString());
        };
        QVERIFY(QDir().mkpath(path(QStringLiteral("folder"))));
        std::vector<madefiles::MadeFile> made = madefiles::all();
        const std::vector<madefiles::MadeFile> pictures = madefiles::pictures();
        made.insert(made.end(), pictures.begin(), pictures.end());
        for (const madefiles::MadeFile& m : made) {
            add(m.bytes);
        }
        QSet<QString> folders;
        QDirIterator it(QStringLiteral("/usr/share"), QDir::Files | QDir::NoSymLinks | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext() && files.size() < made.size() + 40) {
            const QFileInfo info(it.nextFileInfo());
            if (info.size() < 1024 || info.size() > 1024 * 1024 || folders.contains(info.path())) {
                continue;
            }
            const std::string plain = testsupport::readFile(info.filePath().toStdU16String());
            if (look::kindOf(std::string_view(plain).substr(0, look::kBytesJudged)).known) {
                folders.insert(info.path());
                add(plain);
            }
        }
        QStringList notStopped;
        for (const auto& [how, miss] : nearMisses(right)) {
            std::size_t encoded = 0;
            std::size_t fitNone = 0;
            for (const std::string& file : files) {
                const look::Fit fit = look::fitOf(file, {miss}, look::Direction::Decode, rewriteStoreless());
                encoded += fit.kind == look::Fit::Kind::Fits || fit.kind == look::Fit::Kind::FitsNone ||
                           fit.kind == look::Fit::Kind::FitsSeveral;
                fitNone += fit.kind == look::Fit::Kind::FitsNone;
            }
            if (fitNone * 2 <= encoded) {
                notStopped << QStringLiteral("%1 (%2): %3 of %4 fit none")
                                  .arg(QString::fromStdString(miss), QString::fromStdString(how))
                                  .arg(fitNone)
                                  .arg(encoded);
            }
        }
        qInfo().noquote() << QStringLiteral("%1 files in the folder").arg(files.size());
        QVERIFY2(notStopped.isEmpty(), qPrintable(QStringLiteral("no stop: ") + notStopped.join(u", ")));
    }

    // Real files on this machine (under /usr/share and /usr/lib) of the kinds with a rule that judges
    // more than their first bytes (pictures, sound, video, structured text), each encoded and looked
    // at to decode with the right password: none raises a question. So does a GIF with bytes after
    // its trailer.
    void noQuestionWithTheRightPasswordOnRealFilesOfRuledKinds()
    {
        const QStringList wanted{QStringLiteral("image/gif"), QStringLiteral("application/xml"), QStringLiteral("image/svg+xml"),
                                 QStringLiteral("audio/"), QStringLiteral("video/"), QStringLiteral("application/ogg"),
                                 QStringLiteral("text/plain"), QStringLiteral("application/x-riff")};
        QMap<QString, int> kinds;
        QStringList asked;
        int looked = 0;
        const std::string gif = madefiles::gif();
        for (const std::string& made : {gif + std::string(104, '\x1A'), gif + "Saved by an old editor\r\n"}) {
            const look::Look seen = decodeLook(made);
            QVERIFY2(seen.doubt == Doubt::None, seen.fault.c_str());
        }
        for (const QString& root : {QStringLiteral("/usr/share"), QStringLiteral("/usr/lib")}) {
            QDirIterator it(root, QDir::Files | QDir::NoSymLinks | QDir::Readable, QDirIterator::Subdirectories);
            while (it.hasNext()) {
                const QFileInfo info(it.nextFileInfo());
                if (info.size() < 64 || info.size() > 8 * 1024 * 1024) {
                    continue;
                }
                QFile opened(info.filePath());
                if (!opened.open(QIODevice::ReadOnly)) {
                    continue;
                }
                const QByteArray first = opened.read(look::kBytesJudged);
                const look::FileKind kind = look::kindOf(std::string_view(first.constData(), first.size()));
                const bool ours = std::any_of(wanted.begin(), wanted.end(), [&](const QString& w) {
                    return kind.mimeType == w || (w.endsWith(u'/') && kind.mimeType.startsWith(w));
                });
                // Plain text only where it starts as JSON: other text is judged in the test above.
                if (!kind.known || !ours || kinds[kind.mimeType] >= 60 ||
                    (kind.mimeType == QLatin1String("text/plain") && !first.startsWith('{') && !first.startsWith('['))) {
                    continue;
                }
                const std::string plain = testsupport::readFile(info.filePath().toStdU16String());
                ++kinds[kind.mimeType];
                ++looked;
                const look::Look seen = decodeLook(plain);
                if (seen.doubt != Doubt::None) {
                    asked << info.filePath() + QStringLiteral(" (") + kind.mimeType + QStringLiteral("): ") +
                                 QString::fromStdString(seen.fault);
                }
            }
        }
        QStringList summary;
        for (auto k = kinds.cbegin(); k != kinds.cend(); ++k) {
            summary << QStringLiteral("%1 %2").arg(k.value()).arg(k.key());
        }
        qInfo().noquote() << QStringLiteral("%1 real files looked at: %2").arg(looked).arg(summary.join(u", "));
        QVERIFY2(asked.isEmpty(), qPrintable(QStringLiteral("asked about: ") + asked.join(u"\n")));
    }

    // Real files of many kinds on this machine (under /usr/share), each encoded and looked at to
    // decode with the right password: no file of a known kind raises a question, and none raises
    // the new one. Files of no known kind are judged as before (the password may be wrong).
    void noQuestionWithTheRightPasswordOnRealFiles()
    {
        const int wanted = 400;
        const int perKind = 40;
        const int perFolder = 4;
        QMap<QString, int> kinds;
        QMap<QString, int> folders;
        int looked = 0;
        int unknown = 0;
        QStringList asked;
        QDirIterator it(QStringLiteral("/usr/share"), QDir::Files | QDir::NoSymLinks | QDir::Readable,
                        QDirIterator::Subdirectories);
        while (it.hasNext() && looked < wanted) {
            const QFileInfo info(it.nextFileInfo());
            if (info.size() < 64 || info.size() > 2 * 1024 * 1024 || folders[info.path()] >= perFolder) {
                continue;
            }
            std::string plain;
            try {
                plain = testsupport::readFile(info.filePath().toStdU16String());
            } catch (const std::runtime_error&) {
                continue;
            }
            const look::FileKind kind = look::kindOf(std::string_view(plain).substr(0, look::kBytesJudged));
            const QString name = kind.known ? kind.mimeType : QStringLiteral("(no known kind)");
            if (kinds[name] >= perKind) {
                continue;
            }
            ++kinds[name];
            ++folders[info.path()];
            ++looked;
            const look::Look seen = decodeLook(plain);
            if (!kind.known) {
                ++unknown;
                QCOMPARE(seen.doubt, Doubt::PasswordMayBeWrong);
            } else if (seen.doubt != Doubt::None) {
                asked << info.filePath() + QStringLiteral(" (") + kind.mimeType + QStringLiteral("): ") +
                             QString::fromStdString(seen.fault);
            }
        }
        QStringList summary;
        for (auto k = kinds.cbegin(); k != kinds.cend(); ++k) {
            summary << QStringLiteral("%1 %2").arg(k.value()).arg(k.key());
        }
        qInfo().noquote() << QStringLiteral("%1 real files of %2 kinds looked at (%3 of no known kind): %4")
                                 .arg(looked)
                                 .arg(kinds.size())
                                 .arg(unknown)
                                 .arg(summary.join(u", "));
        QVERIFY2(looked >= 300, "too few files found under /usr/share");
        QVERIFY2(asked.isEmpty(), qPrintable(QStringLiteral("asked about: ") + asked.join(u"\n")));
    }
};

QTEST_MAIN(TestLook)
#include "LookTest.moc"
