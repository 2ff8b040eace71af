/*
 * Converts GUIDs to and from their braced text form and keeps a locale for each thread. Parsing
 * accepts hex digits of either case while writing gives upper case, so a round trip may change the
 * text but not the value.
 */
#include "com/ComTypes.h"

namespace {

int HexValue(char16_t c)
{
    if (c >= u'0' && c <= u'9') return c - u'0';
    if (c >= u'a' && c <= u'f') return c - u'a' + 10;
    if (c >= u'A' && c <= u'F') return c - u'A' + 10;
    return -1;
}

void AppendHex(std::u16string& out, uint64_t value, int digits)
{
    static const char16_t kDigits[] = u"0123456789ABCDEF";
    // Starts at the highest digit, which keeps leading zeros: 0x1F with 4 digits gives 001F.
    for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out += kDigits[(value >> shift) & 0xF];
}

thread_local LCID t_threadLocale = 0x409;  // English (United States), the usual default

}  // namespace

std::u16string GuidToString(REFGUID guid)
{
    std::u16string out;
    // 32 digits, 4 hyphens and 2 braces.
    out.reserve(38);
    out += u'{';
    AppendHex(out, guid.Data1, 8);
    out += u'-';
    AppendHex(out, guid.Data2, 4);
    out += u'-';
    AppendHex(out, guid.Data3, 4);
    out += u'-';
    AppendHex(out, guid.Data4[0], 2);
    AppendHex(out, guid.Data4[1], 2);
    out += u'-';
    for (int i = 2; i < 8; ++i) AppendHex(out, guid.Data4[i], 2);
    out += u'}';
    return out;
}

// `guid` is written only once the whole text has been accepted, so it is unchanged on false.
bool GuidFromString(std::u16string_view text, GUID& guid)
{
    // {8-4-4-4-12}
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}') return false;
    const std::u16string_view body = text.substr(1, 36);
    uint8_t bytes[16];
    int nibbles = 0;
    for (size_t i = 0; i < body.size(); ++i) {
        if (i == 8 || i == 13 || i == 18 || i == 23) {
            if (body[i] != u'-') return false;
            continue;
        }
        const int v = HexValue(body[i]);
        if (v < 0) return false;
        // The high digit assigns and the low one is merged in, so each byte is set before it is
        // read: "A5" gives 0xA0, then 0xA5.
        if (nibbles % 2 == 0)
            bytes[nibbles / 2] = static_cast<uint8_t>(v << 4);
        else
            bytes[nibbles / 2] |= static_cast<uint8_t>(v);
        ++nibbles;
    }
    // Shifts make the result independent of the machine's byte order.
    guid.Data1 = (uint32_t(bytes[0]) << 24) | (uint32_t(bytes[1]) << 16) | (uint32_t(bytes[2]) << 8) | bytes[3];
    guid.Data2 = static_cast<uint16_t>((bytes[4] << 8) | bytes[5]);
    guid.Data3 = static_cast<uint16_t>((bytes[6] << 8) | bytes[7]);
    for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
    return true;
}

LCID GetThreadLocale() { return t_threadLocale; }

BOOL SetThreadLocale(LCID locale)
{
    // Any value is taken unchecked, and other threads keep theirs.
    t_threadLocale = locale;
    return TRUE;
}
