#pragma once
// The crash journal of the in-place rewrite: what the next run needs to finish a run that was cut
// off by a kill, a crash or a power cut.
//
// The file is rewritten in windows of whole chunks (about 32 MiB, or the whole file when it is
// smaller). Before the first byte of a window is written, the journal holds, flushed to the disk,
// a fingerprint of every piece of that window as it was before the run; the window is flushed
// before the journal moves on to the next one, so every window before the journal's is wholly
// transformed and every one after it wholly untouched. With the password, a piece of the
// journal's window is then one of three things: its old bytes (its fingerprint matches), its new
// bytes (transformed once more, its fingerprint matches), or torn by the crash (neither). The
// put-back after a stop or a failure goes window by window the other way, journaled the same way.
//
// A journal holds no password, no key and no byte of the file: the file's identity, path, length
// and chunk length, what the person asked for (encode, decode or transform), fingerprints (xxHash
// XXH3, 64 bits) of pieces, and which way the run goes. One journal per file being rewritten,
// named after the file's identity, in the per-user state folder. Layout (little-endian):
//   header  checksum, magic, the file, the window size, two anchors (the first and last chunk's
//           fingerprints before and after), the run's kind, the path
//   record  checksum, sequence, direction, window, the fingerprint before of each of its pieces,
//           both fingerprints of every 16th chunk and of the last, the byte ranges lost so far
//   two record slots, written in turn with a rising sequence number and a checksum each, so that
//           a record torn by a crash leaves the one before it whole.
//
// A journal gets its name only once its header and first record are on the disk: it is written
// as a draft (the name with ".new" added) and then renamed. So a journal under its name is whole,
// and one that cannot be read is damaged, never a run that was cut off before it began. It takes
// the full size of both slots at once, so one that ends short of them was cut, not torn. (A record
// that fails its checksum is taken for one torn by a crash while it was written, when nothing of
// its window had been written yet: the other slot's record then stands.)
//
// Every size a journal holds is checked against the format's bounds, the file's length it records
// and the journal's own size before anything is allocated for it: the bounds the writer keeps are
// the ones the reader accepts (journal::fits).

#include "platform/FileAccess.h"
#include "rewrite/Layout.h"
#include "rewrite/RunKind.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace rewrite::journal {

// The fingerprint of a run of bytes (XXH3, 64 bits).
std::uint64_t fingerprint(std::span<const char> bytes) noexcept;

// A failed journal operation (the state folder cannot be written, the disk is full, ...). what()
// is the system's reason.
class JournalError : public std::runtime_error {
public:
    explicit JournalError(const std::string& reason, bool inUse = false, bool unsafe = false)
        : std::runtime_error(reason), inUse_(inUse), unsafe_(unsafe) {}
    // The store's error, as a journal error.
    static JournalError from(const platform::FileError& error)
    {
        return JournalError(error.what(), error.inUse(), error.unsafe());
    }
    // A journal that failed to be made and could not be removed either.
    static JournalError leftBehind(const std::string& reason)
    {
        JournalError error(reason);
        error.leftBehind_ = true;
        return error;
    }
    // Another run holds the journal.
    bool inUse() const noexcept { return inUse_; }
    // The journal, or its folder, cannot be trusted (see JournalStore); what() names the path and
    // says why.
    bool unsafe() const noexcept { return unsafe_; }
    // A journal that failed to be made could not be removed either: it stays under its name, and
    // a run must not go on without it (a later run would trust what it says).
    bool leftBehind() const noexcept { return leftBehind_; }

private:
    bool inUse_;
    bool unsafe_;
    bool leftBehind_ = false;
};

