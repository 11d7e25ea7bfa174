/*
 * Holds the table structure logic: field layout, the file level a write needs, secondary index
 * placement, and building an image from declarations or turning one back into declarations.
 * imageFromDefs sets the key count, calls layoutFields, then calls addSecondaryIndex for each
 * secondary index, and each of those steps depends on the one before. indexDefsOf gives back the
 * declarations that imageFromDefs accepts.
 */
#include "paradox/TableImage.h"

#include <algorithm>
#include <cstdio>

#include "paradox/FieldCodec.h"
#include "paradox/Format.h"
#include "paradox/Text.h"

namespace vertek::paradox {

namespace {

// Upper-case hex padded with zeros to width, e.g. (10, 2) gives "0A" and (3, 1) gives "3".
std::string hexDigits(int value, int width) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "%0*X", width, value);
    return buf;
}

}  // namespace

// A field index numbered 10 gets "X0A" and group index 3 gets "XG3"; yExtension follows the same
// rule with Y.
std::string SecondaryIndex::xExtension() const {
    return group ? "XG" + hexDigits(number, 1) : "X" + hexDigits(number, 2);
}
std::string SecondaryIndex::yExtension() const {
    return group ? "YG" + hexDigits(number, 1) : "Y" + hexDigits(number, 2);
}

int TableImage::fieldIndex(std::string_view name) const {
    for (std::size_t i = 0; i < fields.size(); ++i)
        if (sameName(fields[i].def.name, name)) return static_cast<int>(i);
    return -1;
}

// Called before any change, so a table whose checks or text cannot be kept is refused up front
// rather than after it has been partly rewritten.
void TableImage::checkWritable() const {
    if (valUnreadable)
        throw EngineError("The table " + storedName + " has validity checks (" + valFile +
                          ") in a form this program cannot keep, so it cannot be changed.");
    if (!driver.textIsCp1252() && !knownCodePage(driver.codePage))
        throw EngineError("The table " + storedName + " holds text in code page " +
                          std::to_string(driver.codePage) +
                          ", which this program cannot convert, so it cannot be changed.");
}

// Offsets are packed in field order with no gaps, so each field's offset is the sum of the widths
// before it. The key width sums only the first keyCount fields, which works because key fields
// always lead the table.
void layoutFields(TableImage& image) {
    if (image.fields.empty()) throw EngineError("A table needs at least one field.");
    if (image.fields.size() > format::kMaxFields)
        throw EngineError("A table has at most 255 fields.");
    int offset = 0;
    for (auto& f : image.fields) {
        const FieldLayout layout = layoutOf(f.def);
        f.code = layout.code;
        f.bytes = layout.bytes;
        f.offset = offset;
        offset += layout.bytes;
    }
    image.recordSize = offset;
    image.keyBytes = 0;
    for (int i = 0; i < image.keyCount; ++i)
        image.keyBytes += image.fields[static_cast<std::size_t>(i)].bytes;
    // The smallest block size that holds a record.
    std::uint8_t code = 0;
    // Tries the sizes from smallest to largest and stops at the first that fits the record plus
    // the block header.
    for (std::uint8_t c : {2, 4, 8, 16, 32})
        if (image.recordSize + format::kBlockHeaderSize <= format::blockSizeOf(c)) {
            code = c;
            break;
        }
    if (code == 0) throw EngineError("The record of the table is too long.");
    // The block size only ever grows, so a table read with a larger block size keeps it.
    image.blockSizeCode = std::max(image.blockSizeCode, code);
}

namespace {

bool needsLevel5(FieldType type) {
    switch (type) {
        case FieldType::Long:
        case FieldType::AutoInc:
        case FieldType::Logical:
        case FieldType::Time:
        case FieldType::Timestamp:
        case FieldType::Bcd:
        case FieldType::Bytes:
            return true;
        default:
            return false;
    }
}

}  // namespace

std::uint8_t writeLevel(const TableImage& image) {
    // Starts from the image's own level and only raises it, so a table found at a higher level is
    // never written lower.
    std::uint8_t version = std::max(image.fileVersion, format::kFileVersion4);
    const bool level5 = std::any_of(image.fields.begin(), image.fields.end(),
                                    [](const Field& f) { return needsLevel5(f.def.type); });
    const bool level7 = std::any_of(
        image.indexes.begin(), image.indexes.end(),
        [](const SecondaryIndex& ix) { return (ix.def.options & (ixDescending | ixUnique)) != 0; });
    if (level5 && version < format::kFileVersion5First) version = format::kFileVersion5;
    if (level7 && version < format::kFileVersion7) version = format::kFileVersion7;
    return version;
}

