#include "SupportTestUtil.h"
#include "support/ErrorLog.h"
#include "support/Paths.h"

#include <cstdlib>
#include <gtest/gtest.h>

using namespace supporttest;

TEST(SupportErrorLog, OneEventIsOneLineAndNamesKeepTheirBytes)
{
    ScratchDir dir;
    const char* saved = std::getenv("XDG_DATA_HOME");
    const std::string old = saved ? saved : "";
    ::setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
    const std::u16string name = support::BytesToWide("/x/bad\xFF\n\x1B[2Jname");
    support::WriteErrorLog(u"(CVCMD) Error catched on file \"%s\": %d, %d", name, 5, 13);
    const std::string log = Read(dir.path("Corvale4/ErrorLog.txt"));
    if (saved)
        ::setenv("XDG_DATA_HOME", old.c_str(), 1);
    else
        ::unsetenv("XDG_DATA_HOME");
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.find('\n'), log.size() - 1);
    EXPECT_NE(log.find("\"/x/bad\xFF\\x0A\\x1B[2Jname\": 5, 13\r\n"), std::string::npos) << log;
    EXPECT_EQ(log.rfind("[ver.4.5.1.1 ", 0), 0u);
}
