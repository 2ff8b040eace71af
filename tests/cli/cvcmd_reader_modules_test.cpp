// cvcmd loads the readers beyond Qt Core from modules in its folder, only when a rule needs them.
#include "CvcmdRunner.h"
#include "TestUtil.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using testutil::CvcmdRunner;

namespace {

const QString kModules[] = {u"corvale-digest.so"_qs, u"corvale-exif.so"_qs, u"corvale-media.so"_qs};

class CvcmdReaderModules : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(cvcmd.valid());
        w = cvcmd.work() + u'/';
        ASSERT_TRUE(testutil::WriteFile(w + "a.jpg", "not a picture"));
    }
    void RemoveModules()
    {
        for (const QString& module : kModules) ASSERT_TRUE(QFile::remove(cvcmd.programFolder() + module));
    }
    QStringList Names() const { return QDir(w).entryList(QDir::Files, QDir::Name); }

    CvcmdRunner cvcmd;
    QString w;
};

TEST_F(CvcmdReaderModules, RulesThatReadNothingRunWithoutThem)
{
    RemoveModules();
    ASSERT_TRUE(cvcmd.AddRule("upper", {"FileName uppercase all"}));
    const auto r = cvcmd.Run({"/f=" + w + "a.jpg", "/r=upper"});
    EXPECT_EQ(r.exitCode, 0) << r.out.toStdString();
    EXPECT_EQ(Names(), QStringList{"A.jpg"});
    EXPECT_EQ(cvcmd.ErrorLog(), QString());
}

// Each family's rule with its module gone: the file fails with the reason and keeps its name, and
// the log says which module could not be loaded.
TEST_F(CvcmdReaderModules, AMissingModuleFailsTheFileAndRenamesNothing)
{
    const struct {
        const char* module;
        QStringList rule;
    } cases[] = {
        {"corvale-digest.so", {"FileName suffix file_crc32_code"}},
        {"corvale-exif.so", {"FileName prefix exif_data Property:DateTimeOriginal"}},
        {"corvale-media.so", {"FileName prefix image Property:resolution"}},
        {"corvale-media.so", {"FileName prefix mp3tagv2 Property:Album"}},
        {"corvale-media.so", {"PictureConvert JPG JPG picture quality 70"}},
    };
    RemoveModules();
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rule.join(u' ').toStdString());
        const QString name = u"rule%1"_qs.arg(++n);
        ASSERT_TRUE(cvcmd.AddRule(name, c.rule));
        for (const char* preview : {"/p", ""}) {
            QStringList args{"/f=" + w + "a.jpg", "/r=" + name};
            if (*preview) args << preview;
            const auto r = cvcmd.Run(args);
            EXPECT_EQ(r.exitCode, 1);
            EXPECT_TRUE(r.out.contains(u"File \"%1a.jpg\" rename FAILED, error: [79]"_qs.arg(w)))
                << r.out.toStdString();
            EXPECT_EQ(Names(), QStringList{"a.jpg"});
        }
        EXPECT_TRUE(cvcmd.ErrorLog().contains(u"Reader module not loaded: "_qs + cvcmd.programFolder() + c.module))
            << cvcmd.ErrorLog().toStdString();
    }
}

TEST_F(CvcmdReaderModules, AModuleOfAnotherBuildIsRefused)
{
    const QString exif = cvcmd.programFolder() + u"corvale-exif.so"_qs;
    ASSERT_TRUE(QFile::remove(exif));
    ASSERT_TRUE(QFile::copy(QStringLiteral(CORVALE_OTHER_BUILD_MODULE), exif));
    ASSERT_TRUE(cvcmd.AddRule("exif", {"FileName prefix exif_data Property:DateTimeOriginal"}));
    const auto r = cvcmd.Run({"/f=" + w + "a.jpg", "/r=exif"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.out.contains(u"rename FAILED, error: [79]"_qs)) << r.out.toStdString();
    EXPECT_EQ(Names(), QStringList{"a.jpg"});
    EXPECT_TRUE(cvcmd.ErrorLog().contains(u"built for another version (0.0.0 another compiler)"_qs))
        << cvcmd.ErrorLog().toStdString();
}

}  // namespace
