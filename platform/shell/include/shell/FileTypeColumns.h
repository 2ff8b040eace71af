// Column values that depend on a file's type: pictures, MP3 audio and office documents.
#pragma once

#include <QString>

namespace shell {

struct AudioDetails {
    QString title, artist, album, year, genre, track;
    QString length;   // "hh:mm:ss"
    QString bitRate;  // "128kbps"
};

// The ID3 tags and MPEG header of an MP3 file; false when it has neither.
bool ReadAudioDetails(const QString& path, AudioDetails& details);

// The title in the document properties of a Word, Excel, PowerPoint or OpenDocument package.
QString ReadDocumentTitle(const QString& path);

}  // namespace shell
