#include "paradox/TableFiles.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <numeric>
#include <system_error>

#include <unistd.h>

#include "paradox/ByteCoding.h"
#include "paradox/DataBlocks.h"
#include "paradox/FieldCodec.h"
#include "paradox/Header.h"
#include "paradox/IndexTree.h"
#include "paradox/SecondaryIndex.h"
#include "paradox/Text.h"
#include "paradox/ValFile.h"

namespace vertek::paradox {

namespace fs = std::filesystem;

namespace {

enum class Companion { None, Px, Val, Mb, X, Y, OtherIndex };

bool isHex(char ch) { return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f'); }

// Classifies an extension (without the dot, any case).
Companion classify(const std::string& extension) {
    const std::string e = toLowerAscii(extension);
    if (e == "px") return Companion::Px;
    if (e == "val") return Companion::Val;
    if (e == "mb") return Companion::Mb;
    if (e.size() == 3 && (e[0] == 'x' || e[0] == 'y')) {
        const bool group = e[1] == 'g' && isHex(e[2]);
        const bool single = isHex(e[1]) && isHex(e[2]);
        if (group || single) return e[0] == 'x' ? Companion::X : Companion::Y;
    }
    return Companion::None;
}

std::string extensionOf(const fs::path& p) {
    std::string e = p.extension().string();
    return e.empty() ? e : e.substr(1);
}

std::string readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw EngineError("Cannot open file " + path.filename().string() + ".");
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec) throw EngineError("Cannot read file " + path.filename().string() + ".");
    std::string data(static_cast<std::size_t>(size), '\0');
    if (size && !in.read(data.data(), static_cast<std::streamsize>(size)))
        throw EngineError("Cannot read file " + path.filename().string() + ".");
    return data;
}

std::uint8_t nextStamp(std::uint8_t s) { return s >= 255 ? 2 : static_cast<std::uint8_t>(std::max(2, s + 1)); }

int expectedSize(FieldType type) {
    switch (type) {
    case FieldType::Date:
    case FieldType::Long:
    case FieldType::AutoInc:
    case FieldType::Time: return 4;
    case FieldType::Short: return 2;
    case FieldType::Number:
    case FieldType::Money:
    case FieldType::Timestamp: return 8;
    case FieldType::Logical: return 1;
    default: return 0;  // variable
    }
}

// The file name of one of the table's files: the name found on disk when there is one, else
// the table's stem with the upper-case extension.
std::string fileNameFor(const std::string& existing, const std::string& stem, const std::string& extension) {
    return existing.empty() ? stem + "." + extension : existing;
}

struct PendingFile {
    fs::path target;
    fs::path temp;
};

void writeFileBytes(const fs::path& path, const std::string& data) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) throw EngineError("Cannot create file " + path.filename().string() + ".");
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fflush(f) == 0 && ok;
    ok = ::fsync(fileno(f)) == 0 && ok;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::error_code ec;
        fs::remove(path, ec);
        throw EngineError("Cannot write file " + path.filename().string() + " (disk full or not writable).");
    }
}

// Writes a set of files beside their targets, then renames them over the targets.
class FileSetWriter {
public:
    explicit FileSetWriter(fs::path dir) : dir_(std::move(dir)) {}
    ~FileSetWriter() {
        for (const auto& p : pending_) {
            std::error_code ec;
            fs::remove(p.temp, ec);
        }
    }
    void add(const std::string& name, const std::string& data) {
        PendingFile p{dir_ / name, dir_ / (".~" + name + ".tmp")};
        writeFileBytes(p.temp, data);
        pending_.push_back(std::move(p));
    }
    void commit() {
        for (const auto& p : pending_) {
            std::error_code ec;
            fs::rename(p.temp, p.target, ec);
            if (ec) throw EngineError("Cannot replace file " + p.target.filename().string() + ": " + ec.message() + ".");
        }
        pending_.clear();
    }

private:
    fs::path dir_;
    std::vector<PendingFile> pending_;
};