// Where journals are kept: a folder of files. Every member throws platform::FileError.
//
// A journal steers writes to the user's file, so only one that the user alone could have written
// is used: like ssh with its own folder, the store trusts a folder that belongs to the user and
// that no one else may write to (nor could replace), and in it a journal that is a regular file of
// the user's, writable by no one else, with one name, opened without following a link (a FIFO or
// a device is never opened). Anything else is unsafe, and the store says so the one way:
//   - open() and remove() throw a FileError with unsafe() (the reason names the path and why)
//     when there is something by that name but the folder or the entry cannot be trusted. The
//     recovery refuses the run on the file then (nothing is changed): its journal might be
//     pending, and starting over would leave the file neither as it was nor transformed.
//   - open() returns nothing when there is nothing by that name, whatever the folder; create()
//     throws the unsafe error for a folder that cannot be trusted, and the run goes on without a
//     journal, saying so (a file with no pending journal cannot be lost by that).
//   - remove() removes the name without opening it, so that brindlemox-cli --forget-interrupted
//     can clear what cannot be opened (a planted FIFO, another user's file) from the user's own
//     folder; in a folder that cannot be trusted it removes nothing.
class JournalStore {
public:
    virtual ~JournalStore() = default;
    // For messages.
    virtual std::filesystem::path folder() const = 0;
    // A new journal file, readable by its owner alone and locked for this run; the folder is
    // created when missing.
    virtual std::unique_ptr<platform::RandomAccessFile> create(const std::string& name) = 0;
    // The existing journal file `name`, locked for this run (FileError::inUse() when another run
    // holds it), or nothing when there is none.
    virtual std::unique_ptr<platform::RandomAccessFile> open(const std::string& name) = 0;
    // The existing journal file `name` for reading only and without a lock, so that it stands in
    // no run's way (a run may be writing its records meanwhile), or nothing when there is none.
    virtual std::unique_ptr<platform::RandomAccessFile> openForReading(const std::string& name) = 0;
    // Gives the closed journal file `from` the name `to`, where there is none, in one step that a
    // crash leaves either done or undone (once sync() has made it durable, done).
    virtual void rename(const std::string& from, const std::string& to) = 0;
    // Removes the name `name`, without opening what it names; nothing to do when there is none.
    virtual void remove(const std::string& name) = 0;
    // Makes creations and removals durable.
    virtual void sync() = 0;
    // Every journal's name.
    virtual std::vector<std::string> names() = 0;
};

// The journals in `folder` on the real file system.
std::shared_ptr<JournalStore> folderStore(std::filesystem::path folder);

// The journal name of the file with `identity`.
std::string journalName(const platform::FileIdentity& identity);

// A file's path as a journal records it: absolute, in UTF-8.
std::string recordedPath(const std::filesystem::path& path);
// Whether `recorded` (a journal's path) names the same place as `path`: the same absolute path, or
// the same once links are followed.
bool samePath(const std::string& recorded, const std::filesystem::path& path);

// The fingerprints of one chunk before and after the transform; they let a run tell the chunk's
// state without the password, and check the password by transforming it.
struct Anchor {
    std::uint64_t chunk = 0;
    std::uint64_t before = 0;
    std::uint64_t after = 0;
};

struct Header {
    platform::FileIdentity identity;
    std::uint64_t length = 0;
    std::uint64_t chunk = 0;           // C
    std::uint64_t windowChunks = 0;    // chunks per window
    Anchor first;                      // chunk 0
    Anchor last;                       // the last chunk
    RunKind kind = RunKind::Transform; // what the person asked the run to do
    std::string path;                  // UTF-8, absolute: for messages, and to find the journal of
                                       // a file whose identity changed

    // The file's chunks and windows as the run that wrote the journal took them.
    Layout layout() const { return Layout(length, chunk).withWindowChunks(windowChunks); }
};

// Whether the journal's bounds hold for `header`: a length, a chunk length and windows that its
// writer can have made (the writer checks its own header with it too).
bool fits(const Header& header);

constexpr std::uint64_t kCheckEvery = 16;

enum class Direction : std::uint32_t {
    Forward = 1,   // transforming
    Back = 2,      // putting back
    Done = 3,      // ended in a known state; the journal is being removed
};

