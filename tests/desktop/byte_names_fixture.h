// A started main frame over a folder that holds names which are not UTF-8, each beside the name
// that a UTF-8 conversion would turn it into, so that acting on the wrong one shows.
#pragma once

#include "run_fixture.h"
#include "engine/NPublicText.h"
#include "engine/NPublicFiles.h"

#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

// "report\xFF.TXT" and the name a lossy conversion makes of it, "report\uFFFD.TXT".
inline const QByteArray kRawName("report\xFF.TXT");
inline const QByteArray kLookAlike("report\xEF\xBF\xBD.TXT");

class ByteNameFixture : public RunFixture {
protected:
    void TearDown() override
    {
        RunFixture::TearDown();
        // The temporary folder's own removal reads names as UTF-8 and cannot remove these.
        const QByteArray folder = FolderBytes();
        ::nftw(
            folder.constData(),
            [](const char* path, const struct stat*, int, struct FTW* at) {
                if (at->level > 0) ::remove(path);
                return 0;
            },
            16, FTW_DEPTH | FTW_PHYS);
    }

    QByteArray FolderBytes() const { return NPublic::PathToBytes(m_folder); }

    // The lossless wide form of `name` (bytes) in the test folder.
    QString Wide(const QByteArray& name) const { return NPublic::PathFromBytes(FolderBytes() + name); }

    // Creates the file `name` (bytes, relative to the test folder) with `content`.
    QString MakeRaw(const QByteArray& name, const QByteArray& content)
    {
        const QByteArray path = FolderBytes() + name;
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        EXPECT_GE(fd, 0) << path.constData();
        if (fd >= 0) {
            EXPECT_EQ(::write(fd, content.constData(), static_cast<size_t>(content.size())), content.size());
            ::close(fd);
        }
        return NPublic::PathFromBytes(path);
    }
    QString MakeRawFolder(const QByteArray& name)
    {
        const QByteArray path = FolderBytes() + name;
        EXPECT_EQ(::mkdir(path.constData(), 0755), 0) << path.constData();
        return NPublic::PathFromBytes(path);
    }

    // The content of `name` (bytes), or "<missing>".
    QByteArray RawContent(const QByteArray& name) const
    {
        QByteArray data;
        if (NPublic::ReadWholeFile(NPublic::PathFromBytes(FolderBytes() + name), data) != 0) return "<missing>";
        return data;
    }

    // Column 0 of every row as bytes, relative to the test folder where it lies inside it.
    QList<QByteArray> RowBytes()
    {
        QList<QByteArray> rows;
        const QByteArray folder = FolderBytes();
        for (const QString& path : Column(0)) {
            QByteArray bytes = NPublic::PathToBytes(path);
            if (bytes.startsWith(folder)) bytes.remove(0, folder.size());
            rows.append(bytes);
        }
        return rows;
    }
};