std::string buildDataFile(const TableImage& image, const Stamps& stamps, std::uint32_t autoIncForHeader) {
    DataHeader h;
    h.fileType = image.keyed() ? format::FileType::KeyedDb : format::FileType::UnkeyedDb;
    h.recordSize = static_cast<std::uint16_t>(image.recordSize);
    h.blockSizeCode = image.blockSizeCode;
    const std::size_t rows = image.rowCount();
    const std::size_t blocks = blocksFor(rows, format::blockSizeOf(image.blockSizeCode), image.recordSize);
    if (blocks > 0xFFFF) throw EngineError("The table " + image.storedName + " is too large.");
    h.numRecords = static_cast<std::uint32_t>(rows);
    h.blocks = {static_cast<std::uint16_t>(blocks), static_cast<std::uint16_t>(blocks),
                static_cast<std::uint16_t>(blocks ? 1 : 0), static_cast<std::uint16_t>(blocks)};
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
    h.changeCount4 = 1;
    for (const auto& f : image.fields) {
        h.fields.push_back({static_cast<std::uint8_t>(f.code), f.sizeByte()});
        h.fieldNames.push_back(f.def.name);
        h.fieldNumbers.push_back(f.id);
    }
    h.tableName = image.storedName;
    h.sortOrderName = image.driver.name;
    std::string out = buildDataHeader(h);
    out.reserve(out.size() + blocks * static_cast<std::size_t>(format::blockSizeOf(image.blockSizeCode)));
    writeDataBlocks(out, reinterpret_cast<const unsigned char*>(image.records.data()), rows, image.recordSize,
                    format::blockSizeOf(image.blockSizeCode));
    return out;
}

std::string buildPrimaryIndexFile(const TableImage& image, const Stamps& stamps, const std::string& name) {
    const std::size_t rows = image.rowCount();
    const int bs = format::blockSizeOf(image.blockSizeCode);
    const std::size_t per = recordsPerBlock(bs, image.recordSize);
    const std::size_t blocks = blocksFor(rows, bs, image.recordSize);
    const auto kb = static_cast<std::size_t>(image.keyBytes);
    std::string keys;
    keys.reserve(blocks * kb);
    std::vector<std::uint32_t> counts;
    counts.reserve(blocks);
    for (std::size_t b = 0; b < blocks; ++b) {
        keys.append(reinterpret_cast<const char*>(image.row(b * per)), kb);
        counts.push_back(static_cast<std::uint32_t>(std::min(per, rows - b * per)));
    }
    IndexHeader h;
    h.fileType = format::FileType::PrimaryIndex;
    h.recordSize = static_cast<std::uint16_t>(image.keyBytes + format::kIndexEntryTailSize);
    h.blockSizeCode = indexBlockSizeCode(h.recordSize);
    const IndexTree tree = buildIndexTree(keys, image.keyBytes, counts, format::blockSizeOf(h.blockSizeCode));
    h.numRecords = tree.entries;
    h.blocks = {tree.blockCount, tree.blockCount, static_cast<std::uint16_t>(tree.blockCount ? 1 : 0), tree.blockCount};
    h.sessionSlot = format::kSlotPx;
    h.indexRoot = 1;
    h.indexLevels = tree.levels;
    h.sortByte = image.driver.sortByte;
    h.indexStamp = stamps.change;
    h.fileVersionId = image.fileVersion;
    h.autoInc = format::primaryIndexAutoInc(image.fileVersion);
    for (int i = 0; i < image.keyCount; ++i) {
        const Field& f = image.fields[static_cast<std::size_t>(i)];
        h.fields.push_back({static_cast<std::uint8_t>(f.code), f.sizeByte()});
    }
    h.tableName = name;
    std::string out = buildIndexHeader(h);
    out += tree.blocks;
    return out;
}

}  // namespace

fs::path findFileIgnoringCase(const fs::path& dir, std::string_view name) {
    std::error_code ec;
    fs::directory_iterator it(dir, ec), end;
    if (ec) return {};
    std::vector<fs::path> matches;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        if (equalsIgnoreCase(p.filename().string(), name)) matches.push_back(p);
    }
    if (matches.empty()) return {};
    // Prefer an exact match; otherwise the first in name order, so the choice is stable.
    for (const auto& p : matches)
        if (p.filename().string() == name) return p;
    std::sort(matches.begin(), matches.end());
    return matches.front();
}