struct Record {
    std::uint64_t sequence = 0;
    Direction direction = Direction::Forward;
    std::uint64_t window = 0;
    // Each piece of the window as it was before the run: its chunks cut at the file's 4 KiB page
    // boundaries (where a write that is cut off part way stops).
    std::vector<std::uint64_t> before;
    // Both fingerprints of every kCheckEvery-th chunk of the window and of its last chunk.
    std::vector<Anchor> checks;
    std::vector<ByteRange> lost;         // torn by an earlier crash, ascending
};

// A chunk as its fingerprints tell it.
enum class ChunkState : unsigned char {
    Before,   // its bytes from before the run
    After,    // transformed
    Torn,     // neither: the crash tore it
    Lost,     // torn by an earlier crash, on the journal's list already
};

// What the journal promises of chunk `chunk` without the password: every window before the
// record's is wholly transformed (After) and every one after it wholly untouched (Before). Inside
// the record's window it promises nothing. (A chunk on the record's list of lost ranges holds
// neither, wherever it lies.)
std::optional<ChunkState> promisedState(const Header& header, const Record& record, std::uint64_t chunk);

// The fingerprint `anchor` has in `state` (Before or After).
inline std::uint64_t fingerprintIn(const Anchor& anchor, ChunkState state)
{
    return state == ChunkState::After ? anchor.after : anchor.before;
}

class Journal {
public:
    ~Journal();
    Journal(const Journal&) = delete;
    Journal& operator=(const Journal&) = delete;

    // Creates journal `name` with its header and first record: written and flushed as a draft,
    // then named `name`, the folder flushed. Throws JournalError (what was made is removed; when
    // even that fails, JournalError::leftBehind()).
    static std::unique_ptr<Journal> create(JournalStore& store, const std::string& name,
                                           const Header& header, Record& first);

    struct Found {
        std::unique_ptr<Journal> journal;   // open and locked (by open(); not by inspect())
        // Both set for a journal that can be read; neither for a damaged one, and then `damage`
        // says what is wrong with it.
        std::optional<Header> header;
        std::optional<Record> record;   // the latest whole record
        std::string damage;
        bool readable() const noexcept { return header && record; }
    };
    // Opens journal `name`, locked, or nothing when there is none. Throws JournalError: inUse()
    // when another run holds it, otherwise when it cannot be opened or read at all.
    static std::optional<Found> open(JournalStore& store, const std::string& name);
    // Reads journal `name` without opening it for a run (no lock, nothing written), or nothing
    // when there is none. Throws JournalError.
    static std::optional<Found> inspect(JournalStore& store, const std::string& name);

    // Writes `record` (its sequence number is set here) over the older slot and flushes it.
    // Throws JournalError.
    void write(Record& record);
    // Records that the run ended in a known state (with the ranges a crash tore, so that they are
    // still told if the removal does not last), then removes the journal: also when that record
    // cannot be written. Throws JournalError when the journal stays.
    void finish(const std::vector<ByteRange>& lost);
    // Removes the journal at once. Throws JournalError.
    void discard();
    // Makes the journal as it stands durable, its folder entry included: for a journal found on
    // the disk, which a run that was killed may have left partly in the system's cache. Throws
    // JournalError.
    void makeDurable();

    // The largest number of lost ranges a record can carry.
    std::size_t lostCapacity() const noexcept;

private:
    Journal(JournalStore& store, std::string name, std::unique_ptr<platform::RandomAccessFile> file,
            std::uint64_t slotOffset, std::uint64_t slotCapacity, std::uint64_t windowChunks);
    void remove(bool syncFolder);

    JournalStore& store_;
    std::string name_;
    std::unique_ptr<platform::RandomAccessFile> file_;
    std::uint64_t slotOffset_;
    std::uint64_t slotCapacity_;
    std::uint64_t windowChunks_;
    std::uint64_t sequence_ = 0;
};

} // namespace rewrite::journal
