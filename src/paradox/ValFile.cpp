#include "paradox/ValFile.h"

#include <cstring>

#include "paradox/ByteCoding.h"
#include "paradox/Format.h"

namespace vertek::paradox {

namespace c = coding;

namespace {

constexpr std::size_t kHeaderSize = 0x35;
constexpr std::size_t kEntryFixedSize = 0x1C;
constexpr std::size_t kLookupNameSize = 80;  // lookup table name, NUL-padded

// The kinds of value an entry can point to, in the order of its pointers. Each present kind
// adds its value after the entry's fixed part.
enum ValueKind : int {
    kLookup = 0,    // a lookup table name (kLookupNameSize bytes)
    kInternal = 1,  // no value
    kMinimum = 2,   // the field's own size, as the other two
    kMaximum = 3,
    kDefault = 4,
    kPicture = 5,  // a picture string of kPictureLength bytes, its NUL counted
    kValueKinds = 6,
};

// Offsets inside the header.
constexpr int kStructStamp = 0x00;
constexpr int kVersion = 0x01;
constexpr int kEntryCount = 0x02;
constexpr int kUpdateTime = 0x03;
constexpr int kHiFieldId = 0x07;
constexpr int kFooterOffset = 0x09;

// Offsets inside an entry.
constexpr int kFieldIndex = 0x00;
constexpr int kPictureLength = 0x01;
constexpr int kRequired = 0x02;
constexpr int kPointers = 0x04;  // one u32 per value kind; 0: absent

// Offsets inside the footer; the two arrays hold one u16 per field.
constexpr std::size_t kFooterFieldCount = 0;
constexpr std::size_t kFooterKeyCount = 2;
constexpr std::size_t kFooterNamePartSize = 4;
constexpr std::size_t kFooterFieldIds = 6;  // then the field infos (type, size byte)

// The bytes an entry takes: its fixed part and the values its pointers say are present.
std::size_t entrySize(const unsigned char* e, std::size_t fieldBytes) {
    std::size_t size = kEntryFixedSize;
    for (int kind = 0; kind < kValueKinds; ++kind) {
        if (c::getU32(e + kPointers + 4 * kind) == 0) continue;
        switch (kind) {
            case kLookup:
                size += kLookupNameSize;
                break;
            case kInternal:
                break;
            case kPicture:
                size += e[kPictureLength];
                break;
            default:
                size += fieldBytes;
                break;
        }
    }
    return size;
}

}  // namespace

void readRequiredFlags(const std::string& val, TableImage& image, const std::string& what) {
    auto damaged = [&]() {
        return EngineError("The validity check file " + what + " is damaged.");
    };
    const auto* d = reinterpret_cast<const unsigned char*>(val.data());
    if (val.size() < kHeaderSize) throw damaged();
    const int count = d[kEntryCount];
    const std::size_t footer = c::getU32(d + kFooterOffset);
    if (footer < kHeaderSize || footer > val.size()) throw damaged();
    std::size_t pos = kHeaderSize;
    for (int i = 0; i < count; ++i) {
        if (pos + kEntryFixedSize > footer) throw damaged();
        const unsigned char* e = d + pos;
        const std::size_t field = e[kFieldIndex];
        if (field >= image.fields.size()) throw damaged();
        if (e[kRequired]) image.fields[field].def.required = true;
        pos += entrySize(e, static_cast<std::size_t>(image.fields[field].bytes));
    }
    if (pos > footer) throw damaged();
    image.valEntries.assign(val, kHeaderSize, pos - kHeaderSize);
    image.valEntryCount = count;
}

std::string buildValFile(const TableImage& image, const Stamps& stamps,
                         const std::string& tableFileName) {
    std::string entries = image.valEntries;
    int count = image.valEntryCount;
    if (count == 0) {
        for (std::size_t i = 0; i < image.fields.size(); ++i) {
            if (!image.fields[i].def.required) continue;
            std::string e(kEntryFixedSize, '\0');
            e[kFieldIndex] = static_cast<char>(i);
            e[kRequired] = 1;
            entries += e;
            ++count;
        }
    }
    std::string out(kHeaderSize, '\0');
    auto* h = reinterpret_cast<unsigned char*>(out.data());
    h[kStructStamp] = stamps.structure;
    h[kVersion] = image.fileVersion;
    h[kEntryCount] = static_cast<unsigned char>(count);
    c::putU32(h + kUpdateTime, stamps.updateTime);
    c::putU16(h + kHiFieldId, image.hiFieldId);
    const std::size_t footer = kHeaderSize + entries.size();
    c::putU32(h + kFooterOffset, static_cast<std::uint32_t>(footer));
    out += entries;

    // Footer: field count, primary-key field count, the length of the name part (table name
    // and field names), field IDs, field infos, table name, field names.
    const std::size_t n = image.fields.size();
    const auto tnLen = static_cast<std::size_t>(format::tableNameLength(image.fileVersion));
    std::size_t namePart = tnLen;
    for (const auto& field : image.fields) namePart += field.def.name.size() + 1;
    const std::size_t infos = kFooterFieldIds + 2 * n;
    const std::size_t tableName = infos + 2 * n;
    std::string f(tableName + tnLen, '\0');
    auto* p = reinterpret_cast<unsigned char*>(f.data());
    c::putU16(p + kFooterFieldCount, static_cast<std::uint16_t>(n));
    c::putU16(p + kFooterKeyCount, static_cast<std::uint16_t>(image.keyCount));
    c::putU16(p + kFooterNamePartSize, static_cast<std::uint16_t>(namePart));
    for (std::size_t i = 0; i < n; ++i) {
        c::putU16(p + kFooterFieldIds + 2 * i, image.fields[i].id);
        p[infos + 2 * i] = static_cast<unsigned char>(image.fields[i].code);
        p[infos + 2 * i + 1] = image.fields[i].sizeByte();
    }
    std::memcpy(p + tableName, tableFileName.data(), std::min(tableFileName.size(), tnLen - 1));
    for (const auto& field : image.fields) {
        f += field.def.name;
        f += '\0';
    }
    out += f;
    return out;
}

}  // namespace vertek::paradox
