/*
 * Builds, once per process, the 60-file backup the header describes: three year folders, each
 * holding the same twenty kinds of file, every file's bytes made by its kind's tool and, when
 * encoded, passed through the reference cipher with the first or second password. files() keeps
 * that list in a function-local static, so countWith, write and firstChanged all work on the same
 * files in the same order. write puts the stored bytes on disk, and firstChanged compares the disk
 * against them.
 */
#include "BackupFixture.h"

#include "MadeBinaries.h"
#include "MadeFiles.h"
#include "tests/cipher/ReferenceCipher.h"
#include "tests/support/Files.h"

#include <functional>

namespace backup {

namespace {

struct Kind {
    const char8_t* name;                   // the file's name in each year's folder
    // Called once per year folder, so each tool runs three times.
    std::function<std::string()> made;
};

// Twenty kinds of file, each made by its own tool.
const std::vector<Kind>& kinds()
{
    static const std::vector<Kind> list{
        {u8"IMG_0412 Plage à Nice.jpg", madefiles::jpeg},
        {u8"Tournesols 🌻.jpg", madefiles::largeJpeg},
        {u8"Fête chez Zoë 🎉.png", madefiles::png},
        {u8"Chat qui dort.gif", madefiles::gif},
        {u8"Relevé de compte.pdf", madefiles::pdf},
        {u8"Facture n°42.pdf", madefiles::pdf},
        {u8"Lettre à Zoë.docx", madefiles::docx},
        {u8"Compte rendu réunion.odt", madefiles::odt},
        {u8"Roman — ébauche.epub", madefiles::epub},
        {u8"Carnet d’adresses.sqlite", madefiles::sqlite},
        {u8"Notes 📝 été.txt", madefiles::text},
        {u8"Données météo.json", madefiles::json},
        {u8"Chanson d’été ♪.mp3", madefiles::mp3},
        {u8"Guitare à l’aube.flac", madefiles::flac},
        {u8"Réveil.wav", madefiles::wav},
        {u8"Pluie sur Brest.ogg", madefiles::vorbis},
        {u8"Piano 🎹.m4a", madefiles::m4a},
        {u8"Photos d’été.tar.gz", madebinaries::tarGz},
        {u8"Sauvegarde téléphone.zip", madebinaries::zip64},
        {u8"Projets 2018.7z", madebinaries::sevenZip},
    };
    return list;
}

std::vector<BackupFile> makeFiles()
{
    const char8_t* years[] = {u8"2019 Été", u8"2020 Hiver ❄", u8"2021 Printemps"};
    std::vector<BackupFile> made;
    for (const char8_t* year : years) {
        for (const Kind& kind : kinds()) {
            // The password and stored bytes are left for the loop below, which needs the full
            // count of 60.
            made.push_back({.place = std::filesystem::path(year) / kind.name, .original = kind.made(), .stored = {}});
        }
    }
    // Which password each has, spread over the kinds and the years: i * 7 goes through every
    // place once (7 and 60 have no common factor).
    for (std::size_t i = 0; i < made.size(); ++i) {
        // rank is a permutation of 0..59; e.g. i = 9 gives 63 % 60 = 3, and i = 7 gives 49.
        const std::size_t rank = i * 7 % made.size();
        // Ranks 0..28 give 29 files with password 1, 29..43 give 15 with password 2, and 44..59
        // give 16 never encoded, matching the header.
        made[i].password = rank < 29 ? 1 : rank < 44 ? 2 : 0;
        made[i].stored = made[i].password == 0 ? made[i].original
                                               : reference::transformedBytes(
                                                     made[i].original, made[i].password == 1 ? kFirstPassword : kSecondPassword);
    }
    return made;
}

} // namespace

const std::vector<BackupFile>& files()
{
    // Built on first use and shared afterwards, so every caller sees identical bytes.
    static const std::vector<BackupFile> made = makeFiles();
    return made;
}

std::size_t countWith(int number)
{
    std::size_t count = 0;
    for (const BackupFile& file : files()) {
        count += file.password == number ? 1 : 0;
    }
    return count;
}

void write(const std::filesystem::path& folder)
{
    for (const BackupFile& file : files()) {
        // Year folders such as "2020 Hiver ❄" must exist before the file inside them is written.
        std::filesystem::create_directories((folder / file.place).parent_path());
        testsupport::writeFile(folder / file.place, file.stored);
    }
}

std::string firstChanged(const std::filesystem::path& folder)
{
    for (const BackupFile& file : files()) {
        if (testsupport::readFile(folder / file.place) != file.stored) {
            return (folder / file.place).string();
        }
    }
    // An empty text means every file matched.
    return {};
}

} // namespace backup
