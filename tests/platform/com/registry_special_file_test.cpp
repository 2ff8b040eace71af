// A registry file that is not a regular file is damage to report, never something to wait on.
#include "PipeGuard.h"
#include "com/Registry.h"

#include <QFile>
#include <gtest/gtest.h>

#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

TEST(RegistrySpecialFile, APipeInPlaceOfTheFileReadsAsDamaged)
{
    const std::string file = RegistryFilePath();
    const std::string folder = file.substr(0, file.rfind('/'));
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    ::unlink(file.c_str());
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
    const LSTATUS status = testutil::CallWithHangGuard(
        [] {
            HKEY key = nullptr;
            const LSTATUS s = RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, KEY_READ, &key);
            if (key) RegCloseKey(key);
            return s;
        },
        {QByteArray::fromStdString(file)});
    EXPECT_EQ(status, ERROR_BADDB);
    ::unlink(file.c_str());
}
