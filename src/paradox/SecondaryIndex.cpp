/*
 * Builds the X and Y files of a secondary index from an in-memory table image, and reads an index
 * declaration back from an X header. buildSecondaryIndex makes one X record per row (index fields,
 * primary-key fields, the row's .DB block number). It orders the records by their key bytes, after
 * any case folding or byte complement, writes them as a maintained index table, and passes the
 * same sorted records to buildIndexFile for the Y tree. indexFromXHeader checks an X header's
 * field list against the table's fields.
 */
#include "paradox/SecondaryIndex.h"

#include <algorithm>
#include <cstring>

#include "paradox/ByteCoding.h"
#include "paradox/DataBlocks.h"
#include "paradox/FieldCodec.h"
#include "paradox/Format.h"
#include "paradox/IndexTree.h"
#include "paradox/Text.h"

namespace vertek::paradox {

namespace c = coding;

namespace {

constexpr const char* kBlockNumberName = "Blk Num";
// Width of the trailing Blk Num field, a flipped Short; it is added to keySize to give the X
// record size.
constexpr int kBlockNumberBytes = 2;

// The fields point into image.fields, so a layout is valid only while that image and its field
// vector are unchanged.
struct XLayout {
    std::vector<const Field*> fields;  // index fields then key fields
    int keySize = 0;                   // bytes of the X key (everything but Blk Num)
    int recordSize = 0;
};

// For a table keyed on a 4-byte Long, with an index on a 20-byte Alpha, keySize is 24 and
// recordSize is 26.
XLayout layoutOf(const TableImage& image, const SecondaryIndex& index) {
    XLayout l;
    for (int no : index.fieldNos) l.fields.push_back(&image.fields[static_cast<std::size_t>(no)]);
    for (int i = 0; i < image.keyCount; ++i)
        l.fields.push_back(&image.fields[static_cast<std::size_t>(i)]);
    for (const Field* f : l.fields) l.keySize += f->bytes;
    l.recordSize = l.keySize + kBlockNumberBytes;
    return l;
}

// Tries the table's own code first, then 4, 8, 16 and 32, and returns the first whose block holds
// the block header plus one record.
std::uint8_t blockSizeCodeFor(int recordSize, std::uint8_t preferred) {
    for (std::uint8_t code :
         {preferred, std::uint8_t{4}, std::uint8_t{8}, std::uint8_t{16}, std::uint8_t{32}})
        if (recordSize + format::kBlockHeaderSize <= format::blockSizeOf(code)) return code;
    throw EngineError("An index record is too long.");
}

// The X records in table order: the index fields, the key fields, then the number of the
// .DB block that holds the row.
std::string xRecords(const TableImage& image, const XLayout& l) {
    const std::size_t rows = image.rowCount();
    const auto xrs = static_cast<std::size_t>(l.recordSize);
    // The block number follows from the row position because the .DB is filled block by block in
    // table order.
    const std::size_t perDbBlock =
        recordsPerBlock(format::blockSizeOf(image.blockSizeCode), image.recordSize);
    std::string xrec(rows * xrs, '\0');
    auto* xr = reinterpret_cast<unsigned char*>(xrec.data());
    for (std::size_t r = 0; r < rows; ++r) {
        const unsigned char* src = image.row(r);
        unsigned char* dst = xr + r * xrs;
        for (const Field* f : l.fields) {
            std::memcpy(dst, src + f->offset, static_cast<std::size_t>(f->bytes));
            dst += f->bytes;
        }
        // Blocks count from 1: with 30 records per .DB block, row 0 is in block 1 and row 65 in
        // block 3.
        c::putFlippedInt(dst, static_cast<std::int64_t>(r / perDbBlock + 1), 2);
    }
    return xrec;
}

// The keys the X records sort by: the X key itself, or a transformed copy when fields compare
// descending or without regard to case (the appended primary-key fields always compare
// ascending).
struct SortKeys {
    const unsigned char* keys = nullptr;
    // Distance from one key to the next: the X record size when keys are read in place, keySize
    // for the copy.
    std::size_t stride = 0;
    std::string transformed;  // the copy, when there is one
};

SortKeys sortKeysOf(const SecondaryIndex& index, const XLayout& l, const std::string& xrec,
                    std::size_t rows) {
    const auto* xr = reinterpret_cast<const unsigned char*>(xrec.data());
    const std::size_t m = index.fieldNos.size();
    bool transform = index.descending();
    if (index.caseInsensitive())
        for (std::size_t i = 0; i < m; ++i)
            if (l.fields[i]->def.type == FieldType::Alpha) transform = true;
    // Read in place, the Blk Num bytes lie beyond keySize and are never compared.
    SortKeys out{xr, static_cast<std::size_t>(l.recordSize), {}};
    if (!transform) return out;
    const auto ks = static_cast<std::size_t>(l.keySize);
    out.transformed.assign(rows * ks, '\0');
    auto* sk = reinterpret_cast<unsigned char*>(out.transformed.data());
    for (std::size_t r = 0; r < rows; ++r) {
        unsigned char* k = sk + r * ks;
        // Only the m index fields are changed; the primary-key bytes after them are copied as they
        // are.
        std::memcpy(k, xr + r * out.stride, ks);
        std::size_t pos = 0;
        for (std::size_t i = 0; i < m; ++i) {
            const Field* f = l.fields[i];
            const auto n = static_cast<std::size_t>(f->bytes);
            if (index.caseInsensitive() && f->def.type == FieldType::Alpha)
                for (std::size_t j = 0; j < n; ++j) k[pos + j] = upperCp1252(k[pos + j]);
            // Runs after case folding. Complementing reverses unsigned byte order, so an ascending
            // sort orders these fields descending: 0x41 becomes 0xBE and 0x42 becomes 0xBD.
            if (index.descending())
                for (std::size_t j = 0; j < n; ++j)
                    k[pos + j] = static_cast<unsigned char>(~k[pos + j]);
            pos += n;
        }
    }
    out.keys = sk;
    out.stride = ks;
    return out;
}

// The rows in key order. Sorts on the first eight key bytes as one number, the rest with
// memcmp. X keys end with the (unique) primary key, so no two compare equal and stability
// does not matter.
std::vector<std::uint32_t> keyOrder(const SortKeys& sk, std::size_t rows, std::size_t ks) {
    struct Item {
        std::uint64_t prefix;
        std::uint32_t row;
    };
    const std::size_t prefixBytes = std::min<std::size_t>(8, ks);
    std::vector<Item> items(rows);
    for (std::size_t r = 0; r < rows; ++r) {
        const unsigned char* k = sk.keys + r * sk.stride;
        std::uint64_t p = 0;
        // Packs the bytes most significant first, so integer order equals memcmp order over those
        // bytes. Key bytes 01 02 with ks 2 give 0x0102000000000000; the zero padding is the same
        // for every row.
        for (std::size_t i = 0; i < 8; ++i) p = (p << 8) | (i < prefixBytes ? k[i] : 0u);
        items[r] = {p, static_cast<std::uint32_t>(r)};
    }
    std::sort(items.begin(), items.end(), [&](const Item& a, const Item& b) {
        if (a.prefix != b.prefix) return a.prefix < b.prefix;
        // Equal prefixes fall back to the bytes after the eighth; with ks of eight or less there
        // are none, and the items compare equal.
        return ks > 8 && std::memcmp(sk.keys + a.row * sk.stride + 8,
                                     sk.keys + b.row * sk.stride + 8, ks - 8) < 0;
    });
    std::vector<std::uint32_t> order(rows);
    for (std::size_t i = 0; i < rows; ++i) order[i] = items[i].row;
    return order;
}

// The header of the X file: a maintained index table over the sorted X records.
DataHeader xHeaderOf(const TableImage& image, const SecondaryIndex& index, const XLayout& l,
                     const Stamps& stamps, std::uint16_t slot, std::uint32_t buildTime,
                     const std::string& stem) {
    const std::size_t rows = image.rowCount();
    const std::size_t m = index.fieldNos.size();
    DataHeader xh;
    xh.fileType = index.group ? format::FileType::XgnMaintained : format::FileType::XnnMaintained;
    xh.recordSize = static_cast<std::uint16_t>(l.recordSize);
    xh.blockSizeCode = blockSizeCodeFor(l.recordSize, image.blockSizeCode);
    const std::size_t xblocks =
        blocksFor(rows, format::blockSizeOf(xh.blockSizeCode), l.recordSize);
    // A long record can give the X a larger block than the table; the block count must fit the
    // header's 16-bit count.
    if (xblocks > 0xFFFF)
        throw EngineError("The table is too large for its index " + index.def.name + ".");
    xh.numRecords = static_cast<std::uint32_t>(rows);
    xh.blocks = BlockCounts::chain(static_cast<std::uint16_t>(xblocks));
    xh.sessionSlot = slot;
    xh.fileVersionId = image.fileVersion;
    xh.indexFieldNumber = static_cast<std::uint8_t>(index.fieldNos[0] + 1);
    xh.keyFields = static_cast<std::uint16_t>(l.fields.size());
    xh.sortByte = image.driver.sortByte;
    xh.indexStamp = format::kXIndexStamp;
    xh.changeStamp = stamps.change;
    xh.structStamp = stamps.structure;
    xh.primaryLink = stamps.change;
    xh.autoInc = image.autoInc;
    xh.indexFlags =
        static_cast<std::uint8_t>((index.caseInsensitive() ? format::kIndexCaseInsensitive : 0) |
                                  (index.descending() ? format::kIndexDescending : 0) |
                                  ((index.def.options & ixUnique) ? format::kIndexUnique : 0));
    xh.updateTime = buildTime;
    xh.codePage = image.driver.codePage;
    xh.changeCount4 = 0;
    std::uint16_t highest = 0;
    // An index field is numbered by its table position plus one, with the descending bit on every
    // index field of a descending index. A primary-key field is numbered by its position in the X
    // record. highest ignores the bit.
    for (std::size_t i = 0; i < l.fields.size(); ++i) {
        const Field* f = l.fields[i];
        xh.fields.push_back({static_cast<std::uint8_t>(f->code), f->sizeByte()});
        xh.fieldNames.push_back(f->def.name);
        std::uint16_t number;
        if (i < m) {
            number = static_cast<std::uint16_t>(index.fieldNos[i] + 1);
            highest = std::max(highest, number);
            if (index.descending())
                number = static_cast<std::uint16_t>(number | format::kDescendingField);
        } else {
            number = static_cast<std::uint16_t>(i + 1);
            highest = std::max(highest, number);
        }
        xh.fieldNumbers.push_back(number);
    }
    // Blk Num is added last, numbered one past the key fields; hiFieldId is one more than the
    // largest number.
    xh.fields.push_back({static_cast<std::uint8_t>(format::TypeCode::Short), kBlockNumberBytes});
    xh.fieldNames.push_back(kBlockNumberName);
    xh.fieldNumbers.push_back(static_cast<std::uint16_t>(l.fields.size() + 1));
    highest = std::max(highest, xh.fieldNumbers.back());
    xh.hiFieldId = static_cast<std::uint16_t>(highest + 1);
    xh.tableName = stem + "." + index.xExtension();
    xh.sortOrderName = image.driver.name;
    if (index.group) xh.indexName = index.def.name;
    return xh;
}

// The Y file: the tree over the first keys of the X blocks.
std::string yFileOf(const TableImage& image, const SecondaryIndex& index, const XLayout& l,
                    const Stamps& stamps, std::uint16_t slot, const std::string& sorted,
                    int xBlockSize, const std::string& stem) {
    IndexHeader yh;
    yh.fileType = index.group ? format::FileType::Ygn : format::FileType::Ynn;
    // The Y takes the slot after the X's. Its field list is the X key without Blk Num.
    yh.sessionSlot = static_cast<std::uint16_t>(slot + 1);
    yh.fileVersionId = image.fileVersion;
    yh.sortByte = image.driver.sortByte;
    yh.indexStamp = stamps.change;
    yh.autoInc = 2;
    for (const Field* f : l.fields)
        yh.fields.push_back({static_cast<std::uint8_t>(f->code), f->sizeByte()});
    yh.tableName = stem + "." + index.yExtension();
    // The tree is built over the X blocks as written, so the records, record size and xBlockSize
    // must match the X file.
    return buildIndexFile(std::move(yh), sorted.data(), image.rowCount(), l.recordSize, l.keySize,
                          xBlockSize);
}

}  // namespace

BuiltIndex buildSecondaryIndex(const TableImage& image, const SecondaryIndex& index,
                               const Stamps& stamps, std::uint16_t slot, std::uint32_t buildTime,
                               const std::string& stem) {
    const XLayout l = layoutOf(image, index);
    const std::size_t rows = image.rowCount();
    const auto xrs = static_cast<std::size_t>(l.recordSize);
    std::string sorted(rows * xrs, '\0');
    {
        const std::string xrec = xRecords(image, l);
        const std::vector<std::uint32_t> order =
            keyOrder(sortKeysOf(index, l, xrec, rows), rows, static_cast<std::size_t>(l.keySize));
        for (std::size_t i = 0; i < rows; ++i)
            std::memcpy(sorted.data() + i * xrs, xrec.data() + order[i] * xrs, xrs);
    }
    const DataHeader xh = xHeaderOf(image, index, l, stamps, slot, buildTime, stem);
    const int xbs = format::blockSizeOf(xh.blockSizeCode);
    BuiltIndex out;
    out.x = buildDataHeader(xh);
    writeDataBlocks(out.x, reinterpret_cast<const unsigned char*>(sorted.data()), rows,
                    l.recordSize, xbs);
    out.y = yFileOf(image, index, l, stamps, slot, sorted, xbs, stem);
    return out;
}

SecondaryIndex indexFromXHeader(const DataHeader& x, const TableImage& image,
                                const std::string& extension, const std::string& what) {
    auto bad = [&](const char* detail) -> EngineError {
        return EngineError("The index file " + what + " is damaged (" + detail + ").");
    };
    SecondaryIndex ix;
    const std::string ext = upperName(extension);
    // Both forms are hexadecimal: the number follows the X, or the XG of a group extension. "X0A"
    // gives 10, and "XG1" gives 1.
    ix.group = ext.size() == 3 && ext[1] == 'G';
    ix.number = std::stoi(ext.substr(ix.group ? 2 : 1), nullptr, 16);
    // keyFields counts the index plus primary-key fields, so m is the number of index fields. With
    // one key field, keyFields 2 and three field entries, m is 1.
    const int m = static_cast<int>(x.keyFields) - image.keyCount;
    if (m < 1 || static_cast<std::size_t>(m + image.keyCount + 1) != x.fields.size())
        throw bad("field count");
    bool descending = (x.indexFlags & format::kIndexDescending) != 0;
    for (int i = 0; i < m; ++i) {
        const std::uint16_t entry = x.fieldNumbers[static_cast<std::size_t>(i)];
        if (entry & format::kDescendingField) descending = true;
        const int number = entry & 0x7FFF;
        // Field numbers name table fields by their permanent ID; fall back to the position.
        int no = -1;
        // When several fields have the ID, the last one wins. The position is used only when no ID
        // matches.
        for (std::size_t f = 0; f < image.fields.size(); ++f)
            if (image.fields[f].id == number) no = static_cast<int>(f);
        if (no < 0 && number >= 1 && number <= static_cast<int>(image.fields.size()))
            no = number - 1;
        if (no < 0) throw bad("unknown field");
        const Field& f = image.fields[static_cast<std::size_t>(no)];
        const FieldInfo& info = x.fields[static_cast<std::size_t>(i)];
        if (info.type != static_cast<std::uint8_t>(f.code) || info.size != f.sizeByte())
            throw bad("field type");
        ix.fieldNos.push_back(no);
        ix.def.fields.push_back(f.def.name);
    }
    for (int i = 0; i < image.keyCount; ++i) {
        const Field& f = image.fields[static_cast<std::size_t>(i)];
        const FieldInfo& info = x.fields[static_cast<std::size_t>(m + i)];
        if (info.type != static_cast<std::uint8_t>(f.code) || info.size != f.sizeByte())
            throw bad("key field type");
    }
    if (ix.group) {
        // A group index without a stored name is named by its extension as given; a numbered index
        // takes its first field's name.
        ix.def.name = x.indexName.empty() ? extension : x.indexName;
    } else {
        ix.def.name = image.fields[static_cast<std::size_t>(ix.fieldNos[0])].def.name;
    }
    // ixPrimary is never set here.
    if (descending) ix.def.options |= ixDescending;
    if (x.indexFlags & format::kIndexCaseInsensitive) ix.def.options |= ixCaseInsensitive;
    if (x.indexFlags & format::kIndexUnique) ix.def.options |= ixUnique;
    return ix;
}

}  // namespace vertek::paradox
