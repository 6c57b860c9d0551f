// The look before a decode on archives, compressed files, fonts, executables and the other binary
// kinds with rules of their own: each kind's rule with its own table of cases, on real files made
// by real tools; and every near-miss of a password of 13 and of 24 characters caught, kind by kind.

#include "look/FileLook.h"

#include "MadeBinaries.h"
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

#include <memory>
#include <stdexcept>
#include <string>

using look::Doubt;

namespace {

// The password each rule table both encodes and decodes with through judge, so those rows ask only
// whether a kind's rule finds the damage; it is also the 13-character row of the near-miss tables.
const std::string kPassword = "Sunflower1998";                  // 13 characters
// Only its first 24 characters, "Sunflowers.August.1998.O", are used, by the 24-character row of
// nearMissesOfArchivesAreCaught_data.
const std::string kLongPassword = "Sunflowers.August.1998.Ok";   // 26: cut to 24 below

QByteArray qbytes(const std::string& s)
{
    // The explicit length keeps the zero bytes inside the made files, such as padding and header
    // fields, which a NUL-terminated copy would stop at.
    return QByteArray(s.data(), static_cast<qsizetype>(s.size()));
}

// Damages, each to a copy.
std::string changed(std::string bytes, std::size_t at, std::string_view with)
{
    // Overwrites with.size() bytes in place, so the file keeps its length as long as at +
    // with.size() stays within it; `at` must lie inside bytes.
    bytes.replace(at, with.size(), with);
    return bytes;
}

std::string flipped(std::string bytes, std::size_t at)
{
    // XOR with 0x5A changes four bits, so the byte at `at` differs from what it was whatever its
    // value; `at` must be below the size, as operator[] does no check.
    bytes[at] = static_cast<char>(bytes[at] ^ 0x5A);
    return bytes;
}

std::string cut(const std::string& bytes, std::size_t count)
{
    // Drops the last `count` bytes, so count must not exceed the size; cutting 100 bytes from a
    // 2,500-byte file leaves 2,400.
    return bytes.substr(0, bytes.size() - count);
}

// Where the jump table of the four Huffman streams of a zstd file's first block lies.
std::size_t jumpTable(const std::string& z)
{
    // Reads a byte as 0 to 255, so the masks and shifts below see no sign extension; there is no
    // bounds check, so the made file must be long enough.
    const auto at = [&z](std::size_t i) { return static_cast<unsigned>(static_cast<unsigned char>(z[i])); };
    // Byte 4 follows the 4-byte magic number and is the frame header descriptor: bit 0x20 marks a
    // single segment, the top two bits size the content-size field, and the low two bits size the
    // dictionary ID.
    const unsigned descriptor = at(4);
    const bool single = (descriptor & 0x20) != 0;
    // The content-size field's length is indexed by the top two bits; flag 0 means no field, or
    // one byte when the frame is a single segment.
    const std::size_t sizeBytes[4] = {single ? 1u : 0u, 2, 4, 8};
    const std::size_t dictionaryBytes[4] = {0, 1, 2, 4};
    // This is the offset of the first block's literals section header. It adds the 4 magic bytes
    // and the descriptor, one window byte unless the frame is a single segment, the dictionary ID,
    // the content size, and then the 3-byte block header. For example, single segment,
    // content-size flag 0 and no dictionary give 5 + 0 + 0 + 1 + 3 = 9.
    const std::size_t literals = 5 + (single ? 0 : 1) + dictionaryBytes[descriptor & 3] + sizeBytes[descriptor >> 6] + 3;
    // Bits 2 and 3 of the literals header are its size format. For compressed literals, 0 means
    // one stream, and 1 to 3 mean four streams with a header of 3, 4 or 5 bytes, which is what
    // `tree` adds.
    const unsigned format = (at(literals) >> 2) & 3;
    const std::size_t tree = literals + (format <= 1 ? 3 : format == 2 ? 4 : 5);
    // Low bits equal to 2 mean compressed literals with a tree of their own. Any other type, or
    // the one-stream format, has no jump table to aim at, so the row cannot be built.
    if ((at(literals) & 3) != 2 || format == 0) {
        throw std::runtime_error("the made zstd file's first literals are not in four Huffman streams");
    }
    // The tree description starts with a header byte. Below 128, it is the byte count of
    // FSE-compressed weights; otherwise there are header − 127 weights packed two to a byte. For
    // example, header 133 gives 6 weights in 3 bytes, so the jump table starts at tree + 4; header
    // 40 puts it at tree + 41.
    return tree + 1 + (at(tree) < 128 ? at(tree) : (at(tree) - 127 + 1) / 2);
}

// Where `what` first is in `bytes`; fails the test where it is not.
std::size_t where(const std::string& bytes, std::string_view what)
{
    // Only the first occurrence is found. Callers add fixed offsets to it, so the searched text
    // must first appear where the format places it.
    const std::size_t at = bytes.find(what);
    if (at == std::string::npos) {
        throw std::runtime_error("the made file lacks " + std::string(what));
    }
    return at;
}

} // namespace

// Each rule pairs a _data function, which builds rows from the files madebinaries makes, with a
// test that runs judge on every row. The near-miss tests all reuse the two password rows of
// nearMissesOfArchivesAreCaught_data.
class TestBinaryLook : public QObject {
    Q_OBJECT

private:
    // Every call names the same two entries, "file" and "state", in the test's temporary folder,
    // so each decodeLook overwrites the file the previous one wrote.
    QString path(const QString& name) const { return QDir(dir_->path()).filePath(name); }

    // `plain` encoded with `password`, then looked at to decode with `tried`.
    look::Look decodeLook(const std::string& plain, const std::string& password, const std::string& tried)
    {
        const QString file = path(QStringLiteral("file"));
        // The file on disk holds plain as the reference cipher transforms it with password, so
        // decoding with that same password gives plain back.
        testsupport::writeFile(file.toStdU16String(), reference::transformedBytes(plain, password));
        // Only `tried` reaches the look. When it differs from password, the look sees a wrongly
        // decoded file, which is what the near-miss tests rely on.
        return look::lookBeforeRewrite(file.toStdU16String(), tried, look::Direction::Decode,
                                       rewrite::journal::folderStore(path(QStringLiteral("state")).toStdU16String()));
    }

