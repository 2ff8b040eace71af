/*
 * Checks the two frame-name tables a RenameEngine carries and the lookup that searches them. The
 * expected tables are spelled out as name and number pairs, so a frame that is added, dropped,
 * renumbered or moved to another position makes the comparison fail. Contents brings an engine's
 * map into the same shape, and EXPECT_EQ then compares the two lists element by element. The
 * remaining tests build engines of their own and cover names that must be found, names that must
 * be refused, and an engine that outlives another.
 */
#include "engine/RenameEngine.h"
#include "TestUtil.h"

#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

namespace {

using Frames = std::vector<std::pair<QString, int>>;

// The frame-name tables with id3lib's frame numbers, in insertion order.
const Frames kBasic{{"Album", 29}, {"Artist", 61}, {"Title", 47}, {"Track", 68}, {"Year", 80}, {"Comment", 4}};
// No name and no number occurs twice across the two tables, so a lookup gives the same answer
// whichever table it searches first. The numbers do not rise with the position (Composer is 31,
// AudioEncryption much later is 1), so sorting this list would break the comparison.
const Frames kExtended{{"Composer", 31},
                       {"Copyright", 33},
                       {"Encodeby", 42},
                       {"OrigArtist", 58},
                       {"WWWUser", 92},
                       {"WWWPublisher", 91},
                       {"CommercialInformation", 84},
                       {"OfficialAudioFileWebpage", 86},
                       {"OfficialArtistWebpage", 87},
                       {"Publisher", 67},
                       {"Time", 45},
                       {"Language", 50},
                       {"SubTitle", 48},
                       {"Date", 34},
                       {"EncodingTime", 35},
                       {"OriginalReleaseTime", 37},
                       {"RecordingTime", 38},
                       {"ReleaseTime", 39},
                       {"TaggingTime", 40},
                       {"Lyricist", 43},
                       {"FileType", 44},
                       {"ContentGroupDescription", 46},
                       {"Payment", 90},
                       {"UserDefinedText", 79},
                       {"TitleSortOrder", 75},
                       {"Mood", 54},
                       {"RelativeVolumeAdjustment", 23},
                       {"RelativeVolumeAdjustment2", 22},
                       {"RecommendedBufferSize", 21},
                       {"PopulariMeter", 19},
                       {"PlayCounter", 18},
                       {"MusicCDIdentifier", 14},
                       {"LinkedInformation", 13},
                       {"AudioEncryption", 1},
                       {"AttachedPicture", 2},
                       {"AudioSeekPointIndex", 3},
                       {"CommercialFrame", 5},
                       {"EncryptionMethod", 6},
                       {"Equalization", 8},
                       {"Equalization2", 7},
                       {"EventTimingCodes", 9},
                       {"GeneralEncapsulatedObject", 10},
                       {"GroupIDRegistration", 11},
                       {"InvolvedPeopleList", 12},
                       {"MPEGLocationLookup", 15},
                       {"OwnershipFrame", 16},
                       {"PrivateFrame", 17},
                       {"SignatureFrame", 26},
                       {"SynchronizedLyric", 27},
                       {"SynchronizedTempoCodes", 28},
                       {"BeatsPerMinute", 30},
                       {"PlaylistDelay", 36},
                       {"InvolvedPeopleList2", 41},
                       {"InitialKey", 49},
                       {"Length", 51},
                       {"MusicianCreditsList", 52},
                       {"MediaType", 53},
                       {"OriginalTitle", 55},
                       {"OriginalFilename", 56},
                       {"OriginalLyricist", 57},
                       {"OriginalReleaseYear", 59},
                       {"FileOwner", 60},
                       {"Band", 62},
                       {"Conductor", 63},
                       {"Remixed", 64},
                       {"ProducedNotice", 66},
                       {"RecordingDates", 69},
                       {"InternetRadioStation", 70},
                       {"InternetRadioStationOwner", 71},
                       {"Size", 72},
                       {"AlbumSortOrder", 73},
                       {"PerformerSortOrder", 74},
                       {"ISRC", 76},
                       {"EncodingSettings", 77},
                       {"SetSubtitle", 78},
                       {"UniqueFileID", 81},
                       {"TermsOfUse", 82},
                       {"UnsynchronizedLyric", 83},
                       {"WWWCopyright", 85},
                       {"OfficialAudioSourceWebpage", 88},
                       {"OfficialInternetRadioStationHomepage", 89}};

// Casting the frame to int lets the result be compared with the plain numbers above. The pairs
// keep the order of Items(), so the basic map has to start with Album 29 and end with Comment 4 to
// match.
Frames Contents(const Id3FrameMap& map)
{
    Frames out;
    for (const auto& item : map.Items()) out.emplace_back(item.first, static_cast<int>(item.second));
    return out;
}

TEST(RenameEngine, FrameTablesHoldExactlyTheNamedFrames)
{
    RenameEngine engine;
    EXPECT_EQ(Contents(engine.m_basicId3Frames), kBasic);
    EXPECT_EQ(Contents(engine.m_extendedId3Frames), kExtended);
    // The list comparison goes through Items() and does not call GetCount(), so a count that
    // drifted from the stored entries shows up here.
    EXPECT_EQ(engine.m_basicId3Frames.GetCount(), 6);
    EXPECT_EQ(engine.m_extendedId3Frames.GetCount(), 81);
}

TEST(RenameEngine, LookupIsExact)
{
    RenameEngine engine;
    ID3_FrameID frame = ID3FID_NOFRAME;
    EXPECT_TRUE(engine.LookupId3Frame(u"Album"_qs, frame));
    EXPECT_EQ(frame, ID3FID_ALBUM);
    // Album is in the basic table and this name in the extended one, so the two hits cover both
    // tables.
    EXPECT_TRUE(engine.LookupId3Frame(u"PopulariMeter"_qs, frame));
    EXPECT_EQ(static_cast<int>(frame), 19);
    // The names miss for different reasons: "album" differs in case, "Title " has a trailing
    // blank, "Genre" is in neither table, and the last one is empty. After a miss the return value
    // is checked, not what frame holds.
    for (const char* name : {"album", "Title ", "Genre", ""})
        EXPECT_FALSE(engine.LookupId3Frame(QString::fromUtf8(name), frame)) << name;
}

TEST(RenameEngine, TwoContextsLiveTogether)
{
    auto first = std::make_unique<RenameEngine>();
    RenameEngine second;
    // The first engine is destroyed before the second is asked. If the two shared their tables and
    // the destructor emptied them, Year would no longer be found.
    first.reset();
    ID3_FrameID frame = ID3FID_NOFRAME;
    EXPECT_TRUE(second.LookupId3Frame(u"Year"_qs, frame));
}

}  // namespace
