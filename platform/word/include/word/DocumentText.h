// A document's word items, read from its main story on demand and within fixed bounds.
#pragma once

#include <QString>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>

namespace word {

// Most story text read from one document (UTF-16 units); a longer story counts as cut there.
inline constexpr qint64 kMaxStoryChars = 16 * 1024 * 1024;
static_assert(kMaxStoryChars < INT32_MAX / 2);
// Most bytes read from a plain-text file; a larger file counts as cut there.
inline constexpr qint64 kMaxTextFileBytes = 16 * 1024 * 1024;
// Most blanks kept in a row: a longer run (as a huge text:s count makes) is shortened to this.
// Blanks only ever end an item, so this changes no word and no item count.
inline constexpr int kMaxBlankRun = 4096;

class DocumentFile;
class ItemReader;

// The word items of one opened document. A walk from the start reads the story only as far as
// the items asked for; the count reads it to its end once. Only a window of the latest items is
// kept; a walk back past the window reads the story again and keeps twice as many.
class DocumentItems {
public:
    enum class Status { Ok, BadIndex, Unreadable };

    // Nothing when the file is no regular file or in no format the application opens.
    static std::shared_ptr<DocumentItems> Open(const QString& path);
    ~DocumentItems();

    // Unreadable when the story is damaged or cut by a bound: its end is unknown.
    Status count(int32_t& count);
    // The 1-based item; Unreadable for an item at or after a damage or a cut.
    Status item(int32_t index, QString& text);

private:
    explicit DocumentItems(std::shared_ptr<const DocumentFile> file);
    void restart();
    // Reads the next item into the window; false at the end of what can be read.
    bool advance();

    std::shared_ptr<const DocumentFile> m_file;
    std::unique_ptr<ItemReader> m_reader;
    int32_t m_next = 1;                   // index of the item the reader gives next
    std::optional<int32_t> m_count;       // known once a pass ended normally
    std::optional<int32_t> m_unreadable;  // first index past a damage or cut
    // Window of the items [m_next - m_starts.size(), m_next): their texts one after another.
    // The text never holds more than one story, so its offsets fit 32 bits.
    QString m_text;
    std::deque<int32_t> m_starts;
    qsizetype m_keep;
};

}  // namespace word
