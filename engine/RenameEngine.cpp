/*
 * Maps the frame names a rule may use to id3lib frame ids and readies the EXIF editor the engine
 * holds. The constructor copies two constant tables into the engine's two maps, loads the EXIF tag
 * table from the program folder and gives the editor the flag that stops its reads. LookupId3Frame
 * then only reads the maps, the basic one first. A reader module uses this same engine through its
 * source context, so the tables have to be filled before a source word is answered.
 */
#include "engine/RenameEngine.h"

#include "engine/NPublicFolders.h"

#include "support/FileIo.h"

namespace {

// The name points to a literal, which lives as long as the program, so nothing here is owned or
// freed. Plain pointers also let both tables be constexpr; the QString keys are made only in the
// constructor.
struct FrameName {
    const char16_t* name;
    ID3_FrameID frame;
};

// These go to the map that is asked first: a name entered here and in kExtendedFrames as well
// would give the id from this table.
constexpr FrameName kBasicFrames[] = {
    {u"Album", ID3FID_ALBUM},    {u"Artist", ID3FID_LEADARTIST}, {u"Title", ID3FID_TITLE},
    {u"Track", ID3FID_TRACKNUM}, {u"Year", ID3FID_YEAR},         {u"Comment", ID3FID_COMMENT},
};

// The text on the left is what a rule has to spell, and it often differs from id3lib's own name:
// "Remixed" gives ID3FID_MIXARTIST and "Length" gives ID3FID_SONGLEN. Changing a text changes
// which rules find their frame.
constexpr FrameName kExtendedFrames[] = {
    {u"Composer", ID3FID_COMPOSER},
    {u"Copyright", ID3FID_COPYRIGHT},
    {u"Encodeby", ID3FID_ENCODEDBY},
    {u"OrigArtist", ID3FID_ORIGARTIST},
    {u"WWWUser", ID3FID_WWWUSER},
    {u"WWWPublisher", ID3FID_WWWPUBLISHER},
    {u"CommercialInformation", ID3FID_WWWCOMMERCIALINFO},
    {u"OfficialAudioFileWebpage", ID3FID_WWWAUDIOFILE},
    {u"OfficialArtistWebpage", ID3FID_WWWARTIST},
    {u"Publisher", ID3FID_PUBLISHER},
    {u"Time", ID3FID_TIME},
    {u"Language", ID3FID_LANGUAGE},
    {u"SubTitle", ID3FID_SUBTITLE},
    {u"Date", ID3FID_DATE},
    {u"EncodingTime", ID3FID_ENCODINGTIME},
    {u"OriginalReleaseTime", ID3FID_ORIGRELEASETIME},
    {u"RecordingTime", ID3FID_RECORDINGTIME},
    {u"ReleaseTime", ID3FID_RELEASETIME},
    {u"TaggingTime", ID3FID_TAGGINGTIME},
    {u"Lyricist", ID3FID_LYRICIST},
    {u"FileType", ID3FID_FILETYPE},
    {u"ContentGroupDescription", ID3FID_CONTENTGROUP},
    {u"Payment", ID3FID_WWWPAYMENT},
    {u"UserDefinedText", ID3FID_USERTEXT},
    {u"TitleSortOrder", ID3FID_TITLESORTORDER},
    {u"Mood", ID3FID_MOOD},
    {u"RelativeVolumeAdjustment", ID3FID_VOLUMEADJ},
    {u"RelativeVolumeAdjustment2", ID3FID_VOLUMEADJ2},
    {u"RecommendedBufferSize", ID3FID_BUFFERSIZE},
    {u"PopulariMeter", ID3FID_POPULARIMETER},
    {u"PlayCounter", ID3FID_PLAYCOUNTER},
    {u"MusicCDIdentifier", ID3FID_CDID},
    {u"LinkedInformation", ID3FID_LINKEDINFO},
    {u"AudioEncryption", ID3FID_AUDIOCRYPTO},
    {u"AttachedPicture", ID3FID_PICTURE},
    {u"AudioSeekPointIndex", ID3FID_AUDIOSEEKPOINT},
    {u"CommercialFrame", ID3FID_COMMERCIAL},
    {u"EncryptionMethod", ID3FID_CRYPTOREG},
    {u"Equalization", ID3FID_EQUALIZATION},
    {u"Equalization2", ID3FID_EQUALIZATION2},
    {u"EventTimingCodes", ID3FID_EVENTTIMING},
    {u"GeneralEncapsulatedObject", ID3FID_GENERALOBJECT},
    {u"GroupIDRegistration", ID3FID_GROUPINGREG},
    {u"InvolvedPeopleList", ID3FID_INVOLVEDPEOPLE},
    {u"MPEGLocationLookup", ID3FID_MPEGLOOKUP},
    {u"OwnershipFrame", ID3FID_OWNERSHIP},
    {u"PrivateFrame", ID3FID_PRIVATE},
    {u"SignatureFrame", ID3FID_SIGNATURE},
    {u"SynchronizedLyric", ID3FID_SYNCEDLYRICS},
    {u"SynchronizedTempoCodes", ID3FID_SYNCEDTEMPO},
    {u"BeatsPerMinute", ID3FID_BPM},
    {u"PlaylistDelay", ID3FID_PLAYLISTDELAY},
    {u"InvolvedPeopleList2", ID3FID_INVOLVEDPEOPLE2},
    {u"InitialKey", ID3FID_INITIALKEY},
    {u"Length", ID3FID_SONGLEN},
    {u"MusicianCreditsList", ID3FID_MUSICIANCREDITLIST},
    {u"MediaType", ID3FID_MEDIATYPE},
    {u"OriginalTitle", ID3FID_ORIGALBUM},
    {u"OriginalFilename", ID3FID_ORIGFILENAME},
    {u"OriginalLyricist", ID3FID_ORIGLYRICIST},
    {u"OriginalReleaseYear", ID3FID_ORIGYEAR},
    {u"FileOwner", ID3FID_FILEOWNER},
    {u"Band", ID3FID_BAND},
    {u"Conductor", ID3FID_CONDUCTOR},
    {u"Remixed", ID3FID_MIXARTIST},
    {u"ProducedNotice", ID3FID_PRODUCEDNOTICE},
    {u"RecordingDates", ID3FID_RECORDINGDATES},
    {u"InternetRadioStation", ID3FID_NETRADIOSTATION},
    {u"InternetRadioStationOwner", ID3FID_NETRADIOOWNER},
    {u"Size", ID3FID_SIZE},
    {u"AlbumSortOrder", ID3FID_ALBUMSORTORDER},
    {u"PerformerSortOrder", ID3FID_PERFORMERSORTORDER},
    {u"ISRC", ID3FID_ISRC},
    {u"EncodingSettings", ID3FID_ENCODERSETTINGS},
    {u"SetSubtitle", ID3FID_SETSUBTITLE},
    {u"UniqueFileID", ID3FID_UNIQUEFILEID},
    {u"TermsOfUse", ID3FID_TERMSOFUSE},
    {u"UnsynchronizedLyric", ID3FID_UNSYNCEDLYRICS},
    {u"WWWCopyright", ID3FID_WWWCOPYRIGHT},
    {u"OfficialAudioSourceWebpage", ID3FID_WWWAUDIOSOURCE},
    {u"OfficialInternetRadioStationHomepage", ID3FID_WWWRADIOPAGE},
};

}  // namespace

RenameEngine::RenameEngine()
{
    // The file name is appended without a separator, so the program folder's text has to end with
    // its slash.
    m_exif.LoadTagTable(NPublic::GetProgramFolder() + u"PropertyTag.txt"_qs);
    // This is the program's copy of support: a reader module's copy of the EXIF reader watches the
    // program's flag, which its stop signals set.
    m_exif.m_stop = &support::ReadCancelFlag();
    // fromUtf16 gets no length and reads up to the literal's closing zero.
    for (const FrameName& f : kBasicFrames) m_basicId3Frames.SetAt(QString::fromUtf16(f.name), f.frame);
    for (const FrameName& f : kExtendedFrames) m_extendedId3Frames.SetAt(QString::fromUtf16(f.name), f.frame);
}

// True when either map knows the name. Use `frame` only after true, as nothing here gives it a
// value for an unknown name.
bool RenameEngine::LookupId3Frame(const QString& name, ID3_FrameID& frame) const
{
    // The || stops at the first hit, so the extended map cannot replace an id already found.
    // "Composer" misses in the basic map and is then found in the extended one as ID3FID_COMPOSER.
    return m_basicId3Frames.Lookup(name, frame) || m_extendedId3Frames.Lookup(name, frame);
}
