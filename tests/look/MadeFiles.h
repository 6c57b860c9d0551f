#pragma once
// Real files of the kinds the look has rules for, made by the tools that make them: Qt's image
// writers (JPEG, PNG), netpbm's pamtogif (GIF), QPdfWriter (PDF), Info-ZIP's zip (docx, odt,
// epub), sqlite3 (a database), and UTF-8 text. Each is made once per run, in a folder of its own,
// and handed back as bytes. A tool that is missing fails the test that asks for its file.

#include <QString>

#include <string>
#include <vector>

namespace madefiles {

struct MadeFile {
    QString kind;        // "JPEG", "PNG", ...: how the tests name it
    std::string bytes;
};

std::string jpeg();
std::string largeJpeg();   // more than the head and tail the look reads
std::string png();
std::string gif();
std::string pdf();
std::string docx();
std::string odt();
std::string epub();
std::string sqlite();
std::string text();

// All of them, in that order.
std::vector<MadeFile> all();

} // namespace madefiles
