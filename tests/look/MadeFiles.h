#pragma once
// Real files of the kinds the look has rules for, made by the tools that make them: Qt's image
// writers (JPEG, PNG), netpbm's pamtogif (GIF), QPdfWriter (PDF), Info-ZIP's zip (docx, odt,
// epub), sqlite3 (a database), UTF-8 text; ffmpeg (sound and video), JSON, XML and SVG. Each is made once per run, in a folder of its own,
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

// Sound and video, made by ffmpeg, and structured text.
std::string mp3();
std::string mp3WithCover();   // a cover picture in its tag that fills the head
std::string adts();
std::string vorbis();         // in Ogg
std::string opus();           // in Ogg
std::string flac();
std::string flacWithCover();
std::string wav();
std::string aiff();
std::string m4a();            // its movie box after the sound
std::string mp4();            // H.264 and AAC, the movie box first
std::string mov();
std::string mkv();
std::string webm();
std::string json();           // CJK text in a JSON file
std::string xml();
std::string svg();

// All of them, in that order.
std::vector<MadeFile> all();

} // namespace madefiles
