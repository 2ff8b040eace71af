// The build step that writes the ribbon description and the string table with numbers in place of
// the names of Resource.h and of the icon files: what it writes, and the names it stops the build at.
#include <gtest/gtest.h>

#include <QProcess>
#include <QTemporaryDir>

#include "TestUtil.h"

namespace {

// Runs the name-resolving CMake script as a child process on small inputs in a temporary
// directory, then checks its exit state, its messages and the file it leaves. The header text and
// the icon list below are the definitions the script gets, so the ids and icon numbers expected
// further down come from them. One test compares a whole output with the expected text; the other
// feeds undefined names and wants failure, located messages and no output. The commented-out
// constant and the int constant are there as names that must not resolve.
constexpr char kResourceH[] = R"(// Identifiers.
#pragma once
inline constexpr unsigned IDR_RIBBON = 307;
inline constexpr unsigned ID_FILE_OPEN = 57601;
inline constexpr unsigned ID_FILE_MRU_FILE1 = 57616;
inline constexpr unsigned IDHELP = 9;
// inline constexpr unsigned ID_COMMENTED_OUT = 12;
inline constexpr int kNotAnId = 5;
)";

// An icon's number is its zero-based place in this list: about is 0, load-profile 1,
// start-renaming 2. Reordering the lines changes the numbers expected below.
constexpr char kIcons[] = "about\nload-profile\nstart-renaming\n";

class ResourceNamesTest : public ::testing::Test {
protected:
    struct Result {
        bool ok;
        QString messages;
        QByteArray output;
    };

    Result Resolve(const QByteArray& input)
    {
        EXPECT_TRUE(testutil::WriteFile(dir.filePath(u"Resource.h"_qs), kResourceH));
        EXPECT_TRUE(testutil::WriteFile(dir.filePath(u"icons.txt"_qs), kIcons));
        EXPECT_TRUE(testutil::WriteFile(dir.filePath(u"in.xml"_qs), input));
        const QString output = dir.filePath(u"out.xml"_qs);
        // The cases of one test share the directory, so the output of an earlier run has to go
        // first; otherwise it could be read back as the result of a run that wrote nothing.
        QFile::remove(output);
        QProcess cmake;
        // Standard error is merged into standard output, so readAll gets the messages whichever
        // channel they were written to.
        cmake.setProcessChannelMode(QProcess::MergedChannels);
        // CMake takes the -D definitions into account only when they come before -P, so the script
        // path stays last.
        cmake.start(QString::fromUtf8(CORVALE_CMAKE_COMMAND),
                    {u"-DRESOURCE_H="_qs + dir.filePath(u"Resource.h"_qs),
                     u"-DICON_LIST="_qs + dir.filePath(u"icons.txt"_qs), u"-DINPUT="_qs + dir.filePath(u"in.xml"_qs),
                     u"-DOUTPUT="_qs + output, u"-P"_qs, QString::fromUtf8(CORVALE_RESOLVE_NAMES_SCRIPT)});
        EXPECT_TRUE(cmake.waitForFinished(60000));
        // The exit code means something only after a normal exit, so a crash counts as a failure
        // too.
        const bool ok = cmake.exitStatus() == QProcess::NormalExit && cmake.exitCode() == 0;
        return {ok, QString::fromUtf8(cmake.readAll()), testutil::ReadFile(output)};
    }

    QTemporaryDir dir;
};

TEST_F(ResourceNamesTest, NamesBecomeTheirNumbersAndTheRestIsKept)
{
    // Besides the names to replace, the input holds near misses: grid ends in "id" and imageSize
    // begins with "image", yet both must keep their values. The entities and the tag broken over
    // two lines must come through unchanged.
    const QByteArray input = R"(<?xml version="1.0"?>
<!-- a comment; with id and image -->
<ribbon id="IDR_RIBBON" toolTips="1">
  <button id="ID_FILE_OPEN" label="Load &amp; go" image="load-profile" largeImage="none" keys="1"/>
  <button
      id="IDHELP" image="about"/>
  <recentFiles label="Recent" width="300" firstId="ID_FILE_MRU_FILE1"/>
  <string id="IDHELP">Line one;&#10;two</string>
  <item grid="ID_FILE_OPEN" imageSize="about"/>
</ribbon>
)";
    const Result r = Resolve(input);
    ASSERT_TRUE(r.ok) << r.messages.toStdString();
    EXPECT_EQ(r.output, QByteArray(R"(<?xml version="1.0"?>
<!-- a comment; with id and image -->
<ribbon id="307" toolTips="1">
  <button id="57601" label="Load &amp; go" image="1" largeImage="-1" keys="1"/>
  <button
      id="9" image="0"/>
  <recentFiles label="Recent" width="300" firstId="57616"/>
  <string id="9">Line one;&#10;two</string>
  <item grid="ID_FILE_OPEN" imageSize="about"/>
</ribbon>
)"));
}

TEST_F(ResourceNamesTest, UndefinedNamesStopTheBuildWithTheirLines)
{
    const struct {
        const char* what;
        QByteArray input;
        QStringList messages;
    } cases[] = {
        {"unknown command",
         "<ribbon>\n  <button id=\"ID_FILE_OPEM\"/>\n</ribbon>\n",
         {u"in.xml:2: id=\"ID_FILE_OPEM\": Resource.h does not define ID_FILE_OPEM"_qs}},
        {"number for a name",
         "<strings>\n\n  <string id=\"57601\">Open</string>\n</strings>\n",
         {u"in.xml:3: id=\"57601\": Resource.h does not define 57601"_qs}},
        {"name in a comment of Resource.h",
         "<ribbon id=\"ID_COMMENTED_OUT\"/>\n",
         {u"in.xml:1: id=\"ID_COMMENTED_OUT\""_qs}},
        {"not an unsigned id", "<ribbon firstId=\"kNotAnId\"/>\n", {u"in.xml:1: firstId=\"kNotAnId\""_qs}},
        {"icon without a file",
         "<ribbon>\n  <button id=\"IDHELP\"\n    image=\"start-renamng\"/>\n</ribbon>\n",
         {u"in.xml:3: image=\"start-renamng\": no icon file start-renamng.svg"_qs}},
        {"index for an icon",
         "<ribbon><button id=\"IDHELP\" largeImage=\"2\"/></ribbon>\n",
         {u"in.xml:1: largeImage=\"2\": no icon file 2.svg"_qs}},
        {"every fault at once",
         "<ribbon id=\"X\">\n  <button id=\"Y\" image=\"z\"/>\n</ribbon>\n",
         {u"in.xml:1: id=\"X\""_qs, u"in.xml:2: id=\"Y\""_qs, u"in.xml:2: image=\"z\""_qs}},
    };
    for (const auto& c : cases) {
        const Result r = Resolve(c.input);
        EXPECT_FALSE(r.ok) << c.what;
        for (const QString& message : c.messages)
            EXPECT_TRUE(r.messages.contains(message)) << c.what << r.messages.toStdString();
        EXPECT_TRUE(r.output.isEmpty()) << c.what;  // nothing half-written
    }
}

}  // namespace
