// brindlemox-nearmiss: the look before a decode measured on real files. Each file found under the
// folders given is encoded (in a copy, in a temporary folder) with a password of 13 characters and
// with one of 24, and looked at to decode with the right password and with every near-miss of one
// character of it (each position changed, dropped, doubled, its case flipped, neighbours swapped).
// It prints, kind by kind: the files, how many raised a question with the right password, and for
// each password how many near-misses were let through of how many, and how many of those would have
// left more than a tenth of the file's bytes wrong. For kinds without a rule, the share let through.
//
//   brindlemox-nearmiss [--files N] [--per-kind N] [--per-folder N] [--largest BYTES]
//                       [--save-list FILE] [--each] FOLDER...
//   brindlemox-nearmiss [--each] --list FILE
//
// Files are taken in the order the folders are walked, at most --per-folder from one folder and
// --per-kind of one kind, until --files are taken; or those a list names, one path a line (as
// --save-list writes them), so that two builds of the look can be measured on the same files.
// A file's kind is what the system's file-type tool names it (file --mime-type), where there is
// one, so that looks that name kinds differently are measured kind by kind alike; the columns say
// whether the look knows the kind, and whether a rule judges it. The sums at the end are by file:
// those whose kind (as the look names it) a rule judges, and the others. --each prints, as they
// come, every question with the right password and every near-miss let through on a file a rule
// judges, with the look's words.

#include "look/FileLook.h"

#include "NearMisses.h"
#include "ReferenceCipher.h"
#include "tests/support/Files.h"

#include <QCoreApplication>
#include <QDirIterator>
#include <QFileInfo>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <string>
#include <vector>

