#pragma once
// A backup of 60 files as a person keeps them: photos, PDFs, office documents, SQLite databases,
// music and archives, made by the tools that make them (tests/look's made files), with accents and
// emoji in their names; 29 encoded with one password, 15 with another, 16 never encoded. The
// encoded bytes come from the reference cipher, not from the code under test.

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace backup {

inline const std::string kFirstPassword = "Sunflower1998";
inline const std::string kSecondPassword = "Harbour-Lights7";
// The first password as a slip of the fingers makes it.
inline const std::string kNearlyFirst = "Sunflower98";

struct BackupFile {
    std::filesystem::path place;   // below the backup's folder
    std::string original;          // the file as its tool made it
    int password = 0;              // 0: never encoded; 1 or 2: encoded with that password
    std::string stored;            // the file as the backup holds it
};

// The files, in no particular order; the same each time.
const std::vector<BackupFile>& files();

// How many are encoded with password `number` (0: never encoded).
std::size_t countWith(int number);

// Writes the backup below `folder` (made as needed), each file as the backup holds it.
void write(const std::filesystem::path& folder);

// Whether every file below `folder` is still as the backup holds it, byte for byte; the first
// that is not, otherwise an empty text.
std::string firstChanged(const std::filesystem::path& folder);

} // namespace backup
