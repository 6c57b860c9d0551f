#pragma once
// Real files of the kinds the look has rules for, made by the tools that make them: Qt's image
// writers (JPEG, PNG, BMP), netpbm's pamtogif (GIF) and more pictures (below), QPdfWriter (PDF), Info-ZIP's zip (docx, odt,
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

// More pictures: bitmaps (Qt, netpbm, ImageMagick), TIFF (netpbm, ffmpeg, ImageMagick), WebP (ffmpeg,
// ImageMagick) and icons (ImageMagick's of bitmaps, ffmpeg's of a PNG). Not in all().
std::string bmp();
std::string bmpPalette();     // 16 colours, 4 bits a pixel
std::string bmpRunLength();   // RLE8
std::string bmpWithAlpha();   // a header of 124 bytes, colour masks
std::string tiff();
std::string tiffLzw();
std::string tiffDeflate();
std::string tiffPackBits();   // with an alpha channel
std::string webpLossy();
std::string webpLossless();
std::string webpWithAlpha();  // the extended header, an alpha channel
std::string webpAnimated();
std::string icon();           // three bitmaps
std::string xpm();            // ImageMagick's X pixmap of 40 colours (C source)
std::string fits();           // ImageMagick's FITS: a header of cards, the pixels
std::string iconWithPng();
std::vector<MadeFile> pictures();

// All of them, in that order.
std::vector<MadeFile> all();

} // namespace madefiles
