// Readers of MP3 files on id3lib, through the guarded tag reading of id3tags/TagFile.h: the text of
// one ID3 frame, the bit rate, the sample rate and the genre name. Each call parses the file anew;
// every failure gives "" and nothing is thrown or logged.
#pragma once

#include <QString>
#include <id3/globals.h>

// The text of the first frame with the id: from the ID3v2 tag when the file has one, otherwise from
// any tag id3lib finds (ID3v1, Lyrics3, ...).
QString GetId3FrameText(QString path, ID3_FrameID frame);

// "%dkb" of the MPEG bit rate in units of 1024 bit/s (the average of a VBR header when present).
QString GetMp3BitRate(const QString& path);

// "%dhz" of the MPEG sample rate.
QString GetMp3Frequency(const QString& path);

// The genre name of the content-type frame: "(17)", "17" and "(17)Rock" give "Rock"; a number outside
// the table gives ""; a text that does not begin with a number is returned as it stands.
QString GetMp3Genre(const QString& path);

// The ID3v1 genre list with the Winamp extensions, numbers 0 to 147; "" for any other number.
inline constexpr int kId3v1GenreCount = 148;
QString GetId3v1GenreName(int number);
