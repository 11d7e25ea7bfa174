/*
 * Loads a Paradox table and its companion files into a TableImage, and writes the whole set back
 * so that the files are replaced together. loadTable reads the .DB header, checks the fields
 * against their types and reads the records. It then raises the auto-increment counter to the
 * values already in the rows, recodes text to Windows-1252 and reads the .PX, maintained .X/.Y
 * pairs and .VAL found beside the .DB. saveTable converts the image to our language driver and key
 * order, then builds every file into a temporary beside its target through FileSetWriter. It
 * renames them all in one commit and afterwards deletes companions that are now stale.
 */
#include "paradox/TableFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <numeric>
#include <system_error>

#include "paradox/ByteCoding.h"
#include "paradox/DataBlocks.h"
#include "paradox/FieldCodec.h"
#include "paradox/Header.h"
#include "paradox/IndexTree.h"
#include "paradox/SecondaryIndex.h"
#include "paradox/Text.h"
#include "paradox/ValFile.h"
#include "platform/Cp1252.h"
#include "platform/DurableSave.h"
#include "platform/FileLayer.h"

namespace vertek::paradox {

namespace fs = std::filesystem;

namespace {

// OtherIndex is never returned by classify below; only the other values come from it.
enum class Companion { None, Px, Val, Mb, X, Y, OtherIndex };

// A file's name as text (UTF-8).
std::string nameOf(const fs::path& path) { return platform::PathToUtf8(path.filename()); }

bool isHex(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'); }

// Classifies an extension (without the dot, any case).
Companion classify(const std::string& extension) {
    const std::string e = upperName(extension);
    if (e == "PX") return Companion::Px;
    if (e == "VAL") return Companion::Val;
    if (e == "MB") return Companion::Mb;
    // Index extensions have three characters: an X or Y, then either G plus one hex digit (e.g.
    // "XG0") or two hex digits (e.g. "X0A"). The input is upper-cased first, so only 'A'-'F' need
    // to be accepted.
    if (e.size() == 3 && (e[0] == 'X' || e[0] == 'Y')) {
        const bool group = e[1] == 'G' && isHex(e[2]);
        const bool single = isHex(e[1]) && isHex(e[2]);
        if (group || single) return e[0] == 'X' ? Companion::X : Companion::Y;
    }
    return Companion::None;
}

// Returns the extension without its dot, or an empty string when the path has none.
std::string extensionOf(const fs::path& p) {
    std::string e = platform::PathToUtf8(p.extension());
    return e.empty() ? e : e.substr(1);
}

// Reads the whole file into memory, throwing EngineError with the file's name on any failure. A
// zero-length file returns an empty string without calling readExactly.
std::string readWholeFile(const fs::path& path) {
    std::error_code ec;
    const auto in = platform::fileLayer().open(path, platform::OpenMode::Read, ec);
    if (!in) throw EngineError("Cannot open file " + nameOf(path) + ".");
    const std::int64_t size = in->size(ec);
    if (ec || size < 0) throw EngineError("Cannot read file " + nameOf(path) + ".");
    std::string data(static_cast<std::size_t>(size), '\0');
    if (size && !in->readExactly(0, data.data(), data.size()))
        throw EngineError("Cannot read file " + nameOf(path) + ".");
    return data;
}

// Change stamps run from 2 to 255 and wrap back to 2: 0 or 1 becomes 2, 5 becomes 6, and 255
// becomes 2.
std::uint8_t nextStamp(std::uint8_t s) {
    return s >= 255 ? 2 : static_cast<std::uint8_t>(std::max(2, s + 1));
}

// The fixed byte width of each type; 0 means the width comes from the header's size byte (e.g.
// Alpha), and readFields skips the size check for it.
int expectedSize(FieldType type) {
    switch (type) {
        case FieldType::Date:
        case FieldType::Long:
        case FieldType::AutoInc:
        case FieldType::Time:
            return 4;
        case FieldType::Short:
            return 2;
        case FieldType::Number:
        case FieldType::Money:
        case FieldType::Timestamp:
            return 8;
        case FieldType::Logical:
            return 1;
        default:
            return 0;  // variable
    }
}

// The file name of one of the table's files: the name found on disk when there is one, else
// the table's stem with the upper-case extension.
std::string fileNameFor(const std::string& existing, const std::string& stem,
                        const std::string& extension) {
    return existing.empty() ? stem + "." + extension : existing;
}

struct PendingFile {
    fs::path target;
    fs::path temp;
};

// Writes a set of files beside their targets, each flushed to disk; commit renames them over
// the targets and flushes the folder. Until commit the old files are untouched, and files not
// committed are removed.
class FileSetWriter {
public:
    // dir_ is the table's folder; every added name is placed in it.
    explicit FileSetWriter(fs::path dir) : dir_(std::move(dir)) {}
    // Temporaries still pending (never committed, or left behind when a commit threw) are deleted
    // here, so an abandoned save leaves only the old files.
    ~FileSetWriter() {
        for (const auto& p : pending_) platform::RemoveFileQuietly(p.temp);
    }
    // The data is written to a new temporary beside the target and synced before it is queued. The
    // target itself is not touched until commit.
    void add(const std::string& name, const std::string& data) {
        PendingFile p{dir_ / platform::PathFromUtf8(name), {}};
        try {
            p.temp = platform::CreateFileBeside(p.target);
            platform::WriteFileBytes(p.temp, data);
            platform::SyncFile(p.temp);
        } catch (const platform::FileError& e) {
            platform::RemoveFileQuietly(p.temp);
            // The message names the table's file: the temporary one means nothing to a user.
            if (e.operation() == platform::FileOperation::Create)
                throw EngineError("Cannot create file " + nameOf(p.target) + ".");
            throw EngineError("Cannot write file " + nameOf(p.target) +
                              " (disk full or not writable).");
        }
        pending_.push_back(std::move(p));
    }
    // Renames each temporary over its target in the order added. If one rename throws, the earlier
    // ones are already in place and the rest are removed by the destructor.
    void commit() {
        for (const auto& p : pending_) {
            try {
                platform::ReplaceFile(p.temp, p.target);
            } catch (const platform::FileError& e) {
                throw EngineError("Cannot replace file " + nameOf(p.target) + ": " +
                                  platform::SystemReason(e.code()) + ".");
            }
        }
        // Clearing first keeps the destructor from deleting paths that now hold the committed
        // files.
        pending_.clear();
        // The files are complete and in place; a folder that cannot be flushed fails nothing.
        std::error_code ec;
        platform::fileLayer().syncDirectory(dir_, ec);
    }

private:
    fs::path dir_;
    std::vector<PendingFile> pending_;
};

// Builds the .DB bytes: a header filled from the image and stamps, followed by the records packed
// into chained blocks of the table's block size.
std::string buildDataFile(const TableImage& image, const Stamps& stamps,
                          std::uint32_t autoIncForHeader) {
    DataHeader h;
    h.fileType = image.keyed() ? format::FileType::KeyedDb : format::FileType::UnkeyedDb;
    h.recordSize = static_cast<std::uint16_t>(image.recordSize);
    h.blockSizeCode = image.blockSizeCode;
    const std::size_t rows = image.rowCount();
    const std::size_t blocks =
        blocksFor(rows, format::blockSizeOf(image.blockSizeCode), image.recordSize);
    // The block count is stored in 16 bits, so more than 65535 blocks cannot be written.
    if (blocks > 0xFFFF) throw EngineError("The table " + image.storedName + " is too large.");
    h.numRecords = static_cast<std::uint32_t>(rows);
    h.blocks = BlockCounts::chain(static_cast<std::uint16_t>(blocks));
    h.sessionSlot = format::kSlotDb;
    h.fileVersionId = image.fileVersion;
    h.keyFields = static_cast<std::uint16_t>(image.keyCount);
    h.sortByte = image.driver.sortByte;
    h.changeStamp = stamps.change;
    h.structStamp = stamps.structure;
    h.autoInc = autoIncForHeader;
    h.updateTime = stamps.updateTime;
    h.hiFieldId = image.hiFieldId;
    h.codePage = image.driver.codePage;
    // Each field contributes its type code and size byte, its name and its field number, in record
    // order.
    h.changeCount4 = 1;
    for (const auto& f : image.fields) {
        h.fields.push_back({static_cast<std::uint8_t>(f.code), f.sizeByte()});
        h.fieldNames.push_back(f.def.name);
        h.fieldNumbers.push_back(f.id);
    }
    h.tableName = image.storedName;
    h.sortOrderName = image.driver.name;
    std::string out = buildDataHeader(h);
    out.reserve(out.size() +
                blocks * static_cast<std::size_t>(format::blockSizeOf(image.blockSizeCode)));
    writeDataBlocks(out, reinterpret_cast<const unsigned char*>(image.records.data()), rows,
                    image.recordSize, format::blockSizeOf(image.blockSizeCode));
    return out;
}

// Builds the .PX over the first keyCount fields. The rows are passed already in key order and
// keyBytes long keys are read from the start of each record.
std::string buildPrimaryIndexFile(const TableImage& image, const Stamps& stamps,
                                  const std::string& name) {
    IndexHeader h;
    h.fileType = format::FileType::PrimaryIndex;
    h.sessionSlot = format::kSlotPx;
    h.sortByte = image.driver.sortByte;
    h.indexStamp = stamps.change;
    h.fileVersionId = image.fileVersion;
    h.autoInc = format::primaryIndexAutoInc(image.fileVersion);
    for (int i = 0; i < image.keyCount; ++i) {
        const Field& f = image.fields[static_cast<std::size_t>(i)];
        h.fields.push_back({static_cast<std::uint8_t>(f.code), f.sizeByte()});
    }
    h.tableName = name;
    return buildIndexFile(std::move(h), image.records.data(), image.rowCount(), image.recordSize,
                          image.keyBytes, format::blockSizeOf(image.blockSizeCode));
}

}  // namespace

// Looks for name in dir regardless of case; returns an empty path when nothing matches.
fs::path findFileIgnoringCase(const fs::path& dir, std::string_view name) {
    std::error_code ec;
    std::vector<fs::path> matches;
    for (const fs::path& p : platform::fileLayer().listDirectory(dir, ec))
        if (sameFileName(nameOf(p), name)) matches.push_back(p);
    if (matches.empty()) return {};
    // Prefer an exact match; otherwise the first in name order, so the choice is stable.
    for (const auto& p : matches)
        if (nameOf(p) == name) return p;
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

// Lists the files in the .DB's folder whose stem equals the table's stem ignoring case and whose
// extension classify recognises, sorted by path. The .DB itself is not included, since "DB"
// classifies as None.
std::vector<fs::path> companionFiles(const fs::path& dbFile) {
    std::vector<fs::path> out;
    const std::string stem = platform::PathToUtf8(dbFile.stem());
    std::error_code ec;
    for (const fs::path& p : platform::fileLayer().listDirectory(dbFile.parent_path(), ec)) {
        if (!sameFileName(platform::PathToUtf8(p.stem()), stem)) continue;
        if (classify(extensionOf(p)) != Companion::None) out.push_back(p);
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {

// The image's table facts from the data file's header.
TableImage imageFromHeader(const DataHeader& h, const std::string& what) {
    // Only the two .DB file types are accepted; an index or other Paradox file is rejected here.
    if (h.fileType != format::FileType::KeyedDb && h.fileType != format::FileType::UnkeyedDb)
        throw EngineError("The file " + what + " is not a Paradox table.");
    TableImage image;
    // A header with no stored table name falls back to the file's name.
    image.storedName = h.tableName.empty() ? what : h.tableName;
    image.blockSizeCode = h.blockSizeCode;
    image.fileVersion = h.fileVersionId;
    image.keyCount = h.fileType == format::FileType::KeyedDb ? h.keyFields : 0;
    if (image.keyCount > static_cast<int>(h.fields.size()))
        throw EngineError("The file " + what + " is damaged (more key fields than fields).");
    // Headers without the extension carry no sort-order name or code page. Sort byte 0 is then
    // taken as "ascii", and code page 437 is assumed.
    if (h.hasExtension())
        image.driver = {h.sortOrderName, h.sortByte, h.codePage};
    else
        image.driver = {h.sortByte == 0 ? "ascii" : "", h.sortByte, 437};
    image.autoInc = h.autoInc;
    image.changeStamp = h.changeStamp;
    image.structStamp = h.structStamp;
    image.updateTime = h.updateTime;
    return image;
}

// The fields of the header, each checked against its type; the record size must add up.
void readFields(const DataHeader& h, TableImage& image, const std::string& what) {
    // Fields are laid out back to back: each offset is the sum of the widths before it.
    int offset = 0;
    std::uint16_t highest = 0;
    for (std::size_t i = 0; i < h.fields.size(); ++i) {
        const auto type = fieldTypeOf(h.fields[i].type);
        if (!type)
            throw EngineError("The table " + what +
                              " has a field of a type this program cannot read (code " +
                              std::to_string(h.fields[i].type) + ").");
        Field f;
        f.def.name = h.fieldNames[i];
        // Field names are kept in Windows-1252 in memory, like row text.
        if (!image.driver.textIsCp1252())
            recodeToCp1252(reinterpret_cast<unsigned char*>(f.def.name.data()), f.def.name.size(),
                           image.driver.codePage);
        f.def.type = *type;
        f.bytes = h.fields[i].size;
        const int expected = expectedSize(*type);
        // For BCD the header's size byte is the declared size, not a width; every BCD field
        // occupies kBcdBytes in the record.
        if (*type == FieldType::Bcd) {
            f.def.size = f.bytes;
            f.bytes = kBcdBytes;
        } else {
            if ((expected && f.bytes != expected) || f.bytes == 0)
                throw EngineError("The file " + what + " is damaged (field " + f.def.name +
                                  " has a wrong size).");
            f.def.size = expected ? 0 : f.bytes;
        }
        f.code = static_cast<format::TypeCode>(h.fields[i].type);
        f.offset = offset;
        f.id = h.fieldNumbers[i];
        highest = std::max(highest, f.id);
        offset += f.bytes;
        image.fields.push_back(std::move(f));
    }
    // Widths must add up to the header's record size exactly, or the offsets cannot be trusted.
    if (offset != h.recordSize)
        throw EngineError("The file " + what + " is damaged (record size).");
    image.recordSize = offset;
    // Keys are the leading keyCount fields, so their widths give the key length compared by
    // memcmp.
    for (int i = 0; i < image.keyCount; ++i)
        image.keyBytes += image.fields[static_cast<std::size_t>(i)].bytes;
    // hiFieldId is kept above every field number in use: header 3 with fields numbered up to 7
    // gives 8.
    image.hiFieldId = std::max<std::uint16_t>(h.hiFieldId, static_cast<std::uint16_t>(highest + 1));
}

// The counter is a high-water mark. Files written by other programs may carry one below the
// values already in the rows; continuing from there would hand out duplicates.
void raiseAutoIncToRows(TableImage& image) {
    for (const auto& f : image.fields) {
        if (f.def.type != FieldType::AutoInc) continue;
        for (std::size_t r = 0; r < image.rowCount(); ++r) {
            const unsigned char* p = image.row(r) + f.offset;
            // An all-zero value is a blank cell and is skipped; only positive values can raise the
            // counter.
            if (coding::allZero(p, 4)) continue;
            const std::int64_t v = coding::getFlippedInt(p, 4);
            if (v > 0 && static_cast<std::uint64_t>(v) > image.autoInc)
                image.autoInc = static_cast<std::uint32_t>(v);
        }
    }
}

// Text of a table written under another language driver becomes Windows-1252 in memory, and a
// keyed table's rows are checked to be in our key order.
void normaliseRows(TableImage& image) {
    // Text is recoded only when the code page is known. For an unknown code page the Alpha bytes
    // are left as stored.
    if (!image.driver.textIsCp1252() && knownCodePage(image.driver.codePage)) {
        for (std::size_t r = 0; r < image.rowCount(); ++r)
            for (const auto& f : image.fields)
                if (f.def.type == FieldType::Alpha)
                    recodeToCp1252(image.row(r) + f.offset, static_cast<std::size_t>(f.bytes),
                                   image.driver.codePage);
    }
    // Rows count as ordered only if each key is strictly greater than the one before, so two equal
    // keys also clear ordered. The loop stops at the first failure.
    if (image.keyed()) {
        const auto kb = static_cast<std::size_t>(image.keyBytes);
        for (std::size_t r = 1; r < image.rowCount() && image.ordered; ++r)
            image.ordered = std::memcmp(image.row(r - 1), image.row(r), kb) < 0;
    }
}

// The primary index must describe the table's key.
void checkPrimaryIndex(const fs::path& dbFile, const TableImage& image, const std::string& what) {
    // The .PX is located beside the .DB by the name found on disk.
    const std::string pdata =
        readWholeFile(dbFile.parent_path() / platform::PathFromUtf8(image.pxFile));
    const IndexHeader ph = parseIndexHeader(reinterpret_cast<const unsigned char*>(pdata.data()),
                                            pdata.size(), image.pxFile);
    // The index must be a primary index with one field per key field, each with the same type code
    // and size byte as the table's field.
    bool matches = ph.fileType == format::FileType::PrimaryIndex &&
                   static_cast<int>(ph.fields.size()) == image.keyCount;
    for (std::size_t i = 0; matches && i < ph.fields.size(); ++i)
        matches = ph.fields[i].type == static_cast<std::uint8_t>(image.fields[i].code) &&
                  ph.fields[i].size == image.fields[i].sizeByte();
    if (!matches)
        throw EngineError("The primary index " + image.pxFile + " does not belong to the table " +
                          what + ".");
}

// The maintained secondary indexes among the table's .X files, each with its .Y.
void readSecondaryIndexes(const std::vector<fs::path>& xFiles, const std::vector<fs::path>& yFiles,
                          TableImage& image) {
    for (const auto& xp : xFiles) {
        const std::string xname = nameOf(xp);
        const std::string xdata = readWholeFile(xp);
        const DataHeader xh = parseDataHeader(reinterpret_cast<const unsigned char*>(xdata.data()),
                                              xdata.size(), xname);
        // Only maintained indexes are read; other .X files are skipped and left on disk.
        if (xh.fileType != format::FileType::XnnMaintained &&
            xh.fileType != format::FileType::XgnMaintained)
            continue;
        SecondaryIndex ix = indexFromXHeader(xh, image, extensionOf(xp), xname);
        if (!image.driver.textIsCp1252())
            recodeToCp1252(reinterpret_cast<unsigned char*>(ix.def.name.data()), ix.def.name.size(),
                           image.driver.codePage);
        ix.xFile = xname;
        std::string yext = extensionOf(xp);
        // The .Y pair keeps the case of the .X: "x02" looks for "y02", "X02" for "Y02".
        yext[0] = yext[0] == 'x' ? 'y' : 'Y';
        for (const auto& yp : yFiles)
            if (sameFileName(extensionOf(yp), yext)) ix.yFile = nameOf(yp);
        // A name that clashes with an index already read gets the extension appended, e.g. "Name"
        // from X02 becomes "Name_X02".
        for (const auto& other : image.indexes)
            if (sameName(other.def.name, ix.def.name)) ix.def.name += "_" + extensionOf(xp);
        image.indexes.push_back(std::move(ix));
    }
}

// The table's companion files: the primary index, maintained secondary indexes, required flags.
void readCompanions(const fs::path& dbFile, TableImage& image, const std::string& what) {
    std::vector<fs::path> xFiles, yFiles;
    for (const auto& p : companionFiles(dbFile)) {
        switch (classify(extensionOf(p))) {
            case Companion::Px:
                image.pxFile = nameOf(p);
                break;
            case Companion::Val:
                image.valFile = nameOf(p);
                break;
            case Companion::X:
                xFiles.push_back(p);
                break;
            case Companion::Y:
                yFiles.push_back(p);
                break;
            default:
                break;
        }
    }
    // The .PX is checked only for a keyed table that has one; index files beside an unkeyed table
    // are ignored.
    if (image.keyed() && !image.pxFile.empty()) checkPrimaryIndex(dbFile, image, what);
    if (image.keyed()) readSecondaryIndexes(xFiles, yFiles, image);
    // An unreadable .VAL does not stop loading. No field is marked required, and valUnreadable
    // records that the flags were lost.
    if (!image.valFile.empty()) {
        try {
            readRequiredFlags(
                readWholeFile(dbFile.parent_path() / platform::PathFromUtf8(image.valFile)), image,
                image.valFile);
        } catch (const EngineError&) {
            for (auto& f : image.fields) f.def.required = false;
            image.valUnreadable = true;
        }
    }
}

}  // namespace

// The order matters: the fields must be read before the records can be scanned, and normaliseRows
// recodes text before the key order is checked. checkPrimaryIndex compares against the fields,
// which must already be in the image.
TableImage loadTable(const fs::path& dbFile) {
    const std::string what = nameOf(dbFile);
    const std::string data = readWholeFile(dbFile);
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    const DataHeader h = parseDataHeader(d, data.size(), what);
    TableImage image = imageFromHeader(h, what);
    readFields(h, image, what);
    readChainRecords(d, data.size(), h.headerSize, h.blockSize(), h.blocks.firstBlock, h.recordSize,
                     image.records, what);
    raiseAutoIncToRows(image);
    normaliseRows(image);
    readCompanions(dbFile, image, what);
    return image;
}

// Returns at once when the driver is already ours and the rows are in key order. Otherwise it
// switches to our driver and, for a keyed table, sorts the rows by their raw key bytes.
void adoptOurDriver(TableImage& image) {
    if (image.driver.isOurs() && image.ordered) return;
    image.driver = LanguageDriver::ours();
    image.ordered = true;
    if (!image.keyed()) return;
    const std::size_t rows = image.rowCount();
    const auto kb = static_cast<std::size_t>(image.keyBytes);
    std::vector<std::uint32_t> order(rows);
    std::iota(order.begin(), order.end(), 0u);
    // Sorts row numbers rather than rows, so each record is copied once. The stable sort keeps
    // equal keys in their stored order until the check below rejects them.
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::memcmp(image.row(a), image.row(b), kb) < 0;
    });
    // After sorting, equal keys are neighbours, so comparing adjacent rows finds any duplicate.
    for (std::size_t i = 1; i < rows; ++i)
        if (std::memcmp(image.row(order[i - 1]), image.row(order[i]), kb) == 0)
            throw EngineError("The table " + image.storedName +
                              " cannot be converted: two rows get the same key.");
    std::string sorted(image.records.size(), '\0');
    const auto rs = static_cast<std::size_t>(image.recordSize);
    for (std::size_t i = 0; i < rows; ++i)
        std::memcpy(sorted.data() + i * rs, image.row(order[i]), rs);
    image.records.swap(sorted);
}

// Returns the first row whose key is not less than key, and sets found when that row's key equals
// it; with no such row it returns rowCount().
std::size_t lowerBound(const TableImage& image, const unsigned char* key, bool& found) {
    const std::size_t n = image.rowCount();
    const auto kb = static_cast<std::size_t>(image.keyBytes);
    auto less = [&](std::size_t i) { return std::memcmp(image.row(i), key, kb) < 0; };
    // Rows mostly arrive in key order, or just before the last few rows: search from the end
    // with growing steps, then bisect the window found.
    std::size_t lo = 0, hi = n;
    // Steps of 1, 2, 4, … back from the end narrow the window. With 10 rows and a key above all of
    // them, the first probe at row 9 is less, so lo becomes 10 and no bisection is needed.
    for (std::size_t step = 1; hi > 0;) {
        const std::size_t probe = hi > step ? hi - step : 0;
        if (less(probe)) {
            lo = probe + 1;
            break;
        }
        hi = probe;
        step *= 2;
    }
    while (lo < hi) {
        const std::size_t mid = lo + (hi - lo) / 2;
        if (less(mid))
            lo = mid + 1;
        else
            hi = mid;
    }
    found = lo < n && std::memcmp(image.row(lo), key, kb) == 0;
    return lo;
}

namespace {

// Create starts with change stamp 2 and structure stamp 1. A data write advances only the change
// stamp and keeps the update time. A structure write also advances the structure stamp (255 wraps
// to 1) and never moves the update time backwards.
Stamps stampsFor(WriteKind kind, const TableImage& image, std::uint32_t now) {
    switch (kind) {
        case WriteKind::Create:
            return {2, 1, now};
        case WriteKind::Data:
            return {nextStamp(image.changeStamp),
                    image.structStamp ? image.structStamp : std::uint8_t{1}, image.updateTime};
        case WriteKind::Structure:
            return {nextStamp(image.changeStamp),
                    static_cast<std::uint8_t>(image.structStamp >= 255 ? 1 : image.structStamp + 1),
                    std::max(now, image.updateTime)};
    }
    return {};
}

// Writes every file of the table beside its target (the .DB, its .PX, each index's .X and .Y,
// the .VAL when a field is required) and records their names in the image. Returns the names.
std::vector<std::string> writeTableFiles(FileSetWriter& writer, const fs::path& dbFile,
                                         TableImage& image, const Stamps& stamps,
                                         std::uint32_t now) {
    const std::string stem = platform::PathToUtf8(dbFile.stem());
    std::vector<std::string> written;
    auto add = [&](const std::string& name, const std::string& bytes) {
        writer.add(name, bytes);
        written.push_back(name);
    };
    // The .DB is always written under its own name; companions reuse the name found on disk or
    // take the stem with an upper-case extension.
    add(nameOf(dbFile), buildDataFile(image, stamps, image.autoInc));
    if (image.keyed()) {
        const std::string pxName = fileNameFor(image.pxFile, stem, "PX");
        add(pxName, buildPrimaryIndexFile(image, stamps, pxName));
        image.pxFile = pxName;
    }
    // Each secondary index takes two session slots after the .PX's, one for its .X and one for its
    // .Y.
    std::uint16_t slot = format::kSlotPx + 1;
    for (auto& ix : image.indexes) {
        const BuiltIndex built =
            buildSecondaryIndex(image, ix, stamps, slot, std::max(stamps.updateTime, now), stem);
        slot = static_cast<std::uint16_t>(slot + 2);
        const std::string xName = fileNameFor(ix.xFile, stem, ix.xExtension());
        const std::string yName = fileNameFor(ix.yFile, stem, ix.yExtension());
        add(xName, built.x);
        add(yName, built.y);
        ix.xFile = xName;
        ix.yFile = yName;
    }
    const bool anyRequired = std::any_of(image.fields.begin(), image.fields.end(),
                                         [](const Field& f) { return f.def.required; });
    // A .VAL is written only when some field is required; otherwise the image forgets its name and
    // staleCompanions removes the old file.
    if (anyRequired) {
        const std::string valName = fileNameFor(image.valFile, stem, "VAL");
        add(valName, buildValFile(image, stamps, stem + "." + extensionOf(dbFile)));
        image.valFile = valName;
    } else {
        image.valFile.clear();
    }
    return written;
}

// Files of the table that this write does not produce and that must go: with Create every
// companion; otherwise only the maintained index files and the .VAL the image no longer has.
std::vector<fs::path> staleCompanions(const fs::path& dbFile, const TableImage& image,
                                      WriteKind kind, const std::vector<std::string>& written) {
    std::vector<fs::path> stale;
    for (const auto& p : companionFiles(dbFile)) {
        // Files this save writes are never stale.
        if (std::find(written.begin(), written.end(), nameOf(p)) != written.end()) continue;
        const Companion kindOf = classify(extensionOf(p));
        // A Create removes every companion not rewritten, .MB included. Other writes remove an
        // unwritten .VAL or .PX.
        if (kind == WriteKind::Create || kindOf == Companion::Val || kindOf == Companion::Px) {
            stale.push_back(p);
            continue;
        }
        if (kindOf == Companion::X || kindOf == Companion::Y) {
            // A maintained index file that the image does not declare (its pair was dropped).
            bool declared = false;
            for (const auto& ix : image.indexes)
                if (sameFileName(extensionOf(p), ix.xExtension()) ||
                    sameFileName(extensionOf(p), ix.yExtension()))
                    declared = true;
            if (declared) stale.push_back(p);
        }
    }
    return stale;
}

}  // namespace

// Stamps are stored into the image only after the commit succeeds, so a failed save leaves the
// image's stamps as they were. checkWritable is skipped for Create.
void saveTable(const fs::path& dbFile, TableImage& image, WriteKind kind) {
    if (kind != WriteKind::Create) image.checkWritable();
    adoptOurDriver(image);
    // Every file of the table, its .VAL included, is written at the table's level.
    image.fileVersion = writeLevel(image);
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));
    const Stamps stamps = stampsFor(kind, image, now);
    // A new table gets fresh file names, so fileNameFor builds each one from the stem instead of
    // reusing a name found on disk.
    if (kind == WriteKind::Create) {
        image.pxFile.clear();
        image.valFile.clear();
        for (auto& ix : image.indexes) ix.xFile.clear(), ix.yFile.clear();
    }
    FileSetWriter writer(dbFile.parent_path());
    const std::vector<std::string> written = writeTableFiles(writer, dbFile, image, stamps, now);
    // Stale files are listed before the commit, but they are deleted only after every new file is
    // in place. A failed commit therefore deletes nothing.
    const std::vector<fs::path> stale = staleCompanions(dbFile, image, kind, written);
    writer.commit();
    for (const auto& p : stale) platform::RemoveFileQuietly(p);
    image.changeStamp = stamps.change;
    image.structStamp = stamps.structure;
    image.updateTime = stamps.updateTime;
}

}  // namespace vertek::paradox