std::vector<fs::path> companionFiles(const fs::path& dbFile) {
    std::vector<fs::path> out;
    const std::string stem = dbFile.stem().string();
    std::error_code ec;
    fs::directory_iterator it(dbFile.parent_path(), ec), end;
    if (ec) return out;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const fs::path& p = it->path();
        if (!equalsIgnoreCase(p.stem().string(), stem)) continue;
        if (classify(extensionOf(p)) != Companion::None) out.push_back(p);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TableImage loadTable(const fs::path& dbFile) {
    const std::string what = dbFile.filename().string();
    const std::string data = readWholeFile(dbFile);
    const auto* d = reinterpret_cast<const unsigned char*>(data.data());
    const DataHeader h = parseDataHeader(d, data.size(), what);
    if (h.fileType != format::FileType::KeyedDb && h.fileType != format::FileType::UnkeyedDb)
        throw EngineError("The file " + what + " is not a Paradox table.");

    TableImage image;
    image.storedName = h.tableName.empty() ? what : h.tableName;
    image.blockSizeCode = h.blockSizeCode;
    image.fileVersion = h.fileVersionId;
    image.keyCount = h.fileType == format::FileType::KeyedDb ? h.keyFields : 0;
    if (image.keyCount > static_cast<int>(h.fields.size()))
        throw EngineError("The file " + what + " is damaged (more key fields than fields).");
    if (h.hasExtension())
        image.driver = {h.sortOrderName, h.sortByte, h.codePage};
    else
        image.driver = {h.sortByte == 0 ? "ascii" : "", h.sortByte, 437};
    image.autoInc = h.autoInc;
    image.changeStamp = h.changeStamp;
    image.structStamp = h.structStamp;
    image.updateTime = h.updateTime;

    int offset = 0;
    std::uint16_t highest = 0;
    for (std::size_t i = 0; i < h.fields.size(); ++i) {
        const auto type = fieldTypeOf(h.fields[i].type);
        if (!type)
            throw EngineError("The table " + what + " has a field of a type this program cannot read (code " +
                              std::to_string(h.fields[i].type) + ").");
        Field f;
        f.def.name = h.fieldNames[i];
        if (!image.driver.textIsCp1252())
            recodeToCp1252(reinterpret_cast<unsigned char*>(f.def.name.data()), f.def.name.size(), image.driver.codePage);
        f.def.type = *type;
        f.bytes = h.fields[i].size;
        const int expected = expectedSize(*type);
        if (*type == FieldType::Bcd) {
            f.def.size = f.bytes;
            f.bytes = kBcdBytes;
        } else {
            if ((expected && f.bytes != expected) || f.bytes == 0)
                throw EngineError("The file " + what + " is damaged (field " + f.def.name + " has a wrong size).");
            f.def.size = expected ? 0 : f.bytes;
        }
        f.code = static_cast<format::TypeCode>(h.fields[i].type);
        f.offset = offset;
        f.id = h.fieldNumbers[i];
        highest = std::max(highest, f.id);
        offset += f.bytes;
        image.fields.push_back(std::move(f));
    }
    if (offset != h.recordSize) throw EngineError("The file " + what + " is damaged (record size).");
    image.recordSize = offset;
    for (int i = 0; i < image.keyCount; ++i) image.keyBytes += image.fields[static_cast<std::size_t>(i)].bytes;
    image.hiFieldId = std::max<std::uint16_t>(h.hiFieldId, static_cast<std::uint16_t>(highest + 1));

    readChainRecords(d, data.size(), h.headerSize, h.blockSize(), h.blocks.firstBlock, h.recordSize, image.records, what);

    // The counter is a high-water mark. Files written by other programs may carry one below the
    // values already in the rows; continuing from there would hand out duplicates.
    for (const auto& f : image.fields) {
        if (f.def.type != FieldType::AutoInc) continue;
        for (std::size_t r = 0; r < image.rowCount(); ++r) {
            const unsigned char* p = image.row(r) + f.offset;
            if (coding::allZero(p, 4)) continue;
            const std::int64_t v = coding::getFlippedInt(p, 4);
            if (v > 0 && static_cast<std::uint64_t>(v) > image.autoInc) image.autoInc = static_cast<std::uint32_t>(v);
        }
    }

    if (!image.driver.textIsCp1252() && knownCodePage(image.driver.codePage)) {
        for (std::size_t r = 0; r < image.rowCount(); ++r)
            for (const auto& f : image.fields)
                if (f.def.type == FieldType::Alpha)
                    recodeToCp1252(image.row(r) + f.offset, static_cast<std::size_t>(f.bytes), image.driver.codePage);
    }

    if (image.keyed()) {
        const auto kb = static_cast<std::size_t>(image.keyBytes);
        for (std::size_t r = 1; r < image.rowCount() && image.ordered; ++r)
            image.ordered = std::memcmp(image.row(r - 1), image.row(r), kb) < 0;
    }

    // Companion files: the primary index, maintained secondary indexes, required flags.
    std::vector<fs::path> xFiles, yFiles;
    for (const auto& p : companionFiles(dbFile)) {
        switch (classify(extensionOf(p))) {
        case Companion::Px: image.pxFile = p.filename().string(); break;
        case Companion::Val: image.valFile = p.filename().string(); break;
        case Companion::X: xFiles.push_back(p); break;
        case Companion::Y: yFiles.push_back(p); break;
        default: break;
        }
    }
    if (image.keyed() && !image.pxFile.empty()) {
        const fs::path px = dbFile.parent_path() / image.pxFile;
        const std::string pdata = readWholeFile(px);
        const IndexHeader ph = parseIndexHeader(reinterpret_cast<const unsigned char*>(pdata.data()), pdata.size(), image.pxFile);
        bool matches = ph.fileType == format::FileType::PrimaryIndex && static_cast<int>(ph.fields.size()) == image.keyCount;
        for (std::size_t i = 0; matches && i < ph.fields.size(); ++i)
            matches = ph.fields[i].type == static_cast<std::uint8_t>(image.fields[i].code) && ph.fields[i].size == image.fields[i].sizeByte();
        if (!matches) throw EngineError("The primary index " + image.pxFile + " does not belong to the table " + what + ".");
    }
    if (image.keyed()) {
        for (const auto& xp : xFiles) {
            const std::string xname = xp.filename().string();
            const std::string xdata = readWholeFile(xp);
            const DataHeader xh = parseDataHeader(reinterpret_cast<const unsigned char*>(xdata.data()), xdata.size(), xname);
            if (xh.fileType != format::FileType::XnnMaintained && xh.fileType != format::FileType::XgnMaintained) continue;
            SecondaryIndex ix = indexFromXHeader(xh, image, extensionOf(xp), xname);
            if (!image.driver.textIsCp1252())
                recodeToCp1252(reinterpret_cast<unsigned char*>(ix.def.name.data()), ix.def.name.size(), image.driver.codePage);
            ix.xFile = xname;
            std::string yext = extensionOf(xp);
            yext[0] = yext[0] == 'x' ? 'y' : 'Y';
            for (const auto& yp : yFiles)
                if (equalsIgnoreCase(extensionOf(yp), yext)) ix.yFile = yp.filename().string();
            for (const auto& other : image.indexes)
                if (equalsIgnoreCase(other.def.name, ix.def.name)) ix.def.name += "_" + extensionOf(xp);
            image.indexes.push_back(std::move(ix));
        }
    }
    if (!image.valFile.empty()) {
        const fs::path vp = dbFile.parent_path() / image.valFile;
        try {
            readRequiredFlags(readWholeFile(vp), image, image.valFile);
        } catch (const EngineError&) {
            for (auto& f : image.fields) f.def.required = false;
            image.valUnreadable = true;
        }
    }
    return image;
}

void adoptOurDriver(TableImage& image) {
    if (image.driver.isOurs() && image.ordered) return;
    image.driver = LanguageDriver::ours();
    image.ordered = true;
    if (!image.keyed()) return;
    const std::size_t rows = image.rowCount();
    const auto kb = static_cast<std::size_t>(image.keyBytes);
    std::vector<std::uint32_t> order(rows);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) {
        return std::memcmp(image.row(a), image.row(b), kb) < 0;
    });
    for (std::size_t i = 1; i < rows; ++i)
        if (std::memcmp(image.row(order[i - 1]), image.row(order[i]), kb) == 0)
            throw EngineError("The table " + image.storedName + " cannot be converted: two rows get the same key.");
    std::string sorted(image.records.size(), '\0');
    const auto rs = static_cast<std::size_t>(image.recordSize);
    for (std::size_t i = 0; i < rows; ++i) std::memcpy(sorted.data() + i * rs, image.row(order[i]), rs);
    image.records.swap(sorted);
}