// Checks run in order: a name is given, the index is not primary, the table is keyed, fields are
// listed, and the name is not already used. The first check that fails raises, and nothing is
// added.
void addSecondaryIndex(TableImage& image, const IndexDef& def) {
    if (def.name.empty()) throw EngineError("A secondary index needs a name.");
    if (def.options & ixPrimary) throw EngineError("The table already has its primary index.");
    if (!image.keyed())
        throw EngineError(
            "Index " + def.name +
            ": a table without a primary key cannot have a maintained secondary index.");
    if (def.fields.empty()) throw EngineError("Index " + def.name + " has no fields.");
    for (const auto& ix : image.indexes)
        if (sameName(ix.def.name, def.name))
            throw EngineError("Index " + def.name + " already exists.");
    SecondaryIndex ix;
    ix.def = def;
    for (const auto& name : def.fields) {
        const int no = image.fieldIndex(name);
        if (no < 0) throw EngineError("Index " + def.name + ": field " + name + " does not exist.");
        ix.fieldNos.push_back(no);
    }
    // Keep the names as the table spells them.
    ix.def.fields.clear();
    for (int no : ix.fieldNos)
        ix.def.fields.push_back(image.fields[static_cast<std::size_t>(no)].def.name);
    // The name test is an exact comparison, so an index whose name differs from its field only in
    // case goes to .XGn. Example: a plain index on the table's third field (fieldNos 2), named
    // after that field, gets number 3 and the file .X03.
    const bool single = ix.fieldNos.size() == 1;
    // A single-field, case-sensitive, ascending index named after its field lives in .Xnn
    // (nn = the field number); every other one in .XGn (n = the first free number).
    ix.group = !(single && (def.options & (ixCaseInsensitive | ixDescending | ixUnique)) == 0 &&
                 def.name == image.fields[static_cast<std::size_t>(ix.fieldNos[0])].def.name);
    if (ix.group) {
        // Group numbers run from 0 to 15, and the lowest number not taken by another group index
        // is chosen, so a gap left by a dropped index is reused.
        std::vector<bool> used(16, false);
        for (const auto& other : image.indexes)
            if (other.group && other.number >= 0 && other.number < 16)
                used[static_cast<std::size_t>(other.number)] = true;
        ix.number = -1;
        for (int n = 0; n < 16; ++n)
            if (!used[static_cast<std::size_t>(n)]) {
                ix.number = n;
                break;
            }
        if (ix.number < 0) throw EngineError("The table has too many secondary indexes.");
    } else {
        ix.number = ix.fieldNos[0] + 1;
    }
    image.indexes.push_back(std::move(ix));
}

TableImage imageFromDefs(const std::vector<FieldDef>& fields, const std::vector<IndexDef>& indexes,
                         const std::string& storedName) {
    TableImage image;
    image.storedName = storedName;
    // Field IDs are the 1-based positions, so for three fields the IDs are 1 to 3 and hiFieldId is
    // 4.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        const auto& def = fields[i];
        if (def.name.empty() || def.name.size() > format::kMaxNameLength)
            throw EngineError("Invalid field name \"" + def.name +
                              "\": names have 1 to 25 characters.");
        for (std::size_t j = 0; j < i; ++j)
            if (sameName(fields[j].name, def.name))
                throw EngineError("Duplicate field name " + def.name + ".");
        Field f;
        f.def = def;
        f.id = static_cast<std::uint16_t>(i + 1);
        image.fields.push_back(std::move(f));
    }
    image.hiFieldId = static_cast<std::uint16_t>(fields.size() + 1);
    const IndexDef* primary = nullptr;
    for (const auto& ix : indexes)
        if (ix.options & ixPrimary) {
            if (primary) throw EngineError("A table has at most one primary index.");
            primary = &ix;
        }
    // Without a primary index the table stays unkeyed (keyCount 0), so any secondary index in the
    // declarations will be refused later by addSecondaryIndex.
    if (primary) {
        if (primary->fields.empty() || primary->fields.size() > image.fields.size())
            throw EngineError("Invalid primary index.");
        for (std::size_t i = 0; i < primary->fields.size(); ++i)
            if (!sameName(primary->fields[i], image.fields[i].def.name))
                throw EngineError(
                    "The fields of the primary index must be the leading fields of the table, in "
                    "order.");
        // keyCount is set before layoutFields so that keyBytes is computed, and before the
        // secondary indexes so that their keyed() check passes.
        image.keyCount = static_cast<int>(primary->fields.size());
    }
    layoutFields(image);
    for (const auto& ix : indexes)
        if (!(ix.options & ixPrimary)) addSecondaryIndex(image, ix);
    return image;
}

std::vector<IndexDef> indexDefsOf(const TableImage& image) {
    std::vector<IndexDef> defs;
    if (image.keyed()) {
        // The primary declaration is rebuilt from the leading keyCount fields, unnamed and marked
        // unique.
        IndexDef primary;
        primary.options = ixPrimary | ixUnique;
        for (int i = 0; i < image.keyCount; ++i)
            primary.fields.push_back(image.fields[static_cast<std::size_t>(i)].def.name);
        defs.push_back(std::move(primary));
    }
    for (const auto& ix : image.indexes) defs.push_back(ix.def);
    return defs;
}

}  // namespace vertek::paradox