    // The columns of the rules' tables: the file's bytes, and the fault expected in the rule's words
    // (empty: the rest agrees, no question; "*": any fault).
    static void columns()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("fault");
    }

    void judge()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, fault);
        // Decodes with the password that encoded, so every row's file comes back as it was made,
        // and any doubt comes from the rule applied to those bytes.
        const look::Look seen = decodeLook(bytes.toStdString(), kPassword, kPassword);
        // The decoded file's kind must be recognised in every row, damaged ones included; on
        // failure the MIME type seen is printed.
        QVERIFY2(seen.after.known, qPrintable(seen.after.mimeType));
        if (fault.isEmpty()) {
            // An empty fault column means the rule must accept the file: no fault text and no
            // doubt.
            QVERIFY2(seen.fault.empty(), seen.fault.c_str());
            QCOMPARE(seen.doubt, Doubt::None);
        } else {
            // Otherwise the doubt must be RestDoesNotDecode in particular, and the fault text must
            // contain the row's words unless the row gave "*".
            QCOMPARE(seen.doubt, Doubt::RestDoesNotDecode);
            QVERIFY2(fault == QLatin1String("*") || QString::fromStdString(seen.fault).contains(fault),
                     seen.fault.c_str());
        }
    }

    // Every near-miss of `password` on each of `files`: each must raise a question.
    void nearMissesCaught(const std::vector<madebinaries::MadeFile>& files, const std::string& password)
    {
        const auto misses = nearmiss::nearMisses(password);
        QStringList table{QStringLiteral("kind           near-misses  caught  new question  missed")};
        QStringList missed;
        for (const madebinaries::MadeFile& made : files) {
            // Control check: with the right password each made file must pass as a known kind, or
            // the near-miss counts that follow would say nothing.
            const look::Look right = decodeLook(made.bytes, password, password);
            QVERIFY2(right.doubt == Doubt::None && right.after.known,
                     qPrintable(made.kind + ": " + right.after.mimeType + " " + QString::fromStdString(right.fault)));
            int caught = 0;
            int newQuestion = 0;
            for (const nearmiss::NearMiss& miss : misses) {
                const look::Look seen = decodeLook(made.bytes, password, miss.password);
                // Any doubt counts as caught. newQuestion separately counts the RestDoesNotDecode
                // ones, with the true bool adding one.
                if (seen.doubt != Doubt::None) {
                    ++caught;
                    newQuestion += seen.doubt == Doubt::RestDoesNotDecode;
                } else {
                    // Records the kind, the near-miss password, how it was made and the MIME type
                    // the look saw, for the failure message below.
                    missed << QStringLiteral("%1: %2 (%3, as %4)")
                                  .arg(made.kind, QString::fromStdString(miss.password), QString::fromStdString(miss.how),
                                       seen.after.mimeType);
                }
            }
            // Width −14 left-aligns the kind, and the positive widths right-align the numbers. For
            // example, 40 near-misses of which 38 are caught, 30 of those as RestDoesNotDecode,
            // print as 40, 38, 30 and 2 missed.
            table << QStringLiteral("%1 %2 %3 %4 %5")
                         .arg(made.kind, -14)
                         .arg(misses.size(), 12)
                         .arg(caught, 7)
                         .arg(newQuestion, 13)
                         .arg(static_cast<int>(misses.size()) - caught, 7);
        }
        // The table is printed before the check, so the counts appear even when the test fails.
        qInfo().noquote() << "\n" + table.join(u'\n');
        QVERIFY2(missed.isEmpty(), qPrintable(QStringLiteral("missed: ") + missed.join(u", ")));
    }

    // Held by pointer so that init can replace it for each test; the QTemporaryDir it drops
    // removes its folder by default.
    std::unique_ptr<QTemporaryDir> dir_;

