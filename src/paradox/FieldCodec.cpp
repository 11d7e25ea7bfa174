/*
 * Converts between Value variants and the bytes of record fields. layoutOf and fieldTypeOf map
 * declared types to and from on-disk type codes and widths. encodeValue checks a Value and writes
 * it in the flipped big-endian forms of ByteCoding.h, and decodeValue reads such bytes back,
 * giving null for all-zero bytes. Dates are day numbers with 0001-01-01 as day 1, timestamps are
 * milliseconds from that origin stored as doubles, and times are milliseconds since midnight.
 * Values that do not fit a field raise EngineError naming it.
 */
#include "paradox/FieldCodec.h"

#include <cmath>
#include <cstring>

#include "paradox/ByteCoding.h"

namespace vertek::paradox {

using format::TypeCode;
namespace c = coding;

namespace {

[[noreturn]] void badValue(const FieldDef& def, const std::string& why) {
    throw EngineError("Invalid value for field " + def.name + ": " + why + ".");
}

std::int64_t asInteger(const FieldDef& def, const Value& v) {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    if (const auto* d = std::get_if<double>(&v)) {
        if (std::isfinite(*d) && std::trunc(*d) == *d && std::fabs(*d) < 9.2e18)
            return static_cast<std::int64_t>(*d);
        badValue(def, "not a whole number");
    }
    if (const auto* b = std::get_if<bool>(&v)) return *b ? 1 : 0;
    badValue(def, "a number is expected");
}

// Accepts a double or an int64 but not a bool; NaN and infinities raise.
double asDouble(const FieldDef& def, const Value& v) {
    double d;
    if (const auto* x = std::get_if<double>(&v))
        d = *x;
    else if (const auto* i = std::get_if<std::int64_t>(&v))
        d = static_cast<double>(*i);
    else
        badValue(def, "a number is expected");
    if (!std::isfinite(d)) badValue(def, "not a finite number");
    return d;
}

void putInteger(const FieldDef& def, std::int64_t v, int bytes, unsigned char* out) {
    // The smallest value of each width is the null pattern and cannot be stored.
    const std::int64_t max = bytes == 2 ? 32767 : 2147483647;
    // Example with 2 bytes: the range is -32767..32767. -32768 is 0x8000, which the sign flip
    // would turn into 0x00 0x00, the null pattern.
    if (v < -max || v > max) badValue(def, "out of range");
    c::putFlippedInt(out, v, bytes);
}

// Returns milliseconds since midnight. Example: 13:05:30.250 gives ((13*60+5)*60+30)*1000+250 =
// 47,130,250.
std::int64_t timeOfDayMillis(const FieldDef& def, int h, int m, int s, int ms) {
    if (h < 0 || h > 23 || m < 0 || m > 59 || s < 0 || s > 59 || ms < 0 || ms > 999)
        badValue(def, "impossible time of day");
    return ((static_cast<std::int64_t>(h) * 60 + m) * 60 + s) * 1000 + ms;
}

}  // namespace

// Fixed-width types return their width whatever def.size holds. Only Alpha and the types of the
// second switch read def.size.
FieldLayout layoutOf(const FieldDef& def) {
    switch (def.type) {
        case FieldType::Alpha:
            if (def.size < 1 || def.size > 255)
                throw EngineError("Invalid size for field " + def.name +
                                  ": an Alpha field holds 1 to 255 characters.");
            return {TypeCode::Alpha, def.size};
        case FieldType::Date:
            return {TypeCode::Date, 4};
        case FieldType::Short:
            return {TypeCode::Short, 2};
        case FieldType::Long:
            return {TypeCode::Long, 4};
        case FieldType::Number:
            return {TypeCode::Number, 8};
        case FieldType::Logical:
            return {TypeCode::Logical, 1};
        case FieldType::AutoInc:
            return {TypeCode::AutoInc, 4};
        case FieldType::Timestamp:
            return {TypeCode::Timestamp, 8};
        case FieldType::Money:
            return {TypeCode::Money, 8};
        case FieldType::Time:
            return {TypeCode::Time, 4};
        default:
            break;
    }
    TypeCode code{};
    switch (def.type) {
        case FieldType::Bcd:
            code = TypeCode::Bcd;
            break;
        case FieldType::Bytes:
            code = TypeCode::Bytes;
            break;
        case FieldType::Memo:
            code = TypeCode::Memo;
            break;
        case FieldType::Blob:
            code = TypeCode::Blob;
            break;
        case FieldType::FmtMemo:
            code = TypeCode::FmtMemo;
            break;
        case FieldType::Ole:
            code = TypeCode::Ole;
            break;
        case FieldType::Graphic:
            code = TypeCode::Graphic;
            break;
        default:
            throw EngineError("Unknown field type for field " + def.name + ".");
    }
    // A Bcd size of 0..32 passes, and the field is always 17 bytes wide; the other raw types take
    // their width from a size of 1..255.
    if (code == TypeCode::Bcd) {
        if (def.size < 0 || def.size > 32)
            throw EngineError("Invalid size for field " + def.name + ".");
        return {code, 17};
    }
    if (def.size < 1 || def.size > 255)
        throw EngineError("Invalid size for field " + def.name + ".");
    return {code, def.size};
}

// A code that matches no enumerator falls through the switch to nullopt.
std::optional<FieldType> fieldTypeOf(std::uint8_t code) {
    switch (static_cast<TypeCode>(code)) {
        case TypeCode::Alpha:
            return FieldType::Alpha;
        case TypeCode::Date:
            return FieldType::Date;
        case TypeCode::Short:
            return FieldType::Short;
        case TypeCode::Long:
            return FieldType::Long;
        case TypeCode::Money:
            return FieldType::Money;
        case TypeCode::Number:
            return FieldType::Number;
        case TypeCode::Logical:
            return FieldType::Logical;
        case TypeCode::Memo:
            return FieldType::Memo;
        case TypeCode::Blob:
            return FieldType::Blob;
        case TypeCode::FmtMemo:
            return FieldType::FmtMemo;
        case TypeCode::Ole:
            return FieldType::Ole;
        case TypeCode::Graphic:
            return FieldType::Graphic;
        case TypeCode::Time:
            return FieldType::Time;
        case TypeCode::Timestamp:
            return FieldType::Timestamp;
        case TypeCode::AutoInc:
            return FieldType::AutoInc;
        case TypeCode::Bcd:
            return FieldType::Bcd;
        case TypeCode::Bytes:
            return FieldType::Bytes;
    }
    return std::nullopt;
}

// The first test only bounds each part. The round trip through civilDate rejects days past a
// month's end: 2023-02-30 counts as 2023-03-02, which differs, so it raises, and so does 29
// February of a non-leap year.
std::int64_t dateToDay(const Date& d) {
    if (d.year < 1 || d.year > 9999 || d.month < 1 || d.month > 12 || d.day < 1 || d.day > 31)
        throw EngineError("Invalid date.");
    const std::int64_t day = c::dayNumber(d.year, d.month, d.day);
    int y, m, dd;
    c::civilDate(day, y, m, dd);
    if (y != d.year || m != d.month || dd != d.day) throw EngineError("Invalid date.");
    return day;
}

// No range check: every day number yields some date, including years outside 1..9999.
Date dayToDate(std::int64_t day) {
    Date d;
    c::civilDate(day, d.year, d.month, d.day);
    return d;
}

void encodeValue(const FieldDef& def, int bytes, const Value& value, unsigned char* out) {
    // Zeroing first makes null the default and pads short text; a null Value returns with the
    // field all zero.
    std::memset(out, 0, static_cast<std::size_t>(bytes));
    if (isNull(value)) return;
    switch (def.type) {
        case FieldType::Alpha: {
            const auto* s = std::get_if<std::string>(&value);
            if (!s) badValue(def, "text is expected");
            // Text stops at an embedded NUL; longer text is cut to the field width.
            const std::size_t n = std::min<std::size_t>(strnlen(s->data(), s->size()),
                                                        static_cast<std::size_t>(bytes));
            std::memcpy(out, s->data(), n);
            return;
        }
        case FieldType::Short:
            putInteger(def, asInteger(def, value), 2, out);
            return;
        case FieldType::Long:
        case FieldType::AutoInc:
            putInteger(def, asInteger(def, value), 4, out);
            return;
        case FieldType::Number:
        case FieldType::Money:
            c::putFlippedDouble(out, asDouble(def, value));
            return;
        case FieldType::Logical: {
            const auto* b = std::get_if<bool>(&value);
            if (!b) badValue(def, "true or false is expected");
            // True is 0x81 and false 0x80; both are non-zero, so false stays distinct from null.
            out[0] = *b ? 0x81 : 0x80;
            return;
        }
        case FieldType::Date: {
            const auto* d = std::get_if<Date>(&value);
            if (!d) badValue(def, "a date is expected");
            try {
                c::putFlippedInt(out, dateToDay(*d), 4);
            } catch (const EngineError&) {
                badValue(def, "impossible date");
            }
            return;
        }
        case FieldType::Timestamp: {
            DateTime t;
            if (const auto* dt = std::get_if<DateTime>(&value))
                t = *dt;
            else if (const auto* d = std::get_if<Date>(&value))
                t.date = *d;
            else
                badValue(def, "a date and time is expected");
            std::int64_t day;
            try {
                day = dateToDay(t.date);
            } catch (const EngineError&) {
                badValue(def, "impossible date");
            }
            // Example: 0001-01-02 is day 2, so at 00:00:00.000 it stores 2 * 86,400,000 =
            // 172,800,000 milliseconds as a double.
            const std::int64_t ms = day * c::kMillisPerDay +
                                    timeOfDayMillis(def, t.hour, t.minute, t.second, t.millisecond);
            c::putFlippedDouble(out, static_cast<double>(ms));
            return;
        }
        case FieldType::Time: {
            const std::int64_t ms = asInteger(def, value);
            // Valid values run from 0 to 86,399,999, so 86,400,000 raises. Unlike putInteger,
            // midnight 0 encodes as 0x80 0 0 0, not as null.
            if (ms < 0 || ms >= c::kMillisPerDay) badValue(def, "impossible time of day");
            c::putFlippedInt(out, ms, 4);
            return;
        }
        // Bcd and the raw types (Bytes, Memo, Blob and the rest) take a string of exactly the
        // field's width, copied as is.
        default: {
            const auto* s = std::get_if<std::string>(&value);
            if (!s || s->size() != static_cast<std::size_t>(bytes))
                badValue(def, "raw field bytes of the field's width are expected");
            std::memcpy(out, s->data(), s->size());
            return;
        }
    }
}

Value decodeValue(const FieldDef& def, int bytes, const unsigned char* in) {
    // All-zero bytes decode to the empty Value, so an Alpha field holding no characters reads back
    // as null.
    if (c::allZero(in, static_cast<std::size_t>(bytes))) return {};
    switch (def.type) {
        case FieldType::Alpha: {
            const auto* p = reinterpret_cast<const char*>(in);
            return std::string(p, strnlen(p, static_cast<std::size_t>(bytes)));
        }
        case FieldType::Short:
            return c::getFlippedInt(in, 2);
        case FieldType::Long:
        case FieldType::AutoInc:
        case FieldType::Time:
            return c::getFlippedInt(in, 4);
        case FieldType::Number:
        case FieldType::Money:
            return c::getFlippedDouble(in);
        case FieldType::Logical:
            // Any non-zero low seven bits read as true; 0x80 reads as false.
            return (in[0] & 0x7F) != 0;
        case FieldType::Date:
            return dayToDate(c::getFlippedInt(in, 4));
        case FieldType::Timestamp: {
            const double raw = c::getFlippedDouble(in);
            // A non-finite or very large stored value reads as null rather than overflowing the
            // integer conversion.
            if (!std::isfinite(raw) || std::fabs(raw) > 1e18) return {};
            const auto ms = static_cast<std::int64_t>(std::llround(raw));
            std::int64_t day = ms / c::kMillisPerDay;
            std::int64_t rest = ms % c::kMillisPerDay;
            // C++ division truncates toward zero, so a negative ms leaves a negative rest.
            // Example: ms = -1 gives day 0 and rest -1, corrected to day -1 and rest 86,399,999,
            // i.e. 23:59:59.999.
            if (rest < 0) {
                rest += c::kMillisPerDay;
                --day;
            }
            DateTime t;
            t.date = dayToDate(day);
            t.millisecond = static_cast<int>(rest % 1000);
            rest /= 1000;
            t.second = static_cast<int>(rest % 60);
            rest /= 60;
            t.minute = static_cast<int>(rest % 60);
            t.hour = static_cast<int>(rest / 60);
            return t;
        }
        default:
            // The raw types return all the field's bytes, trailing zeros included.
            return std::string(reinterpret_cast<const char*>(in), static_cast<std::size_t>(bytes));
    }
}

}  // namespace vertek::paradox
