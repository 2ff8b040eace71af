// Pictures that must not be written: sizes beyond the decode limit, names the system refuses.
#include "PictureConverter.h"
#include "TestUtil.h"

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>

namespace {

// Runs AdjustPicture and ConvertPicture on a one-pixel PNG in a temporary folder and checks
// refusals by three things: the error code, the name left in the path argument and the folder
// listing. The path goes in as a target with its rule after a question mark and comes back as the
// final name. Refused cases are repeated with the last argument false, which gives the same name,
// returns 0 and writes no picture.
class PictureBoundsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_folder = m_dir.path() + u'/';
        QImage pixel(1, 1, QImage::Format_RGB32);
        pixel.fill(Qt::green);
        ASSERT_TRUE(pixel.save(m_source, "PNG"));
    }

    QStringList Entries() const
    {
        // Hidden and system entries are listed too, so a leftover temporary file would break the
        // comparisons.
        return QDir(m_folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    }

    QTemporaryDir m_dir;
    QString m_folder;
    // Initialised from m_dir, so it must stay declared after it.
    const QString m_source = m_dir.path() + u"/a.png"_qs;
};

TEST_F(PictureBoundsTest, ASizeBeyondTheDecodeLimitIsRefusedBeforeAnyBitmapIsMade)
{
    // The last size is the tightest: 16385*16384 is 268451840 pixels, 16384 more than 2^28. The
    // percentage applies to a one-pixel side, so 3000000% gives 30000.
    const struct {
        const char* params;
        const char* name;
    } cases[] = {
        {"Size 30000*30000", "a[30000x30000].png"},
        {"Size 3000000%", "a[30000x30000].png"},
        {"Size 2147483647*1", "a[2147483647x1].png"},
        {"Size 16385*16384", "a[16385x16384].png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.params);
        QString newPath = m_source + u"?picadj"_qs + QString::fromUtf8(c.params);
        EXPECT_EQ(AdjustPicture(newPath, m_source, true), ENOMEM);
        EXPECT_EQ(newPath, m_folder + QString::fromUtf8(c.name));
        EXPECT_EQ(Entries(), QStringList{u"a.png"_qs});

        // The preview still shows the name the picture would get.
        QString preview = m_source + u"?picadj"_qs + QString::fromUtf8(c.params);
        EXPECT_EQ(AdjustPicture(preview, m_source, false), 0);
        EXPECT_EQ(preview, m_folder + QString::fromUtf8(c.name));
    }
}

TEST_F(PictureBoundsTest, ASizeWithinTheLimitIsWritten)
{
    QString newPath = m_source + u"?picadjSize 300*200"_qs;
    ASSERT_EQ(AdjustPicture(newPath, m_source, true), 0);
    EXPECT_EQ(QImage(m_folder + u"a[300x200].png"_qs).size(), QSize(300, 200));
}

TEST_F(PictureBoundsTest, ANameWithAControlCharacterOrNulIsNeverWritten)
{
    // One character long, not empty, so joining it puts a real NUL inside the path.
    const QString nul(QChar(0));
    const struct {
        QString newPath;
        bool convert;
        QString target;
    } cases[] = {
        {m_folder + u"a\x01.png?picconBMP"_qs, true, m_folder + u"a\x01.bmp"_qs},
        {m_folder + u"a\x7f.png?picconPNG"_qs, true, m_folder + u"a\x7f.png"_qs},
        {m_folder + u"\tb.png?picadjRotate 90 degree"_qs, false, m_folder + u"\tb[Rotate 90 degree].png"_qs},
        {m_folder + u"b"_qs + nul + u".png?picadjFlip Vertical"_qs, false,
         m_folder + u"b"_qs + nul + u"[Flip vertical].png"_qs},
        // Cut at its NUL, this folder would name a new file "sub" beside the source.
        {m_folder + u"sub"_qs + nul + u"/b.png?picconGIF"_qs, true, m_folder + u"sub"_qs + nul + u"/b.gif"_qs},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        QString newPath = c.newPath;
        // The pixels come from m_source, which is readable, so EINVAL can only concern the target
        // name.
        EXPECT_EQ(c.convert ? ConvertPicture(newPath, m_source, true) : AdjustPicture(newPath, m_source, true), EINVAL);
        EXPECT_EQ(newPath, c.target);
        EXPECT_EQ(Entries(), QStringList{u"a.png"_qs});

        QString preview = c.newPath;
        EXPECT_EQ(c.convert ? ConvertPicture(preview, m_source, false) : AdjustPicture(preview, m_source, false), 0);
        EXPECT_EQ(preview, c.target);
    }
}

}  // namespace
