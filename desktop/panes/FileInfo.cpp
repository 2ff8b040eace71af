/*
 * Builds a plain text of one file's properties, with sections chosen by its extension, and shows
 * it in a text control. RequestFile posts a job to m_worker; on the worker thread the job runs
 * BuildFileInfoText with m_engine, and the callback given to the worker in the constructor puts
 * the result into m_edit. m_engine is made and used only inside that job, so the user-interface
 * thread must not touch it while the worker lives.
 */
#include "panes/FileInfo.h"

#include <new>

#include "engine/ExifEditor.h"
#include "engine/FilePropReader.h"
#include "engine/ImageInfo.h"
#include "engine/Mp3Reader.h"
#include "engine/RenameEngine.h"
#include "panes/FileBrowserFs.h"
#include "work/LatestWorker.h"

namespace {

// EXIF values are shown cut to this many characters.
constexpr qsizetype kExifValueChars = 128;

const char16_t* const kPictureExtensions[] = {u".jpg", u".gif",  u".bmp", u".png", u".jpeg", u".tif", u".ico",
                                              u".dib", u".exif", u".jpe", u".pcx", u".raw",  u".tiff"};

void AppendId3Frames(QString& text, const Id3FrameMap& frames, const QString& path)
{
    for (const auto& [name, frame] : frames.Items()) {
        // A frame without text adds no line at all, not an empty one.
        const QString value = GetId3FrameText(path, frame);
        if (!value.isEmpty()) text += name + u": "_qs + value + u"\r\n"_qs;
    }
}

}  // namespace

QString BuildFileInfoText(RenameEngine& engine, QString path)
{
    // The extension is compared in lower case; the file itself is read by its own name, since
    // names differing only in case are different files here.
    const QString lower = path.toLower();
    QString text = u"Available file properties for renaming:\r\n\r\n"_qs;

    FilePropReader shell;
    if (shell.Read(path)) {
        text += u"----- Windows shell detials info -----\r\n"_qs;
        for (const auto& [title, value] : shell.m_details.Items()) {
            // The name as the lists show it, on one line.
            const bool name = title == u"Name"_qs;
            text += title + u": "_qs + (name ? FileBrowserFs::ShownName(value) : value) + u"\r\n"_qs;
        }
        text += u"\r\n"_qs;
    }

    if (lower.endsWith(u".mp3"_qs)) {
        text += u"----- MP3 ID3 Tag info -----\r\n"_qs;
        AppendId3Frames(text, engine.m_basicId3Frames, path);
        const std::pair<const char16_t*, QString> header[] = {
            {u"Genre: ", GetMp3Genre(path)},
            {u"BitRate: ", GetMp3BitRate(path)},
            {u"Frequency: ", GetMp3Frequency(path)},
        };
        for (const auto& [label, value] : header) {
            if (!value.isEmpty()) text += QString::fromUtf16(label) + value + u"\r\n"_qs;
        }
        AppendId3Frames(text, engine.m_extendedId3Frames, path);
        // An MP3 file ends here and never reaches the picture section.
        return text;
    }

    bool picture = false;
    for (const char16_t* ext : kPictureExtensions) picture = picture || lower.endsWith(QString::fromUtf16(ext));
    if (!picture) return text;

    text += u"----- Image info -----\r\n"_qs;
    text += u"Resolution: "_qs + GetImageProperty(path, u"resolution"_qs) + u"\r\n"_qs;
    text += u"Colors: "_qs + GetImageProperty(path, u"colors"_qs) + u"\r\n"_qs;
    text += u"Format: "_qs + GetImageProperty(path, u"format"_qs) + u"\r\n\r\n"_qs;

    ExifEditor::PropDataMap values;
    engine.m_exif.ReadAllTags(path, values);
    QString exif;
    for (const auto& [name, data] : values.Items()) {
        // The cut is per value, so one long tag cannot flood the pane, and a tag with an empty
        // value is left out.
        if (!data.value.isEmpty()) exif += name + u": "_qs + data.value.left(kExifValueChars) + u"\r\n"_qs;
    }
    // The heading waits for the collected lines, so a picture without EXIF values gets no empty
    // section.
    if (!exif.isEmpty()) text += u"----- Picture's EXIT data info -----\r\n"_qs + exif;
    return text;
}

FileInfoDisplay::FileInfoDisplay()
    : m_worker(std::make_unique<LatestWorker<QString>>(&m_receiver, [this](QString& text) {
          // m_edit is a QPointer, null before the frame sets it and again after the control is
          // destroyed; the text is then dropped.
          if (m_edit) m_edit->setPlainText(text);
      }))
{}

// A running job uses m_engine through the captured `this`, so the worker has to end before any
// member goes.
FileInfoDisplay::~FileInfoDisplay() { m_worker.reset(); }

void FileInfoDisplay::RequestFile(const QString& path)
{
    if (path.isEmpty()) {
        // Nothing is written to m_edit here, so the text already shown stays.
        m_worker->Forget();
        return;
    }
    m_worker->Post([this, path](const latest::StopToken&) {
        QString text;
        // The engine is made inside the try as well: if that runs out of memory, m_engine stays
        // null and the next request tries again.
        try {
            // The worker has an engine of its own.
            if (!m_engine) m_engine = std::make_unique<RenameEngine>();
            text = BuildFileInfoText(*m_engine, path);
        } catch (const std::bad_alloc&) {
            text.clear();  // out of memory: no details for this file, and the pane goes on
        }
        return text;
    });
}

bool FileInfoDisplay::Busy() const { return m_worker->Busy(); }