private slots:
    void init()
    {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
    }

    void gzipRule_data()
    {
        columns();
        const std::string small = madebinaries::gzip();
        const std::string large = madebinaries::largeGzip();
        // The large file must be longer than the head and tail the look reads, so this row covers
        // a gzip that is judged only at its two ends.
        QVERIFY(large.size() > look::kHeadJudged + look::kTailJudged);
        QTest::newRow("as gzip writes it") << qbytes(small) << "";
        QTest::newRow("larger than what is read") << qbytes(large) << "";
        QTest::newRow("two members") << qbytes(small + small) << "";
        QTest::newRow("zeros after the member") << qbytes(small + std::string(512, '\0')) << "";
        // Byte 3 is the gzip flag byte; 0x28 holds the name flag 0x08 together with 0x20, one of
        // the reserved bits.
        QTest::newRow("a reserved flag") << qbytes(changed(small, 3, "\x28")) << "reserved";
        // The small gzip must be longer than 2000 bytes for this offset to exist.
        QTest::newRow("a byte of deflated data") << qbytes(flipped(small, 2000)) << "*";
        // Deep in a large member, one wrong byte may only change what comes out (no CRC is read to
        // tell); one in the first block's code lengths breaks its tables.
        QTest::newRow("the first block's code lengths, large") << qbytes(flipped(large, 10 + 15 + 3)) << "inflate";
        // The gzip trailer is the CRC-32 followed by the 4-byte input size, so size − 6 is the
        // CRC's third byte.
        QTest::newRow("the member's CRC") << qbytes(flipped(small, small.size() - 6)) << "CRC";
        QTest::newRow("cut short") << qbytes(cut(small, 100)) << "ends inside";
        const std::string tarGz = madebinaries::tarGz();
        QVERIFY(tarGz.size() > look::kHeadJudged + look::kTailJudged);
        QTest::newRow("a .tar.gz") << qbytes(tarGz) << "";
    }
    void gzipRule() { judge(); }

    void tarRule_data()
    {
        columns();
        const std::string t = madebinaries::tar();
        QTest::newRow("as tar writes it") << qbytes(t) << "";
        // Byte 3 lies in the first header's 100-byte name field, which the header checksum covers.
        QTest::newRow("a byte of the first header's name") << qbytes(flipped(t, 3)) << "checksum";
        // The expression is 4608: the first 512-byte header plus 4000 bytes of data padded to
        // eight blocks. The +100 lands in the mode field of the header found there.
        QTest::newRow("a byte of the second header") << qbytes(flipped(t, 512 * 2 + 4000 / 512 * 512 + 100)) << "checksum";
        // 700 bytes before the end falls among the zero blocks that end the archive and pad it to
        // tar's record size.
        QTest::newRow("the end's zeros") << qbytes(flipped(t, t.size() - 700)) << "*";
        // 10240 bytes is one default tar record of zeros.
        QTest::newRow("zeros after the end") << qbytes(t + std::string(10240, '\0')) << "";
        QTest::newRow("more after the end") << qbytes(t + "trailing") << "";
    }
    void tarRule() { judge(); }

    void xzRule_data()
    {
        columns();
        const std::string x = madebinaries::xz();
        const std::string large = madebinaries::tarXz();
        QVERIFY(large.size() > look::kHeadJudged + look::kTailJudged);
        QTest::newRow("as xz writes it") << qbytes(x) << "";
        QTest::newRow("a .tar.xz") << qbytes(large) << "";
        QTest::newRow("two streams") << qbytes(x + x) << "";
        // xz allows zero padding after a stream only in multiples of four bytes, hence 8 is
        // accepted and 3 is not.
        QTest::newRow("stream padding") << qbytes(x + std::string(8, '\0')) << "";
        QTest::newRow("padding not in fours") << qbytes(x + std::string(3, '\0')) << "fours";
        // Byte 7 is the second stream-flags byte after the 6-byte magic; the header CRC that
        // follows covers it.
        QTest::newRow("the stream flags") << qbytes(flipped(x, 7)) << "*";
        // The stream header is 12 bytes, so byte 14 is inside the first block header.
        QTest::newRow("the block header") << qbytes(flipped(x, 14)) << "block header";
        // The stream footer is the last 12 bytes, so size − 14 lands in the index just before it.
        QTest::newRow("the index") << qbytes(flipped(x, x.size() - 14)) << "index";
        // size − 6 falls in the footer's backward-size field, which follows its CRC-32.
        QTest::newRow("the footer") << qbytes(flipped(x, x.size() - 6)) << "footer";
        QTest::newRow("cut short") << qbytes(cut(x, 1)) << "*";
        // Removes bytes 40 to 43 from the first block, leaving its data shorter than the size the
        // index records.
        QTest::newRow("a block's data shorter than its index says") << qbytes(x.substr(0, 40) + x.substr(44)) << "*";
    }
    void xzRule() { judge(); }

    void bzip2Rule_data()
    {
        columns();
        const std::string b = madebinaries::bzip2();
        const std::string large = madebinaries::largeBzip2();
        QVERIFY(large.size() > look::kHeadJudged + look::kTailJudged);
        QTest::newRow("as bzip2 writes it") << qbytes(b) << "";
        QTest::newRow("blocks of 100 kB, larger than what is read") << qbytes(large) << "";
        QTest::newRow("two streams") << qbytes(b + b) << "";
        // Byte 3 is the block-size digit after "BZh", from '1' to '9'; '0' is none of them.
        QTest::newRow("the block size") << qbytes(changed(b, 3, "0")) << "block size";
        // Bytes 4 to 9 are the first block's 48-bit magic, and byte 6 is inside it.
        QTest::newRow("the first block's magic") << qbytes(flipped(b, 6)) << "no block";
        // Bytes 10 to 13 hold the first block's CRC.
        QTest::newRow("the first block's CRC") << qbytes(flipped(b, 11)) << "CRC";
        QTest::newRow("the first block's tables") << qbytes(flipped(b, 40)) << "*";
        QTest::newRow("cut short") << qbytes(cut(b, 6)) << "*";
        QTest::newRow("the end mark of a large file") << qbytes(flipped(large, large.size() - 8)) << "end mark";
    }
    void bzip2Rule() { judge(); }

    void zstdRule_data()
    {
        columns();
        const std::string z = madebinaries::zstd();
        const std::string large = madebinaries::largeZstd();
        QVERIFY(large.size() > look::kHeadJudged + look::kTailJudged);
        QTest::newRow("as zstd writes it") << qbytes(z) << "";
        QTest::newRow("larger than what is read") << qbytes(large) << "";
        QTest::newRow("two frames") << qbytes(z + z) << "";
        // Byte 4 is the frame header descriptor and 0x08 is its reserved bit, ORed in so the other
        // flags stay as they were.
        QTest::newRow("the frame header's reserved bit") << qbytes(changed(z, 4, std::string(1, static_cast<char>(z[4] | 0x08))))
                                                          << "reserved";
        // Which field byte 6 falls in depends on the descriptor's flags, hence any fault is
        // accepted.
        QTest::newRow("the content size") << qbytes(flipped(z, 6)) << "*";
        // One wrong byte inside a Huffman stream may leave its length as it was; one in the jump
        // table of the four streams puts them out of step.
        QTest::newRow("the literals' jump table") << qbytes(flipped(z, jumpTable(z))) << "decode";
        QTest::newRow("the literals' jump table, large") << qbytes(flipped(large, jumpTable(large))) << "decode";
        QTest::newRow("cut short") << qbytes(cut(z, 10)) << "ends inside";
    }
    void zstdRule() { judge(); }

    void sevenZipRule_data()
    {
        columns();
        const std::string s = madebinaries::sevenZip();
        QTest::newRow("as 7z writes it") << qbytes(s) << "";
        // Byte 13 lies in the signature header's 8-byte offset of the archive header, which the
        // start header's CRC covers.
        QTest::newRow("where the header lies") << qbytes(flipped(s, 13)) << "signature header";
        // 7z writes its archive header at the end of the file, so 10 bytes before the end lies
        // inside it.
        QTest::newRow("the header") << qbytes(flipped(s, s.size() - 10)) << "archive's header";
        // After the cut, the archive header's recorded place reaches past the file's end.
        QTest::newRow("cut short") << qbytes(cut(s, 10)) << "past the end";
        QTest::newRow("more after the end") << qbytes(s + "trailing") << "";
    }
    void sevenZipRule() { judge(); }

    void compoundFileRule_data()
    {
        columns();
        const std::string c = madebinaries::compoundFile();
        // A little-endian 32-bit read; the top byte is widened before its shift so it is not
        // shifted into an int's sign bit.
        const auto le32At = [](const std::string& b, std::size_t at) {
            return static_cast<std::size_t>(static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8 |
                                            static_cast<unsigned char>(b[at + 2]) << 16 |
                                            static_cast<std::size_t>(static_cast<unsigned char>(b[at + 3])) << 24);
        };
        // With 512-byte sectors, sector n starts at (n + 1) × 512, because the header takes the
        // first 512 bytes. Offset 76 is the first entry of the header's list of FAT sectors, so
        // `fat` is where the first FAT sector lies.
        const std::size_t fat = (le32At(c, 76) + 1) * 512;
        // Offset 48 holds the first directory sector; for example, sector 1 puts the directory at
        // 1024.
        const std::size_t directory = (le32At(c, 48) + 1) * 512;
        QTest::newRow("as gsf writes it") << qbytes(c) << "";
        // Bytes 0 to 7 are the signature, and byte 5 is in its second half.
        QTest::newRow("its signature after the first four bytes") << qbytes(flipped(c, 5)) << "signature";
        // The header lists up to 109 FAT sectors in 4-byte entries from offset 76. Entry 108 is
        // the last and is unused in a small file; flipping its second byte makes it no longer
        // free.
        QTest::newRow("a free entry of the header's list of FAT sectors") << qbytes(flipped(c, 76 + 4 * 108 + 1))
                                                                          << "FAT sector 108";
        // FAT entries are 4 bytes little-endian, so fat + 12 + 3 is the top byte of entry 3.
        QTest::newRow("the high byte of a FAT entry") << qbytes(flipped(c, fat + 4 * 3 + 3)) << "FAT entry 3";
        // Directory entries are 128 bytes with the object type at byte 66; the root must be of the
        // root type, and 2 is a stream.
        QTest::newRow("the root's type") << qbytes(changed(c, directory + 66, "\x02")) << "root";
        // Byte 62 of entry 1 is within the 64-byte name field, past a short name, where only zeros
        // belong.
        QTest::newRow("after a directory entry's name") << qbytes(changed(c, directory + 128 + 62, "x"))
                                                       << "directory entry 1";
        // Keeps directory − 512 bytes, so the file ends one sector before the directory starts;
        // with the directory at 1024, only the 512-byte header is left.
        QTest::newRow("cut short") << qbytes(cut(c, c.size() - directory + 512)) << "past its sectors";
        // One 512-byte FAT sector maps 128 sectors, so the header's 109 entries cover 109 × 128 ×
        // 512 = 7,143,424 bytes. An 8 MB file therefore needs FAT sectors listed outside the
        // header.
        QTest::newRow("8 MB, its FAT past the header's list") << qbytes(madebinaries::largeCompoundFile()) << "";
    }
    void compoundFileRule() { judge(); }

    void zipDataRule_data()
    {
        columns();
        const std::string j = madebinaries::jar();
        const std::string z = madebinaries::zip64();
        QTest::newRow("as jar writes it") << qbytes(j) << "";
        QTest::newRow("as zip writes it from a pipe") << qbytes(z) << "";
        // "PK\x07\x08" is a data descriptor's signature, followed by the entry's CRC-32. So
        // descriptor + 5 is in that CRC, and descriptor − 10 is in the entry's data just before
        // it.
        const std::size_t descriptor = j.find("PK\x07\x08");
        QVERIFY(descriptor != std::string::npos);
        QTest::newRow("a jar entry's descriptor") << qbytes(flipped(j, descriptor + 5)) << "CRC";
        QTest::newRow("a byte of a jar entry's data") << qbytes(flipped(j, descriptor - 10)) << "*";
        QTest::newRow("a byte of zip64 data") << qbytes(flipped(z, 2000)) << "*";
        // A Java module: the zip after four bytes of its own, its offsets counted from the zip.
        const std::string module = std::string("JM\x01\x00", 4) + j;
        QTest::newRow("a Java module") << qbytes(module) << "";
        // The same byte as the jar row, moved by the 4-byte prefix.
        QTest::newRow("a byte of a Java module's entry") << qbytes(flipped(module, 4 + descriptor - 10)) << "*";
    }
    void zipDataRule() { judge(); }

    void fontRule_data()
    {
        columns();
        const std::string f = madebinaries::font();
        QVERIFY(f.size() > look::kHeadJudged + look::kTailJudged);
        QTest::newRow("as DejaVu ships it") << qbytes(f) << "";
        // After the 4-byte version and the 2-byte table count, bytes 6 and 7 hold searchRange,
        // which must agree with the count.
        QTest::newRow("a table directory's search field") << qbytes(flipped(f, 7)) << "search fields";
        // Table records begin at 12 and are 16 bytes each: tag, checksum, then a big-endian offset
        // at bytes 20 to 23. The +3 lands inside the first table, whose checksum then fails.
        QTest::newRow("a byte of the first table") << qbytes(flipped(f, static_cast<std::size_t>(
            (static_cast<unsigned char>(f[20]) << 24 | static_cast<unsigned char>(f[21]) << 16 |
             static_cast<unsigned char>(f[22]) << 8 | static_cast<unsigned char>(f[23])) + 3))) << "checksum";
        QTest::newRow("cut short") << qbytes(cut(f, 1000)) << "past the end";
    }
    void fontRule() { judge(); }

    void postScriptRule_data()
    {
        columns();
        const std::string pfb = madebinaries::type1Segments();
        // A .pfb segment begins with 0x80, a type byte, then a 4-byte little-endian length. Bytes
        // 2 and 3 give the first segment's length when it fits in 16 bits, so 6 + length is the
        // private segment's header.
        const std::size_t privateSegment = 6 + (static_cast<unsigned char>(pfb[2]) | static_cast<unsigned char>(pfb[3]) << 8);
        QTest::newRow("a Type 1 font in segments (.pfb)") << qbytes(pfb) << "";
        // 20 bytes into the private segment's data, past its 6-byte header.
        QTest::newRow(".pfb, a byte of its private part") << qbytes(flipped(pfb, privateSegment + 6 + 20)) << "does not decrypt";
        QTest::newRow(".pfb, its first segment's length") << qbytes(flipped(pfb, 3)) << "*";
        // privateSegment + 1 is that segment's type byte; 1 names text where binary belongs.
        QTest::newRow(".pfb, its private segment named text") << qbytes(changed(pfb, privateSegment + 1, "\x01")) << "end before";
        const std::string t1 = madebinaries::type1Text();
        // 18 is the 17 letters of "currentfile eexec" plus one separator after them, so `eexec` is
        // the first byte of the private part.
        const std::size_t eexec = where(t1, "currentfile eexec") + 18;
        QTest::newRow("a Type 1 font as text, its private part raw (.t1)") << qbytes(t1) << "";
        QTest::newRow(".t1, the first byte of its private part") << qbytes(flipped(t1, eexec)) << "does not decrypt";
        QTest::newRow(".t1, letters of its clear part") << qbytes(changed(t1, 600, "\x02\x03\x04\x05")) << "control";
        const std::string pfa = madebinaries::type1Hex();
        const std::size_t hex = where(pfa, "currentfile eexec") + 18;
        QTest::newRow("a Type 1 font in hex (.pfa)") << qbytes(pfa) << "";
        // Writes '1' where the digit was '0' and '0' otherwise, so the digit changes whatever it
        // was.
        QTest::newRow(".pfa, a hex digit of its private part")
            << qbytes(changed(pfa, hex + 30, pfa[hex + 30] == '0' ? "1" : "0")) << "does not decrypt";
        QTest::newRow(".pfa, a byte of its private part that is no hex digit") << qbytes(changed(pfa, hex + 30, "g"))
                                                                               << "does not decrypt";
        // A program that reads fonts names "currentfile eexec" in a string: no private part follows.
        std::string program = "%!PS-Adobe-3.0\n% reads a font's private part\n";
        // Forty definitions each hold the words inside a string literal, with no private part
        // after any of them; the rule must not take this program for a font.
        for (int i = 0; i < 40; ++i) {
            program += "/part" + std::to_string(i) + " { (currentfile eexec) search { pop pop } if } bind def\n";
        }
        QTest::newRow("a program with \"currentfile eexec\" in a string") << qbytes(program) << "";
        // An EPS with a preview: a header of its own (the offsets and lengths of its PostScript, a
        // Windows metafile and a TIFF), then the PostScript, then the preview.
        const auto le32 = [](std::size_t v) {
            return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                               static_cast<char>(v >> 24)};
        };
        const std::string preview = testsupport::randomBytes(2000, 3);
        // The binary EPS header is 30 bytes: the magic, six 4-byte fields (PostScript offset and
        // length, metafile offset and length, TIFF offset and length) and a 2-byte checksum
        // 0xFFFF. So the PostScript begins at 30 and the preview right after it.
        const std::string eps = "\xC5\xD0\xD3\xC6" + le32(30) + le32(program.size()) + le32(0) + le32(0) +
                                le32(30 + program.size()) + le32(preview.size()) + "\xFF\xFF" + program + preview;
        QTest::newRow("an EPS with a preview") << qbytes(eps) << "";
        // Byte 27 is the top byte of the preview's length, which becomes at least 0x7F000000
        // bytes.
        QTest::newRow("an EPS, its preview's length") << qbytes(changed(eps, 27, "\x7F")) << "beyond the file";
        // Byte 4 is the low byte of the PostScript's offset: 0x20, that is 32, in place of 30, two
        // bytes into the PostScript.
        QTest::newRow("an EPS, its PostScript's offset") << qbytes(changed(eps, 4, "\x20")) << "no PostScript";
    }
    void postScriptRule() { judge(); }

    void xcursorRule_data()
    {
        columns();
        const std::string x = madebinaries::xcursor();
        QTest::newRow("as xcursorgen writes it") << qbytes(x) << "";
        // The first image's pixels start after its 36-byte header; its first pixel is transparent.
        const std::size_t pixels = static_cast<unsigned char>(x[24]) | static_cast<unsigned char>(x[25]) << 8;
        // 36 + 1 is the second byte of the first 4-byte pixel, a colour byte, set to 1 under that
        // pixel's zero alpha.
        QTest::newRow("a transparent pixel's colour") << qbytes(changed(x, pixels + 36 + 1, "\x01")) << "brighter";
        QTest::newRow("a table entry's position") << qbytes(flipped(x, 24)) << "*";
        // The image header holds the height at bytes 20 to 23; setting its second byte to 0x7F
        // makes the pixels outrun the file.
        QTest::newRow("an image's height") << qbytes(changed(x, pixels + 21, "\x7F")) << "past the end";
        QTest::newRow("cut short") << qbytes(cut(x, 100)) << "past the end";
    }
    void xcursorRule() { judge(); }

    void iconSetRule_data()
    {
        columns();
        const std::string icns = madebinaries::iconSet();
        QTest::newRow("as png2icns writes it") << qbytes(icns) << "";
        // The first element is a packed 24-bit icon: its first run's count, its type.
        QTest::newRow("a packed icon's run") << qbytes(changed(icns, 16, "\x7E")) << "does not fill";
        // Byte 9 is the second letter of the first element's type.
        QTest::newRow("an element's type, one letter") << qbytes(changed(icns, 9, "m")) << "is not one";
        QTest::newRow("an element's length") << qbytes(changed(icns, 13, "\x40")) << "*";
        // Bytes 4 to 7 are the set's big-endian length; 0x10 in the top byte makes it at least
        // 0x10000000.
        QTest::newRow("the set's length") << qbytes(changed(icns, 4, "\x10")) << "beyond the file";
    }
    void iconSetRule() { judge(); }

    void nearMissesOfCursorsAndIconSetsAreCaught_data() { nearMissesOfArchivesAreCaught_data(); }
    void nearMissesOfCursorsAndIconSetsAreCaught()
    {
        QFETCH(QString, password);
        nearMissesCaught({{.kind = QStringLiteral("X cursor"), .bytes = madebinaries::xcursor()},
                          {.kind = QStringLiteral("icon set"), .bytes = madebinaries::iconSet()}},
                         password.toStdString());
    }

    void elfRule_data()
    {
        columns();
        const std::string p = madebinaries::elfProgram();
        const std::string l = madebinaries::elfLibrary();
        QVERIFY(l.size() > look::kHeadJudged + look::kTailJudged);
        QTest::newRow("a program as g++ links it") << qbytes(p) << "";
        QTest::newRow("a shared library with its debugging sections") << qbytes(l) << "";
        // Bytes 9 to 15 of the ELF identification are padding, which the rule expects to be zero.
        QTest::newRow("the header's padding") << qbytes(flipped(p, 12)) << "padding";
        // Here the program headers start at 64, and a 64-bit program header holds its alignment at
        // 48, so +1 is the alignment's second byte.
        QTest::newRow("a program header's alignment") << qbytes(flipped(p, 64 + 48 + 1)) << "segment";
        QTest::newRow("cut short") << qbytes(cut(p, 64)) << "past the end";
        // rfind takes the last ".debug_info" in the file; +3 falls within that name in the
        // section-name table.
        QTest::newRow("a section name's byte") << qbytes(changed(l, l.rfind(".debug_info") + 3, "\x01")) << "control character";
    }
    void elfRule() { judge(); }

    void peRule_data()
    {
        if (!madebinaries::canMakePePrograms())
            QSKIP("mingw-w64's g++ is not installed (the Windows build's set installs it)");
        columns();
        const std::string p = madebinaries::peProgram();
        // The PE header is found by its first "PE\0\0", not by the pointer at byte 60, so the
        // offsets below follow that match.
        const std::size_t pe = where(p, std::string_view("PE\0\0", 4));
        // The optional header follows the 4-byte signature and the 20-byte COFF header.
        const std::size_t optional = pe + 24;
        // Bytes 20 and 21 after the signature hold the optional header's size, so `sections` is
        // the first section header.
        const std::size_t sections = optional + (static_cast<unsigned char>(p[pe + 20]) | static_cast<unsigned char>(p[pe + 21]) << 8);
        QTest::newRow("a program as mingw-w64 links it") << qbytes(p) << "";
        // SectionAlignment sits at offset 32 of the optional header, and +33 is its second byte.
        QTest::newRow("the section alignment") << qbytes(flipped(p, optional + 33)) << "alignment";
        QTest::newRow("a section's name") << qbytes(changed(p, sections + 1, "\x01")) << "name";
        // Section headers are 40 bytes with the virtual address at 12, so this is the second byte
        // of the second section's address.
        QTest::newRow("a section's address") << qbytes(flipped(p, sections + 40 + 13)) << "address";
        // Byte 60 is the DOS header's pointer to the PE header.
        QTest::newRow("where the PE header lies") << qbytes(flipped(p, 60)) << "*";
        QTest::newRow("cut short") << qbytes(cut(p, 600)) << "*";
    }
    void peRule() { judge(); }

    void machORule_data()
    {
        if (!madebinaries::canMakeMachO()) {
            QSKIP("clang and llvm-lipo, which make Mach-O files, are not installed (scripts/install-deps test)");
        }
        columns();
        const std::string m = madebinaries::machO();
        QTest::newRow("as clang writes it for macOS") << qbytes(m) << "";
        // The CPU type is bytes 4 to 7, little-endian; setting byte 6 to 0x10 names another CPU.
        QTest::newRow("its CPU") << qbytes(changed(m, 6, "\x10")) << "CPU";
        // Bytes 20 to 23 hold the total size of the load commands; byte 21 is set to 0x40.
        QTest::newRow("its load commands' length") << qbytes(changed(m, 21, "\x40")) << "*";
        const std::size_t section = where(m, "__text");
        // A section name takes 16 bytes padded with zeros; "__text" is 6 letters, so section + 7
        // is padding.
        QTest::newRow("a section's name") << qbytes(changed(m, section + 7, "x")) << "names";
        QTest::newRow("a symbol's section") << qbytes(changed(m, m.size() - 1, "\x01")) << "*";
        QTest::newRow("cut short") << qbytes(cut(m, m.size() / 2)) << "*";
        // A universal file: "CAFEBABE" as a Java class starts, then its programs, each judged.
        const std::string u = madebinaries::universalMachO();
        QTest::newRow("universal, as llvm-lipo writes it") << qbytes(u) << "";
        // The fat header is 8 bytes, then come 20-byte big-endian entries (CPU, subtype, offset,
        // size, alignment); 8 + 8 + 2 lies in the first program's offset.
        QTest::newRow("universal, a program's offset") << qbytes(changed(u, 8 + 8 + 2, "\x01")) << "out of range";
        // Bytes 10 and 11 of the second entry are the low 16 bits of its offset field, that is,
        // where the second program starts.
        const std::size_t second = static_cast<unsigned char>(u[8 + 20 + 10]) << 8 | static_cast<unsigned char>(u[8 + 20 + 11]);
        // The second program is expected to be reported as "program 1", counted from zero.
        QTest::newRow("universal, its second program's CPU") << qbytes(changed(u, second + 6, "\x10")) << "program 1";
    }
    void machORule() { judge(); }

    void nearMissesOfFontsAndProgramsAreCaught_data() { nearMissesOfArchivesAreCaught_data(); }
    void nearMissesOfFontsAndProgramsAreCaught()
    {
        QFETCH(QString, password);
        nearMissesCaught(madebinaries::fontsAndPrograms(), password.toStdString());
    }

    void catalogueRules_data()
    {
        columns();
        const std::string a = madebinaries::arArchive();
        QTest::newRow("ar as ar makes it") << qbytes(a) << "";
        // An ar member header is 60 bytes after the 8-byte global header: name, date, owner,
        // group, mode, then the size at bytes 48 to 57 and the two-byte end "`\n" at 58.
        QTest::newRow("ar, a member's size") << qbytes(changed(a, 8 + 48, "9")) << "*";
        QTest::newRow("ar, a header's end") << qbytes(changed(a, 8 + 58, "'")) << "not one";
        QTest::newRow("ar cut short") << qbytes(cut(a, 1)) << "past the end";
        const std::string l = madebinaries::staticLibrary();
        QTest::newRow("a static library as ar makes it") << qbytes(l) << "";
        // 8 + 36 is in the group field, which must be digits.
        QTest::newRow("ar, a header's group") << qbytes(changed(l, 8 + 36, "x")) << "not one";
        // 8 + 40 is in the mode, written in octal, where 9 is no digit.
        QTest::newRow("ar, a header's mode") << qbytes(changed(l, 8 + 40, "9")) << "not one";
        // A static library's first member is its symbol table, which starts with a big-endian
        // 4-byte count; 0x7F in the top byte makes it huge.
        QTest::newRow("ar, the symbol table's count") << qbytes(changed(l, 8 + 60, "\x7F")) << "count";
        // 8 + 60 + 4 + 3 is the low byte of the table's first member offset.
        QTest::newRow("ar, an offset of the symbol table") << qbytes(changed(l, 8 + 60 + 4 + 3, "\x01")) << "offset";
        const std::string m = madebinaries::moCatalogue();
        QTest::newRow(".mo as msgfmt makes it") << qbytes(m) << "";
        // The +4 lands on the '1' of "Row 1 of", which becomes '9' and breaks the sorted order of
        // the originals.
        QTest::newRow(".mo, the originals' order") << qbytes(changed(m, m.find("Row 1 of") + 4, "9")) << "order";
        // The header is seven 32-bit words, 28 bytes. With the originals' table right after it, 28
        // + 8 is the length of that table's second entry.
        QTest::newRow(".mo, a string's length") << qbytes(flipped(m, 28 + 8)) << "*";
        const std::string t = madebinaries::terminfo();
        QTest::newRow("terminfo as tic makes it") << qbytes(t) << "";
        // Bytes 2 and 3, after the 2-byte magic, hold the size of the names section.
        QTest::newRow("terminfo, the names' size") << qbytes(flipped(t, 2)) << "*";
        QTest::newRow("terminfo cut short") << qbytes(cut(t, 1)) << "length";
    }
    void catalogueRules() { judge(); }

    void nearMissesOfCataloguesAreCaught_data() { nearMissesOfArchivesAreCaught_data(); }
    void nearMissesOfCataloguesAreCaught()
    {
        QFETCH(QString, password);
        nearMissesCaught(madebinaries::catalogues(), password.toStdString());
    }

    void ownKindsAreKnown_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("mimeType");
        // The types are paired by position with madebinaries::ownKinds(), so both must list kinds
        // in the same order, and ownKinds must make no more than seven.
        const QStringList types{QStringLiteral("application/x-python-bytecode"), QStringLiteral("application/x-tzif"),
                                QStringLiteral("application/x-gdbm"), QStringLiteral("application/x-berkeley-db"),
                                QStringLiteral("application/x-qt-qm"), QStringLiteral("application/pgp-keys"),
                                QStringLiteral("application/x-glibc-locale")};
        const auto made = madebinaries::ownKinds();
        for (std::size_t i = 0; i < made.size(); ++i) {
            QTest::newRow(qPrintable(made[i].kind)) << qbytes(made[i].bytes) << types[static_cast<qsizetype>(i)];
        }
    }
    // Kinds the MIME database does not name are known by signatures of our own.
    void ownKindsAreKnown()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, mimeType);
        const look::FileKind kind = look::kindOf(std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())));
        QVERIFY(kind.known);
        QCOMPARE(kind.mimeType, mimeType);
        // The same bytes, once encoded with kPassword, must match no signature.
        QVERIFY(!look::kindOf(reference::transformedBytes(bytes.toStdString(), kPassword)).known);
    }

    void ownKindRules_data()
    {
        columns();
        const std::string p = madebinaries::pyc();
        QTest::newRow("pyc as py_compile writes it") << qbytes(p) << "";
        QTest::newRow("pyc, a name's byte beyond ASCII") << qbytes(changed(p, p.find("row1") + 1, "\xF0")) << "*";
        QTest::newRow("pyc cut short") << qbytes(cut(p, 3)) << "*";
        QTest::newRow("pyc with more after it") << qbytes(p + "N") << "ends before the file";
        const std::string z = madebinaries::tzif();
        QTest::newRow("TZif as zic writes it") << qbytes(z) << "";
        // The TZif header is 44 bytes and ends in six big-endian counts starting at byte 20; byte
        // 43 is the low byte of the last count.
        QTest::newRow("TZif, a count") << qbytes(flipped(z, 43)) << "*";
        // Version 2 and later files end in a footer line closed by a newline, which the cut
        // removes.
        QTest::newRow("TZif cut short") << qbytes(cut(z, 1)) << "footer";
        const std::string g = madebinaries::gdbm();
        QTest::newRow("gdbm as gdbmtool writes it") << qbytes(g) << "";
        // Byte 5 falls in the block-size field that follows the 4-byte magic.
        QTest::newRow("gdbm, the block size") << qbytes(flipped(g, 5)) << "block size";
        QTest::newRow("gdbm cut short") << qbytes(cut(g, 4096)) << "length";
        const std::string b = madebinaries::berkeleyDb();
        QTest::newRow("Berkeley DB as db_load writes it") << qbytes(b) << "";
        QTest::newRow("Berkeley DB cut short") << qbytes(cut(b, 4096)) << "length";
        // The second page starts at 4096, and byte 8 of a page header falls in its page number.
        QTest::newRow("Berkeley DB, a page's number") << qbytes(flipped(b, 4096 + 8)) << "number";
        const std::string q = madebinaries::qm();
        QTest::newRow("qm as lrelease writes it") << qbytes(q) << "";
        QTest::newRow("qm cut short") << qbytes(cut(q, 2)) << "past the end";
        // A Quake archive: a header (its directory's offset and size), a member's bytes, and the
        // directory of 64-byte entries (a name of 56 bytes, the member's offset and size).
        const auto le32 = [](std::uint32_t v) {
            return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                               static_cast<char>(v >> 24)};
        };
        const std::string member = "bind w +forward\n";
        // The header is 12 bytes: "PACK", the directory's offset 12 + 16 = 28, and its size 64;
        // the 16-byte member follows.
        std::string pak = "PACK" + le32(12 + static_cast<std::uint32_t>(member.size())) + le32(64) + member;
        // One entry: the name padded to 56 bytes, then the member's offset 12 and size 16, which
        // makes the file 92 bytes.
        pak += std::string("autoexec.cfg") + std::string(44, '\0') + le32(12) + le32(static_cast<std::uint32_t>(member.size()));
        QTest::newRow("a Quake archive") << qbytes(pak) << "";
        // After the cut, the directory reaches one byte past the end.
        QTest::newRow("a Quake archive cut short") << qbytes(cut(pak, 1)) << "directory";
        // A 3D Studio model: its main chunk ("MM") holding a version chunk and an editor chunk that
        // holds a mesh's name; and what a near-miss of a Java module ("JM") makes: "MM" with a zip.
        std::string editor = std::string("\x3D\x3D", 2) + le32(6 + 4 + 6) + std::string("\x00\x40", 2) + le32(6 + 4) + "box";
        editor.push_back('\0');
        // The version chunk (0x0002) is a 6-byte header and the 4-byte value 3, 10 bytes in all.
        std::string model = std::string("\x02\x00", 2) + le32(10) + le32(3) + editor;
        // The main chunk's length, 6 + 26 = 32, covers the version and editor chunks.
        model = "MM" + le32(static_cast<std::uint32_t>(6 + model.size())) + model;
        model += std::string(64, '\0');   // padding after it
        QTest::newRow("a 3D Studio model") << qbytes(model) << "";
        // Byte 18 is the low byte of the editor chunk's length, since that chunk starts at 16
        // after the 6-byte main header and the 10-byte version chunk. 0x70 claims 112 bytes where
        // only 16 remain in the main chunk.
        QTest::newRow("a 3D Studio model, its editor chunk's length") << qbytes(changed(model, 18, "\x70")) << "runs past";
        QTest::newRow("a Java module one bit off: \"MM\" and a zip")
            << qbytes(std::string("MM\x01\x00", 4) + madebinaries::jar()) << "main chunk";
        const std::string k = madebinaries::keyRing();
        QTest::newRow("a key ring") << qbytes(k) << "";
        QTest::newRow("a key ring cut short") << qbytes(cut(k, 5)) << "past the end";
        // Armored (gpg --armor): text, which the MIME database names as it names the key ring.
        std::string armored = "-----BEGIN PGP PUBLIC KEY BLOCK-----\n\n";
        const QByteArray base64 = QByteArray(k.data(), static_cast<qsizetype>(k.size())).toBase64();
        // Lines of 64 base64 letters.
        for (qsizetype i = 0; i < base64.size(); i += 64) {
            armored += base64.mid(i, 64).toStdString() + "\n";
        }
        armored += "-----END PGP PUBLIC KEY BLOCK-----\n";
        QTest::newRow("an armored key ring") << qbytes(armored) << "";
        std::string garbled = armored;
        for (std::size_t i = 8192; i < garbled.size(); i += 13) {   // past what names the kind
            garbled[i] = '\x02';
        }
        QTest::newRow("an armored key ring, control characters all along") << qbytes(garbled) << "control";
        // With the armor's checksum (a CRC-24 of what its base64 holds, RFC 4880 6.1), short enough
        // for the head to hold it to its end.
        const std::string part = k.substr(0, 9000);
        // The CRC-24 start value and generator. After each shift, a set bit 24 is cleared by the
        // generator's own bit 24, so crc stays within 24 bits without a mask.
        std::uint32_t crc = 0xB704CE;
        for (const char c : part) {
            // Each byte enters at bits 16 to 23, the top of the 24-bit register.
            crc ^= static_cast<std::uint32_t>(static_cast<unsigned char>(c)) << 16;
            for (int bit = 0; bit < 8; ++bit) {
                crc = (crc << 1) ^ ((crc & 0x800000) != 0 ? 0x1864CFB : 0);
            }
        }
        // The three CRC bytes, most significant first, which become four base64 letters after "=".
        const char sum[3] = {static_cast<char>(crc >> 16), static_cast<char>(crc >> 8), static_cast<char>(crc)};
        // A header line, then the blank line that ends the armor headers.
        std::string summed = "-----BEGIN PGP PUBLIC KEY BLOCK-----\nComment: a part of a key ring\n\n";
        const QByteArray partBase64 = QByteArray(part.data(), static_cast<qsizetype>(part.size())).toBase64();
        for (qsizetype i = 0; i < partBase64.size(); i += 64) {
            summed += partBase64.mid(i, 64).toStdString() + "\n";
        }
        summed += "=" + QByteArray(sum, 3).toBase64().toStdString() + "\n-----END PGP PUBLIC KEY BLOCK-----\n";
        QTest::newRow("an armored key with its checksum") << qbytes(summed) << "";
        // What a typo that moves a letter to its neighbour leaves: base64 still.
        std::string swapped = summed;
        // 9000 bytes make 12,000 base64 letters, so offsets 4000 and 4001 lie well inside the
        // body.
        std::swap(swapped[4000], swapped[4001]);
        QTest::newRow("an armored key, two letters swapped") << qbytes(swapped) << "checksum does not match";
        // A typo that also changes a letter of the first line leaves what the MIME database names
        // text, not a key: judged by the armor all the same.
        QTest::newRow("an armored key, a letter of its first line and two of its lines changed")
            << qbytes(changed(swapped, 30, "J")) << "checksum does not match";
        // rfind finds the checksum line's "="; its third letter is replaced by "!", which is no
        // base64 letter.
        QTest::newRow("an armored key, its checksum cut") << qbytes(changed(summed, summed.rfind('=') + 3, "!"))
                                                        << "checksum is not one";
        const std::string l = madebinaries::glibcLocale();
        QTest::newRow("a glibc locale as libc-bin ships it") << qbytes(l) << "";
        // 8 + 4 × 3 + 1 is the second byte of the fourth 4-byte entry after two 32-bit words.
        QTest::newRow("a glibc locale, an item's offset") << qbytes(changed(l, 8 + 4 * 3 + 1, "\x7F")) << "offset";
    }
    void ownKindRules() { judge(); }

    void nearMissesOfOwnKindsAreCaught_data() { nearMissesOfArchivesAreCaught_data(); }
    void nearMissesOfOwnKindsAreCaught()
    {
        QFETCH(QString, password);
        nearMissesCaught(madebinaries::ownKinds(), password.toStdString());
    }

    // Real files of this machine (under /usr/share and /usr/lib: programs, libraries, archives,
    // fonts, catalogues, bytecode, databases, text...), one a folder, at most 40 of a kind, each
    // encoded and looked at to decode with the right password: none of a known kind raises a
    // question. Files of no known kind are judged as before (the password may be wrong).
    void noQuestionWithTheRightPasswordOnRealBinaries()
    {
        // The walk stops after 1000 files across both roots.
        const int wanted = 1000;
        QMap<QString, int> kinds;
        QSet<QString> folders;
        int looked = 0;
        QStringList asked;
        for (const QString& root : {QStringLiteral("/usr/lib"), QStringLiteral("/usr/share")}) {
            QDirIterator it(root, QDir::Files | QDir::NoSymLinks | QDir::Readable, QDirIterator::Subdirectories);
            while (it.hasNext() && looked < wanted) {
                const QFileInfo info(it.nextFileInfo());
                // Skips files under 64 bytes or over 4 MB, and any file in a folder already used,
                // so at most one file is taken per folder.
                if (info.size() < 64 || info.size() > 4 * 1024 * 1024 || folders.contains(info.path())) {
                    continue;
                }
                QFile file(info.filePath());
                if (!file.open(QIODevice::ReadOnly)) {
                    continue;
                }
                // Only the first kBytesJudged bytes decide the kind; the rest of the file is read
                // after.
                const QByteArray start = file.read(static_cast<qint64>(look::kBytesJudged));
                const look::FileKind kind = look::kindOf(std::string_view(start.constData(), static_cast<std::size_t>(start.size())));
                const QString name = kind.known ? kind.mimeType : QStringLiteral("(no known kind)");
                // The count is checked before the file is taken, so each kind, the unknown one
                // included, gets at most 40 files.
                if (kinds[name] >= 40) {
                    continue;
                }
                const std::string plain = (start + file.readAll()).toStdString();
                ++kinds[name];
                folders.insert(info.path());
                ++looked;
                const look::Look seen = decodeLook(plain, kPassword, kPassword);
                // Only known kinds are held to raising no doubt; files of no known kind are still
                // looked at.
                if (kind.known && seen.doubt != Doubt::None) {
                    asked << info.filePath() + QStringLiteral(" (") + kind.mimeType + QStringLiteral("): ") +
                                 QString::fromStdString(seen.fault);
                }
            }
        }
        qInfo().noquote() << QStringLiteral("%1 real files of %2 kinds looked at (%3 of no known kind)")
                                 .arg(looked)
                                 .arg(kinds.size())
                                 .arg(kinds.value(QStringLiteral("(no known kind)")));
        // Fewer than 600 files means the machine lacks most of the files this test is about.
        QVERIFY2(looked >= 600, "too few files found under /usr/lib and /usr/share");
        QVERIFY2(asked.isEmpty(), qPrintable(QStringLiteral("asked about: ") + asked.join(u"\n")));
    }

    // The measurement: each file encoded with a password of 13 characters, and of 24, and looked at
    // to decode with every near-miss of one character of that password: none may pass.
    void nearMissesOfArchivesAreCaught_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("13 characters") << QString::fromStdString(kPassword);
        QTest::newRow("24 characters") << QString::fromStdString(kLongPassword.substr(0, 24));
    }
    void nearMissesOfArchivesAreCaught()
    {
        QFETCH(QString, password);
        nearMissesCaught(madebinaries::archives(), password.toStdString());
    }
};

// QTEST_MAIN supplies main, and the moc include is needed because the Q_OBJECT class is declared
// in this .cpp.
QTEST_MAIN(TestBinaryLook)
#include "BinaryLookTest.moc"
