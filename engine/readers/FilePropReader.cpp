/*
 * Collects the shell's detail columns of one file as a map from column title to value. Read
 * empties the map, binds a shell folder to the file's directory, selects the file in it and then
 * walks the columns by number until the shell refuses one.
 */
#include "engine/FilePropReader.h"

#include "engine/NPublicLog.h"

#include "shell/ShellColumns.h"
#include <new>

namespace {

// The shell pads some texts with direction marks that arrive as leading question marks.
QString StripLeadingQuestionMarks(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text[i] == u'?') ++i;
    return text.mid(i);
}

}  // namespace

bool FilePropReader::Read(QString path)
{
    // Cleared before anything can fail, so a false return leaves no details of an earlier file.
    m_details.RemoveAll();
    try {
        const qsizetype slash = path.lastIndexOf(u'/');
        // The folder keeps its slash: "/a/b.txt" splits into "/a/" and "b.txt".
        const QString folder = path.left(slash + 1);
        const QString name = path.mid(slash + 1);

        shell::ShellFolder shellFolder;
        shell::HResult hr = shellFolder.ParseDisplayName(folder);
        if (shell::Failed(hr)) {
            NPublic::WriteErrorLog(u"(FilePropReader::Read) ParseDisplayName failed on folder %s: %x", folder, hr);
            return false;
        }
        hr = shellFolder.BindToObject();
        if (shell::Failed(hr)) {
            NPublic::WriteErrorLog(u"(FilePropReader::Read) BindToObject failed on folder %s: %x", folder, hr);
            return false;
        }
        hr = shellFolder.ParseItem(name);
        if (shell::Failed(hr)) {
            NPublic::WriteErrorLog(u"(FilePropReader::Read) ParseDisplayName failed on file %s: %x", path, hr);
            return false;
        }
        // The column count is not known beforehand; the first failed query ends the loop. Columns
        // whose value or title is empty after stripping are skipped.
        for (int column = 0;; ++column) {
            QString value;
            if (shell::Failed(shellFolder.GetDetailsOf(false, column, value))) break;
            value = StripLeadingQuestionMarks(value);
            if (value.isEmpty()) continue;
            QString title;
            if (shell::Failed(shellFolder.GetDetailsOf(true, column, title))) break;
            title = StripLeadingQuestionMarks(title);
            if (!title.isEmpty()) m_details.SetAt(title, value);
        }
    } catch (const std::bad_alloc&) {
        throw;  // no memory fails the file; it is no empty value
    } catch (...) {
        NPublic::WriteErrorLog(u"Error caught in FilePropReader::Read.");
    }
    return true;
}
