// EXIF reader: names the property items of pictures through the tag table of PropertyTag.txt and
// turns their values into text.
//
// Property items are the EXIF entries of the main picture as Exiv2 reads them: the tags of IFD0, the
// Exif IFD and the GPS IFD. An item's identifier is its EXIF tag number and its type is Exiv2's type
// id (1 to 10 are the EXIF types); its value is formatted from its bytes. Exiv2 reads only pictures
// of the types the picture library reads, known by their first bytes (JPEG, TIFF, PNG, GIF, BMP;
// icons carry no items it reads); any other file, a video among them, has no property items.
//
// Tag file: UTF-8 lines ended by CR LF, each with up to five TAB-separated fields: name, identifier
// (decimal or "0x" hexadecimal), type name ("PropertyTagTypeASCII", ...), flag ("1" or not) and text.
// The table ends at the first empty line; a last line without CR LF is not read.
#pragma once

#include "engine/OrderedMap.h"

#include <QString>
#include <QStringList>
#include <atomic>
#include <cstdint>

namespace Exiv2 {
class ExifData;
}

class ExifEditor {
public:
    // One tag definition of the tag table.
    struct ExifIDInfo {
        uint32_t id = 0;      // property identifier (EXIF tag number)
        uint16_t type = 0;    // property item type
        bool flag = false;    // field 4 of the tag file is exactly "1"
        QString text;         // field 5 of the tag file
        QString displayName;  // field 1 of the tag file
    };

    // One value read from a picture.
    struct PropData {
        QString value;        // the value as text
        uint32_t length = 0;  // byte length of the item's value
        uint16_t type = 0;    // the item's type
        int count = 0;        // numbers formatted, for the short, long and rational kinds
        bool flag = false;    // from the tag definition (ReadAllTags)
        QString text;         // from the tag definition (ReadAllTags)
    };

    using TagTable = OrderedMap<QString, ExifIDInfo>;
    using PropDataMap = OrderedMap<QString, PropData>;

    // Property item types.
    enum : uint16_t {
        kTypeByte = 1,
        kTypeASCII = 2,
        kTypeShort = 3,
        kTypeLong = 4,
        kTypeRational = 5,
        kTypeUndefined = 7,
        kTypeSLONG = 9,
        kTypeSRational = 10,
    };

    ExifEditor();
    virtual ~ExifEditor();

    // Empties the table and fills it from the tag file; a missing, unreadable or empty file leaves it
    // empty. True when at least one tag was loaded.
    bool LoadTagTable(const QString& path);

    // The name cut before its first "(" when that stands at position 1 or later; nothing is trimmed.
    static QString GetTagKey(const QString& name);
    // The key of the name when the table holds it, else "".
    QString FindTagKey(const QString& name) const;
    // The type of the named tag; 7 when the table does not hold it.
    uint16_t GetTagType(const QString& name) const;
    // The type value of a type name of the tag file (exact); 7 for any other name.
    static uint16_t TypeFromName(const QString& typeName);
    // The key of the first entry with this identifier, else "ID: 0x%X".
    QString GetTagNameById(uint32_t id) const;
    // The display names of the table in its order; entries without one are left out.
    void GetTagNames(QStringList& names) const;
    QStringList GetTagNames() const
    {
        QStringList names;
        GetTagNames(names);
        return names;
    }

    // Reads the named value of one picture. False for a name outside the table, a file that is not a
    // picture, or a picture without that item. Throws std::system_error (generic category) when the
    // read gave up on a stop request (EINTR) or the file changed while it was read (EBUSY).
    bool GetTagValue(const QString& path, const QString& name, PropData& value) const;
    // Reads every property item of one picture, keyed by tag key, in the picture's order. Identifiers
    // the table does not name are added to it (key "ID: 0x..."), so they can be read by name later.
    void ReadAllTags(const QString& path, PropDataMap& values);
    // Reads and formats one property item of a picture's metadata. False when the item is absent.
    bool ReadEXIFInfo(PropData& value, const Exiv2::ExifData& image, uint32_t id) const;

    TagTable m_tagTable;  // tag key to tag definition
    // Once set, a picture being read gives up. The engine context points it at its program's flag.
    const std::atomic<bool>* m_stop = nullptr;
};
