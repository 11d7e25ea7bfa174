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
constexpr int kPointerCount = 6;              // lookup, internal, min, max, default, picture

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
constexpr int kPointers = 0x04;

}  // namespace

void readRequiredFlags(const std::string& val, TableImage& image, const std::string& what) {
    auto damaged = [&]() { return EngineError("The validity check file " + what + " is damaged."); };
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
        std::size_t size = kEntryFixedSize;
        const auto fieldBytes = static_cast<std::size_t>(image.fields[field].bytes);
        for (int p = 0; p < kPointerCount; ++p) {
            if (c::getU32(e + kPointers + 4 * p) == 0) continue;
            switch (p) {
            case 0: size += kLookupNameSize; break;
            case 1: break;  // internal, no value
            case 5: size += e[kPictureLength]; break;  // the length counts the NUL
            default: size += fieldBytes; break;
            }
        }
        pos += size;
    }
    if (pos > footer) throw damaged();
    image.valEntries.assign(val, kHeaderSize, pos - kHeaderSize);
    image.valEntryCount = count;
}

std::string buildValFile(const TableImage& image, const Stamps& stamps, const std::string& tableFileName) {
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
    std::string f(2 + 2 + 2 + 2 * n + 2 * n + tnLen, '\0');
    auto* p = reinterpret_cast<unsigned char*>(f.data());
    c::putU16(p, static_cast<std::uint16_t>(n));
    c::putU16(p + 2, static_cast<std::uint16_t>(image.keyCount));
    c::putU16(p + 4, static_cast<std::uint16_t>(namePart));
    for (std::size_t i = 0; i < n; ++i) {
        c::putU16(p + 6 + 2 * i, image.fields[i].id);
        p[6 + 2 * n + 2 * i] = static_cast<unsigned char>(image.fields[i].code);
        p[6 + 2 * n + 2 * i + 1] = image.fields[i].sizeByte();
    }
    std::memcpy(p + 6 + 4 * n, tableFileName.data(), std::min(tableFileName.size(), tnLen - 1));
    for (const auto& field : image.fields) {
        f += field.def.name;
        f += '\0';
    }
    out += f;
    return out;
}

}  // namespace vertek::paradox