namespace {

const std::string kPasswords[2] = {"Sunflower1998", "Sunflowers.August.1998.O"};

struct Tally {
    int known = 0;   // files whose kind the look knows
    int rule = 0;    // files whose kind a rule judges
    int files = 0;
    int askedRight = 0;        // a question with the right password
    int misses[2] = {0, 0};    // near-misses tried, per password
    int through[2] = {0, 0};   // let through
    int throughMany[2] = {0, 0};   // let through, with more than a tenth of the bytes wrong
    QStringList examples;
};

struct Options {
    int files = 400;
    int perKind = 25;
    int perFolder = 3;
    qint64 largest = 8 * 1024 * 1024;
    QString list;
    QString saveList;
    bool each = false;
    QStringList folders;
};

// The kind the system's file-type tool names, or the look's where there is no such tool.
QString kindByTheSystem(const QString& path, const look::FileKind& kind)
{
    QProcess file;
    file.start(QStringLiteral("file"), {QStringLiteral("--brief"), QStringLiteral("--mime-type"), path});
    if (file.waitForFinished(10000) && file.exitCode() == 0) {
        const QString named = QString::fromLocal8Bit(file.readAllStandardOutput()).trimmed();
        if (!named.isEmpty()) {
            return named;
        }
    }
    return kind.known ? kind.mimeType : QStringLiteral("(no known kind)");
}

look::Look decodeLook(const QString& file, const std::string& plain, const std::string& password, const std::string& tried,
                      const QString& state)
{
    testsupport::writeFile(file.toStdU16String(), reference::transformedBytes(plain, password));
    return look::lookBeforeRewrite(file.toStdU16String(), tried, look::Direction::Decode,
                                   rewrite::journal::folderStore(state.toStdU16String()));
}

void measure(const QString& path, const std::string& plain, Tally& tally, const QTemporaryDir& work, const Options& options)
{
    const QString file = work.filePath(QStringLiteral("file"));
    const QString state = work.filePath(QStringLiteral("state"));
    for (int p = 0; p < 2; ++p) {
        const std::string& password = kPasswords[p];
        const look::Look right = decodeLook(file, plain, password, password, state);
        if (p == 0 && right.doubt != look::Doubt::None) {
            ++tally.askedRight;
            if (options.each) {
                std::printf("asked with the right password: %s: %s\n", qPrintable(path), right.fault.c_str());
            }
        }
        for (const nearmiss::NearMiss& miss : nearmiss::nearMisses(password)) {
            ++tally.misses[p];
            // The file stays encoded with the right password: only the look's password changes.
            const look::Look seen = look::lookBeforeRewrite(file.toStdU16String(), miss.password, look::Direction::Decode,
                                                            rewrite::journal::folderStore(state.toStdU16String()));
            if (seen.doubt != look::Doubt::None) {
                continue;
            }
            ++tally.through[p];
            if (options.each && tally.rule > 0) {
                std::printf("let through: %s (%s, %s)\n", qPrintable(path), miss.password.c_str(), miss.how.c_str());
            }
            if (nearmiss::wrongShare(password, miss.password, plain.size()) > 0.1) {
                ++tally.throughMany[p];
            }
            if (tally.examples.size() < 3) {
                tally.examples << path + QStringLiteral(" (") + QString::fromStdString(miss.password) + QLatin1Char(')');
            }
        }
    }
}

Options parse(const QStringList& arguments)
{
    Options options;
    for (int i = 1; i < arguments.size(); ++i) {
        const QString& a = arguments[i];
        const bool valued = i + 1 < arguments.size();
        if (a == QLatin1String("--files") && valued) {
            options.files = arguments[++i].toInt();
        } else if (a == QLatin1String("--per-kind") && valued) {
            options.perKind = arguments[++i].toInt();
        } else if (a == QLatin1String("--per-folder") && valued) {
            options.perFolder = arguments[++i].toInt();
        } else if (a == QLatin1String("--largest") && valued) {
            options.largest = arguments[++i].toLongLong();
        } else if (a == QLatin1String("--list") && valued) {
            options.list = arguments[++i];
        } else if (a == QLatin1String("--save-list") && valued) {
            options.saveList = arguments[++i];
        } else if (a == QLatin1String("--each")) {
            options.each = true;
        } else {
            options.folders << a;
        }
    }
    return options;
}

void add(Tally& sum, const Tally& one)
{
    sum.files += one.files;
    sum.known += one.known;
    sum.rule += one.rule;
    sum.askedRight += one.askedRight;
    for (int p = 0; p < 2; ++p) {
        sum.misses[p] += one.misses[p];
        sum.through[p] += one.through[p];
        sum.throughMany[p] += one.throughMany[p];
    }
    for (const QString& example : one.examples) {
        if (sum.examples.size() < 3) {
            sum.examples << example;
        }
    }
}

// The table by the system's kinds, then the sums over the files the look judges by a rule of their
// kind and over the others (a kind of the system's may hold both: UTF-32 text and raw data are
// both "application/octet-stream" to it).
void print(const QMap<QString, Tally>& tallies, const Tally (&byRule)[2])
{
    std::printf("%-44s %5s %4s %5s %6s %17s %17s %10s\n", "kind (file --mime-type)", "known", "rule", "files", "asked",
                "13: through/of", "24: through/of", ">1/10 wrong");
    for (auto t = tallies.cbegin(); t != tallies.cend(); ++t) {
        const Tally& v = t.value();
        std::printf("%-44s %5d %4d %5d %6d %8d/%-8d %8d/%-8d %4d/%-4d", qPrintable(t.key()), v.known, v.rule, v.files,
                    v.askedRight, v.through[0], v.misses[0], v.through[1], v.misses[1], v.throughMany[0], v.throughMany[1]);
        if (v.rule == 0 && v.misses[0] + v.misses[1] > 0) {
            std::printf("  (%.0f%% let through)", 100.0 * (v.through[0] + v.through[1]) / (v.misses[0] + v.misses[1]));
        }
        std::printf("\n");
    }
    for (int r = 1; r >= 0; --r) {
        const Tally& s = byRule[r];
        std::printf("%-44s %5s %4s %5d %6d %8d/%-8d %8d/%-8d %4d/%-4d\n", r ? "ALL FILES OF A KIND WITH A RULE" : "ALL OTHER FILES",
                    "", "", s.files, s.askedRight, s.through[0], s.misses[0], s.through[1], s.misses[1], s.throughMany[0],
                    s.throughMany[1]);
    }
    for (auto t = tallies.cbegin(); t != tallies.cend(); ++t) {
        if (t.value().rule > 0 && !t.value().examples.isEmpty()) {
            std::printf("let through (%s): %s\n", qPrintable(t.key()), qPrintable(t.value().examples.join(u", ")));
        }
    }
}

// The files to measure: those of the list, or those found under the folders.
QStringList filesToMeasure(const Options& options)
{
    QStringList files;
    if (!options.list.isEmpty()) {
        QFile list(options.list);
        if (list.open(QIODevice::ReadOnly | QIODevice::Text)) {
            for (const QByteArray& line : list.readAll().split('\n')) {
                if (!line.isEmpty()) {
                    files << QString::fromLocal8Bit(line);
                }
            }
        }
        return files;
    }
    QMap<QString, int> perKind;
    QMap<QString, int> perFolder;
    for (const QString& folder : options.folders) {
        QDirIterator it(folder, QDir::Files | QDir::NoSymLinks | QDir::Readable, QDirIterator::Subdirectories);
        while (it.hasNext() && files.size() < options.files) {
            const QFileInfo info(it.nextFileInfo());
            if (info.size() < 64 || info.size() > options.largest || perFolder[info.path()] >= options.perFolder) {
                continue;
            }
            const QString kind = kindByTheSystem(info.filePath(), {});
            if (perKind[kind] >= options.perKind) {
                continue;
            }
            ++perKind[kind];
            ++perFolder[info.path()];
            files << info.filePath();
        }
    }
    return files;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    const Options options = parse(QCoreApplication::arguments());
    if (options.folders.isEmpty() && options.list.isEmpty()) {
        std::fprintf(stderr, "usage: brindlemox-nearmiss [--files N] [--per-kind N] [--per-folder N] [--largest BYTES] "
                             "[--save-list FILE] [--each] FOLDER...\n       brindlemox-nearmiss [--each] --list FILE\n");
        return 2;
    }
    const QStringList files = filesToMeasure(options);
    if (!options.saveList.isEmpty()) {
        QFile list(options.saveList);
        if (list.open(QIODevice::WriteOnly | QIODevice::Text)) {
            list.write(files.join(u'\n').toLocal8Bit() + '\n');
        }
    }
    const QTemporaryDir work;
    QMap<QString, Tally> tallies;
    Tally byRule[2];   // the files whose kind the look judges by a rule, and the others
    int done = 0;
    for (const QString& path : files) {
        std::string plain;
        try {
            plain = testsupport::readFile(path.toStdU16String());
        } catch (const std::exception&) {
            continue;
        }
        const look::FileKind kind = look::kindOf(std::string_view(plain).substr(0, look::kBytesJudged));
        Tally one;
        one.files = 1;
        one.known = kind.known;
        one.rule = kind.known && look::hasRule(kind.mimeType);
        measure(path, plain, one, work, options);
        add(tallies[kindByTheSystem(path, kind)], one);
        add(byRule[one.rule], one);
        std::fprintf(stderr, "\r%d of %lld files", ++done, static_cast<long long>(files.size()));
    }
    std::fprintf(stderr, "\n");
    print(tallies, byRule);
    return 0;
}