std::size_t lowerBound(const TableImage& image, const unsigned char* key, bool& found) {
    const std::size_t n = image.rowCount();
    const auto kb = static_cast<std::size_t>(image.keyBytes);
    auto less = [&](std::size_t i) { return std::memcmp(image.row(i), key, kb) < 0; };
    // Rows mostly arrive in key order, or just before the last few rows: search from the end
    // with growing steps, then bisect the window found.
    std::size_t lo = 0, hi = n;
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

void saveTable(const fs::path& dbFile, TableImage& image, WriteKind kind) {
    if (kind != WriteKind::Create) image.checkWritable();
    adoptOurDriver(image);
    // Every file of the table, its .VAL included, is written at the table's level.
    image.fileVersion = writeLevel(image);
    const fs::path dir = dbFile.parent_path();
    const std::string stem = dbFile.stem().string();
    const auto now = static_cast<std::uint32_t>(std::time(nullptr));

    Stamps stamps;
    switch (kind) {
    case WriteKind::Create:
        stamps = {2, 1, now};
        break;
    case WriteKind::Data:
        stamps = {nextStamp(image.changeStamp), image.structStamp ? image.structStamp : std::uint8_t{1}, image.updateTime};
        break;
    case WriteKind::Structure:
        stamps = {nextStamp(image.changeStamp), static_cast<std::uint8_t>(image.structStamp >= 255 ? 1 : image.structStamp + 1),
                  std::max(now, image.updateTime)};
        break;
    }
    if (kind == WriteKind::Create) {
        image.pxFile.clear();
        image.valFile.clear();
        for (auto& ix : image.indexes) ix.xFile.clear(), ix.yFile.clear();
    }

    FileSetWriter writer(dir);
    std::vector<std::string> written;
    const std::string dbName = dbFile.filename().string();
    writer.add(dbName, buildDataFile(image, stamps, image.autoInc));
    written.push_back(dbName);
    if (image.keyed()) {
        const std::string pxName = fileNameFor(image.pxFile, stem, "PX");
        writer.add(pxName, buildPrimaryIndexFile(image, stamps, pxName));
        written.push_back(pxName);
        image.pxFile = pxName;
    }
    std::uint16_t slot = format::kSlotPx + 1;
    for (auto& ix : image.indexes) {
        const BuiltIndex built = buildSecondaryIndex(image, ix, stamps, slot, std::max(stamps.updateTime, now), stem);
        slot = static_cast<std::uint16_t>(slot + 2);
        const std::string xName = fileNameFor(ix.xFile, stem, ix.xExtension());
        const std::string yName = fileNameFor(ix.yFile, stem, ix.yExtension());
        writer.add(xName, built.x);
        writer.add(yName, built.y);
        written.push_back(xName);
        written.push_back(yName);
        ix.xFile = xName;
        ix.yFile = yName;
    }
    const bool anyRequired = std::any_of(image.fields.begin(), image.fields.end(), [](const Field& f) { return f.def.required; });
    if (anyRequired) {
        const std::string valName = fileNameFor(image.valFile, stem, "VAL");
        writer.add(valName, buildValFile(image, stamps, stem + "." + extensionOf(dbFile)));
        written.push_back(valName);
        image.valFile = valName;
    } else {
        image.valFile.clear();
    }

    // Files of the table that this write does not produce: with Create every companion goes;
    // otherwise only the maintained index files and the .VAL that the image no longer has.
    std::vector<fs::path> stale;
    for (const auto& p : companionFiles(dbFile)) {
        const std::string name = p.filename().string();
        if (std::find(written.begin(), written.end(), name) != written.end()) continue;
        const Companion kindOf = classify(extensionOf(p));
        if (kind == WriteKind::Create || kindOf == Companion::Val || kindOf == Companion::Px) {
            stale.push_back(p);
            continue;
        }
        if (kindOf == Companion::X || kindOf == Companion::Y) {
            // A maintained index file that the image does not declare (its pair was dropped).
            bool declared = false;
            for (const auto& ix : image.indexes)
                if (equalsIgnoreCase(extensionOf(p), ix.xExtension()) || equalsIgnoreCase(extensionOf(p), ix.yExtension()))
                    declared = true;
            if (declared) stale.push_back(p);
        }
    }
    writer.commit();
    for (const auto& p : stale) {
        std::error_code ec;
        fs::remove(p, ec);
    }
    image.changeStamp = stamps.change;
    image.structStamp = stamps.structure;
    image.updateTime = stamps.updateTime;
}

}  // namespace vertek::paradox
