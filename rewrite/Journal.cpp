#include "rewrite/Journal.h"

#include "cipher/FileKeyStream.h"
#include "platform/StateFolder.h"

#define XXH_INLINE_ALL
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <system_error>

namespace rewrite::journal {

namespace {

namespace fs = std::filesystem;

constexpr char kMagic[8] = {'B', 'M', 'X', 'J', 'R', 'N', 'L', '2'};
constexpr std::uint32_t kRecordMagic = 0x52584D42;   // "BMXR"
constexpr std::uint64_t kHeaderFixed = 120;
constexpr std::uint64_t kRecordFixed = 72;
constexpr std::uint64_t kMaxPath = 64 * 1024;
// The record slots start at, and are sized in, multiples of 64 bytes: the format places them so,
// and every reader computes their offsets the same way. Nothing else depends on it: a torn write
// of a slot changes only that slot's bytes, since whatever else shares its disk sector is written
// with the bytes it already holds.
constexpr std::uint64_t kAlign = 64;
// Lost ranges a record of a small window can carry beyond one per piece.
constexpr std::uint64_t kSpareLost = 16;
constexpr const char* kSuffix = ".journal";
// A journal being made, before it has its name.
constexpr const char* kDraftSuffix = ".new";

// Little-endian fields in a byte buffer.
class Writer {
public:
    explicit Writer(std::vector<char>& bytes) : bytes_(bytes) {}
    void u32(std::uint32_t v) { put(v, 4); }
    void u64(std::uint64_t v) { put(v, 8); }
    void raw(const void* data, std::size_t n)
    {
        const auto* p = static_cast<const char*>(data);
        bytes_.insert(bytes_.end(), p, p + n);
    }

private:
    void put(std::uint64_t v, int n)
    {
        for (int i = 0; i < n; ++i) {
            bytes_.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
        }
    }
    std::vector<char>& bytes_;
};

std::uint64_t getLE(const char* p, int n)
{
    std::uint64_t v = 0;
    for (int i = n - 1; i >= 0; --i) {
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    }
    return v;
}

void setLE(char* p, std::uint64_t v)
{
    for (int i = 0; i < 8; ++i) {
        p[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
    }
}

std::uint64_t roundUp(std::uint64_t n, std::uint64_t to)
{
    return (n + to - 1) / to * to;
}

// A window's chunks cut at page boundaries: at most two pieces a chunk.
std::uint64_t piecesFor(std::uint64_t windowChunks)
{
    return 2 * windowChunks;
}

// Lost ranges are merged and rare (a power cut tears a few sectors); more than a record can carry
// makes the journal unwritable, and the run goes on without it, saying so.
std::uint64_t lostCapacityFor(std::uint64_t windowChunks)
{
    return std::min<std::uint64_t>(1024, piecesFor(windowChunks) + kSpareLost);
}

std::uint64_t checksFor(std::uint64_t windowChunks)
{
    return windowChunks / kCheckEvery + 2;
}

std::uint64_t slotCapacityFor(std::uint64_t windowChunks)
{
    return roundUp(kRecordFixed + piecesFor(windowChunks) * 8 + checksFor(windowChunks) * 24 +
                       lostCapacityFor(windowChunks) * 16,
                   kAlign);
}

std::uint64_t chunksOf(const Header& header)
{
    return (header.length + header.chunk - 1) / header.chunk;
}

// The checksum covers everything after itself.
void seal(std::vector<char>& bytes)
{
    setLE(bytes.data(), XXH3_64bits(bytes.data() + 8, bytes.size() - 8));
}

bool sealed(const std::vector<char>& bytes)
{
    return bytes.size() >= 8 && getLE(bytes.data(), 8) == XXH3_64bits(bytes.data() + 8, bytes.size() - 8);
}

std::vector<char> encodeHeader(const Header& header)
{
    std::vector<char> bytes;
    Writer out(bytes);
    out.u64(0);   // checksum
    out.raw(kMagic, sizeof kMagic);
    out.u32(static_cast<std::uint32_t>(kHeaderFixed + header.path.size()));
    out.u32(static_cast<std::uint32_t>(header.path.size()));
    out.u64(header.identity.device);
    out.u64(header.identity.index);
    out.u64(header.length);
    out.u64(header.chunk);
    out.u64(header.windowChunks);
    out.u64(header.first.chunk);
    out.u64(header.first.before);
    out.u64(header.first.after);
    out.u64(header.last.chunk);
    out.u64(header.last.before);
    out.u64(header.last.after);
    out.u32(static_cast<std::uint32_t>(header.kind));
    out.u32(0);   // reserved
    out.raw(header.path.data(), header.path.size());
    seal(bytes);
    return bytes;
}

// Whether `bytes` start with a header of this format.
bool hasMagic(const std::vector<char>& bytes)
{
    return bytes.size() >= 16 && std::memcmp(bytes.data() + 8, kMagic, 8) == 0;
}

// The header in `bytes` (all of it), or what is wrong with it.
std::optional<Header> decodeHeader(const std::vector<char>& bytes, std::string& damage)
{
    damage = "its header is damaged";
    if (!hasMagic(bytes) || bytes.size() < kHeaderFixed || !sealed(bytes)) {
        return std::nullopt;
    }
    const char* p = bytes.data();
    if (getLE(p + 16, 4) != bytes.size() || getLE(p + 20, 4) != bytes.size() - kHeaderFixed) {
        return std::nullopt;
    }
    Header header;
    header.identity = {getLE(p + 24, 8), getLE(p + 32, 8)};
    header.length = getLE(p + 40, 8);
    header.chunk = getLE(p + 48, 8);
    header.windowChunks = getLE(p + 56, 8);
    header.first = {getLE(p + 64, 8), getLE(p + 72, 8), getLE(p + 80, 8)};
    header.last = {getLE(p + 88, 8), getLE(p + 96, 8), getLE(p + 104, 8)};
    const std::uint64_t kind = getLE(p + 112, 4);
    if (kind > static_cast<std::uint32_t>(RunKind::Decode)) {
        return std::nullopt;
    }
    header.kind = static_cast<RunKind>(kind);
    header.path.assign(p + kHeaderFixed, bytes.size() - kHeaderFixed);
    if (!fits(header)) {
        damage = "its header holds sizes no run can have made";
        return std::nullopt;
    }
    return header;
}

std::vector<char> encodeRecord(const Record& record)
{
    std::vector<char> bytes;
    const std::uint64_t size = kRecordFixed + record.before.size() * 8 + record.checks.size() * 24 + record.lost.size() * 16;
    bytes.reserve(size);
    Writer out(bytes);
    out.u64(0);   // checksum
    out.u32(kRecordMagic);
    out.u32(static_cast<std::uint32_t>(size));
    out.u64(record.sequence);
    out.u32(static_cast<std::uint32_t>(record.direction));
    out.u32(0);
    out.u64(record.window);
    out.u64(record.before.size());
    out.u64(record.checks.size());
    out.u64(record.lost.size());
    out.u64(0);   // reserved
    for (const std::uint64_t f : record.before) {
        out.u64(f);
    }
    for (const Anchor& a : record.checks) {
        out.u64(a.chunk);
        out.u64(a.before);
        out.u64(a.after);
    }
    for (const ByteRange& range : record.lost) {
        out.u64(range.begin);
        out.u64(range.end);
    }
    seal(bytes);
    return bytes;
}

// The record in `bytes`, when it is whole and within the bounds of the journal with `header`.
std::optional<Record> decodeRecord(const std::vector<char>& bytes, const Header& header)
{
    const std::uint64_t windowChunks = header.windowChunks;
    if (bytes.size() < kRecordFixed || !sealed(bytes) || getLE(bytes.data() + 8, 4) != kRecordMagic) {
        return std::nullopt;
    }
    const char* p = bytes.data();
    Record record;
    record.sequence = getLE(p + 16, 8);
    const auto direction = getLE(p + 24, 4);
    if (direction < 1 || direction > 3) {
        return std::nullopt;
    }
    record.direction = static_cast<Direction>(direction);
    record.window = getLE(p + 32, 8);
    if (record.window >= header.layout().windows()) {
        return std::nullopt;
    }
    const std::uint64_t chunks = getLE(p + 40, 8);
    const std::uint64_t checks = getLE(p + 48, 8);
    const std::uint64_t lost = getLE(p + 56, 8);
    if (chunks > piecesFor(windowChunks) || checks > checksFor(windowChunks) || lost > lostCapacityFor(windowChunks) ||
        bytes.size() != kRecordFixed + chunks * 8 + checks * 24 + lost * 16) {
        return std::nullopt;
    }
    record.before.resize(chunks);
    for (std::uint64_t i = 0; i < chunks; ++i) {
        record.before[i] = getLE(p + kRecordFixed + i * 8, 8);
    }
    const char* c = p + kRecordFixed + chunks * 8;
    for (std::uint64_t i = 0; i < checks; ++i) {
        record.checks.push_back({getLE(c + i * 24, 8), getLE(c + i * 24 + 8, 8), getLE(c + i * 24 + 16, 8)});
    }
    for (const Anchor& check : record.checks) {
        if (check.chunk >= chunksOf(header)) {
            return std::nullopt;
        }
    }
    const char* q = c + checks * 24;
    for (std::uint64_t i = 0; i < lost; ++i) {
        const ByteRange range{getLE(q + i * 16, 8), getLE(q + i * 16 + 8, 8)};
        // Within the file, ascending and apart, as the writer keeps them.
        if (range.begin >= range.end || range.end > header.length ||
            (!record.lost.empty() && range.begin <= record.lost.back().end)) {
            return std::nullopt;
        }
        record.lost.push_back(range);
    }
    return record;
}

// Reads exactly bytes.size() bytes, or fewer at the end of the file (the vector shrinks).
void readExactly(platform::RandomAccessFile& file, std::uint64_t offset, std::vector<char>& bytes)
{
    bytes.resize(file.readAt(offset, bytes));
}

// Journals in a folder of the user's own. A journal, or what is in its place, is used only when
// no one else could have put it there or changed it (platform::checkPrivateFolder,
// platform::openPrivateForUpdate); otherwise it is reported as unsafe.
class FolderStore final : public JournalStore {
public:
    explicit FolderStore(fs::path folder) : folder_(std::move(folder)) {}

    fs::path folder() const override { return folder_; }

    std::unique_ptr<platform::RandomAccessFile> create(const std::string& name) override
    {
        platform::createPrivateFolder(folder_);
        platform::checkPrivateFolder(folder_);
        return platform::createNewForUpdate(folder_ / name);
    }

    std::unique_ptr<platform::RandomAccessFile> open(const std::string& name) override
    {
        if (!entryType(name)) {
            return nullptr;
        }
        return platform::openPrivateForUpdate(folder_ / name);
    }

    // Only to read what a run in progress is on: the same checks of the folder, and only a regular
    // file, not followed if it is a link.
    std::unique_ptr<platform::RandomAccessFile> openForReading(const std::string& name) override
    {
        const std::optional<fs::file_type> type = entryType(name);
        if (!type) {
            return nullptr;
        }
        if (*type != fs::file_type::regular) {
            throw platform::FileError::unsafeError((folder_ / name).string() + " is not a regular file");
        }
        return platform::openExistingForReading(folder_ / name);
    }

    void rename(const std::string& from, const std::string& to) override
    {
        platform::checkPrivateFolder(folder_);
        std::error_code ec;
        fs::rename(folder_ / from, folder_ / to, ec);
        if (ec) {
            throw platform::FileError(ec.message(), ec);
        }
    }

    // Removes the name alone, whatever it names, without opening it: a journal that cannot be
    // trusted goes the same way as any other. Only in a folder of the user's own.
    void remove(const std::string& name) override
    {
        if (!entryType(name)) {
            return;
        }
        std::error_code ec;
        fs::remove(folder_ / name, ec);
        if (ec) {
            throw platform::FileError(ec.message(), ec);
        }
    }

    void sync() override { platform::syncFolder(folder_); }

    std::vector<std::string> names() override
    {
        std::vector<std::string> found;
        std::error_code ec;
        for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
            const fs::path& p = it->path();
            if (p.extension() == kSuffix) {
                const std::u8string name = p.filename().u8string();
                found.emplace_back(name.begin(), name.end());
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }

private:
    // What the name is, without opening it or following a link: nothing when there is nothing by
    // that name (or no folder yet); otherwise only once the folder is found to be the user's alone.
    std::optional<fs::file_type> entryType(const std::string& name) const
    {
        std::error_code ec;
        const fs::file_status entry = fs::symlink_status(folder_ / name, ec);
        if (entry.type() == fs::file_type::not_found) {
            return std::nullopt;
        }
        platform::checkPrivateFolder(folder_);
        if (ec) {
            throw platform::FileError(ec.message(), ec);
        }
        return entry.type();
    }

    fs::path folder_;
};

std::string hex(std::uint64_t v)
{
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(v));
    return text;
}

} // namespace

#if BRINDLEMOX_FINGERPRINT_AVX2
namespace detail {
unsigned long long fingerprintAvx2(const void* data, size_t size) noexcept;
} // namespace detail
#endif

std::uint64_t fingerprint(std::span<const char> bytes) noexcept
{
#if BRINDLEMOX_FINGERPRINT_AVX2
    static const bool avx2 = __builtin_cpu_supports("avx2");
    if (avx2) {
        return detail::fingerprintAvx2(bytes.data(), bytes.size());
    }
#endif
    return XXH3_64bits(bytes.data(), bytes.size());
}

std::shared_ptr<JournalStore> folderStore(std::filesystem::path folder)
{
    return std::make_shared<FolderStore>(std::move(folder));
}

std::string journalName(const platform::FileIdentity& identity)
{
    return hex(identity.device) + "-" + hex(identity.index) + kSuffix;
}

std::string recordedPath(const std::filesystem::path& path)
{
    std::error_code ec;
    const std::u8string name = fs::absolute(path, ec).lexically_normal().u8string();
    return std::string(name.begin(), name.end());
}

bool samePath(const std::string& recorded, const std::filesystem::path& path)
{
    if (recorded == recordedPath(path)) {
        return true;
    }
    std::error_code ec;
    const fs::path a = fs::weakly_canonical(fs::path(std::u8string(recorded.begin(), recorded.end())), ec);
    if (ec) {
        return false;
    }
    const fs::path b = fs::weakly_canonical(fs::absolute(path, ec), ec);
    return !ec && a == b;
}

bool fits(const Header& header)
{
    // A chunk is C = 4096 - (L mod P), or the whole file when that is shorter.
    if (header.length == 0 || header.chunk == 0 || header.chunk > cipher::kLongestChunk ||
        header.chunk > header.length || header.windowChunks == 0) {
        return false;
    }
    const std::uint64_t chunks = chunksOf(header);
    return header.windowChunks <= std::min(kMaxWindowChunks, chunks) && header.first.chunk == 0 &&
           header.last.chunk == chunks - 1;
}

Journal::Journal(JournalStore& store, std::string name, std::unique_ptr<platform::RandomAccessFile> file,
                 std::uint64_t slotOffset, std::uint64_t slotCapacity, std::uint64_t windowChunks)
    : store_(store), name_(std::move(name)), file_(std::move(file)), slotOffset_(slotOffset),
      slotCapacity_(slotCapacity), windowChunks_(windowChunks)
{
}

Journal::~Journal() = default;

std::unique_ptr<Journal> Journal::create(JournalStore& store, const std::string& name,
                                         const Header& header, Record& first)
{
    if (header.path.size() > kMaxPath) {
        throw JournalError("the file's path is too long to record");
    }
    if (!fits(header)) {
        throw JournalError("the journal's bounds do not hold for this file");
    }
    const std::string draft = name + kDraftSuffix;
    const std::vector<char> head = encodeHeader(header);
    std::unique_ptr<Journal> journal(new Journal(store, draft, nullptr, roundUp(head.size(), kAlign),
                                                 slotCapacityFor(header.windowChunks), header.windowChunks));
    try {
        // A draft left by a run on this file that was cut off before it named its journal: that
        // run wrote nothing to the file.
        store.remove(draft);
        journal->file_ = store.create(draft);
    } catch (const platform::FileError& e) {
        throw JournalError::from(e);
    }
    bool named = false;
    try {
        journal->file_->writeAt(0, head);
        // The journal takes its full size at once, both slots: no record written later makes it
        // longer, so one that ends short of its slots was cut, not torn by a crash.
        const char end = 0;
        journal->file_->writeAt(journal->slotOffset_ + 2 * journal->slotCapacity_ - 1, std::span<const char>(&end, 1));
        journal->write(first);   // flushes the draft: header and first record
        journal->file_->close();
        journal->file_.reset();
        // Commit point: from here the journal has its name, whole. A crash before the folder is
        // flushed may undo the rename, and then the run had not begun.
        store.rename(draft, name);
        named = true;
        journal->name_ = name;
        store.sync();
        journal->file_ = store.open(name);
        if (!journal->file_) {
            throw JournalError("it was gone as soon as it was made");
        }
    } catch (const std::exception& e) {
        const std::string reason = e.what();
        try {
            journal->remove(named);
        } catch (const JournalError& removal) {
            if (named) {
                throw JournalError::leftBehind(reason + "; nor can it be removed: " + removal.what());
            }
        }
        throw JournalError(reason);
    }
    return journal;
}

namespace {

// Reads the journal in `file` into `found`: its header and latest whole record, or what is wrong
// with it. Nothing is allocated for a size before it is checked against the format's bounds and
// the journal's own size. Throws platform::FileError.
void readJournal(platform::RandomAccessFile& file, Journal::Found& found, std::uint64_t& slotOffset,
                 std::uint64_t& slotCapacity)
{
    const std::uint64_t size = file.size();
    if (size == 0) {
        found.damage = "it is empty";
        return;
    }
    std::vector<char> head(static_cast<std::size_t>(std::min<std::uint64_t>(size, kHeaderFixed)));
    readExactly(file, 0, head);
    if (!hasMagic(head)) {
        found.damage = "it is not a journal of this program, or its header is damaged";
        return;
    }
    const std::uint64_t headSize = head.size() >= 20 ? getLE(head.data() + 16, 4) : 0;
    if (headSize < kHeaderFixed || headSize > kHeaderFixed + kMaxPath || headSize > size) {
        found.damage = "its header is damaged or cut short";
        return;
    }
    head.resize(static_cast<std::size_t>(headSize));
    readExactly(file, 0, head);
    std::optional<Header> header = decodeHeader(head, found.damage);
    if (!header) {
        return;
    }
    slotOffset = roundUp(head.size(), kAlign);
    slotCapacity = slotCapacityFor(header->windowChunks);
    if (size < slotOffset + 2 * slotCapacity) {
        found.damage = "it is cut short";
        return;
    }
    for (std::uint64_t slot = 0; slot < 2; ++slot) {
        const std::uint64_t at = slotOffset + slot * slotCapacity;
        if (at >= size || size - at < kRecordFixed) {
            continue;
        }
        std::vector<char> bytes(kRecordFixed);
        readExactly(file, at, bytes);
        const std::uint64_t used = bytes.size() == kRecordFixed ? getLE(bytes.data() + 12, 4) : 0;
        if (used < kRecordFixed || used > slotCapacity) {
            continue;
        }
        bytes.resize(static_cast<std::size_t>(used));
        readExactly(file, at, bytes);
        auto record = decodeRecord(bytes, *header);
        if (record && (!found.record || record->sequence > found.record->sequence)) {
            found.record = std::move(record);
        }
    }
    if (!found.record) {
        found.damage = "neither of its records can be read";
        return;
    }
    found.header = std::move(header);
    found.damage.clear();
}

} // namespace

std::optional<Journal::Found> Journal::open(JournalStore& store, const std::string& name)
{
    std::unique_ptr<platform::RandomAccessFile> file;
    try {
        file = store.open(name);
    } catch (const platform::FileError& e) {
        throw JournalError::from(e);
    }
    if (!file) {
        return std::nullopt;
    }
    Found found;
    std::uint64_t slotOffset = 0;
    std::uint64_t slotCapacity = 0;
    try {
        readJournal(*file, found, slotOffset, slotCapacity);
    } catch (const platform::FileError& e) {
        throw JournalError(e.what());
    }
    const std::uint64_t windowChunks = found.header ? found.header->windowChunks : 1;
    found.journal.reset(new Journal(store, name, std::move(file), slotOffset, slotCapacity, windowChunks));
    if (found.record) {
        found.journal->sequence_ = found.record->sequence;
    }
    return found;
}

std::optional<Journal::Found> Journal::inspect(JournalStore& store, const std::string& name)
{
    Found found;
    try {
        const std::unique_ptr<platform::RandomAccessFile> file = store.openForReading(name);
        if (!file) {
            return std::nullopt;
        }
        std::uint64_t slotOffset = 0;
        std::uint64_t slotCapacity = 0;
        readJournal(*file, found, slotOffset, slotCapacity);
    } catch (const platform::FileError& e) {
        throw JournalError::from(e);
    }
    return found;
}

void Journal::write(Record& record)
{
    if (record.lost.size() > lostCapacity()) {
        throw JournalError("too many torn ranges to record");
    }
    record.sequence = sequence_ + 1;
    const std::vector<char> bytes = encodeRecord(record);
    if (bytes.size() > slotCapacity_) {
        throw JournalError("a record is larger than its slot");
    }
    try {
        file_->writeAt(slotOffset_ + (record.sequence & 1) * slotCapacity_, bytes);
        file_->sync();
    } catch (const platform::FileError& e) {
        throw JournalError(e.what());
    }
    sequence_ = record.sequence;
}

void Journal::finish(const std::vector<ByteRange>& lost)
{
    Record done;
    done.direction = Direction::Done;
    done.lost = lost;
    try {
        write(done);
    } catch (const JournalError&) {
        // Without that record the journal must go for good: its latest record would have a later
        // run finish a run that has ended.
        remove(true);
        return;
    }
    remove(false);
}

void Journal::discard()
{
    remove(true);
}

void Journal::makeDurable()
{
    try {
        file_->sync();
        store_.sync();
    } catch (const platform::FileError& e) {
        throw JournalError(e.what());
    }
}

std::size_t Journal::lostCapacity() const noexcept
{
    return static_cast<std::size_t>(lostCapacityFor(windowChunks_));
}

void Journal::remove(bool syncFolder)
{
    try {
        if (file_) {
            file_->close();   // Windows removes no open file
            file_.reset();
        }
        store_.remove(name_);
        if (syncFolder) {
            store_.sync();
        }
    } catch (const platform::FileError& e) {
        throw JournalError::from(e);
    }
}

std::optional<ChunkState> promisedState(const Header& header, const Record& record, std::uint64_t chunk)
{
    const std::uint64_t window = chunk / header.windowChunks;
    if (window == record.window) {
        return std::nullopt;
    }
    return window < record.window ? ChunkState::After : ChunkState::Before;
}

} // namespace rewrite::journal
