/*
 * Applies one rename operation, given as a word and its parameter text, to a part of a name.
 * ApplyNameOperation looks up the word, works on a copy and sends it down one of three routes:
 * CaseOrRemove, Replace, or AddText for prefix, suffix and insert. Case changes and removal share
 * the code that picks a range. AddText takes its text from quotes or from GetSourceText, and
 * NameOperationReadsOnlyNames uses the same splitting helpers to tell beforehand whether a file
 * would be read.
 */
#include "engine/RenameRules.h"

#include "engine/RuleGrammar.h"
#include "TextSources.h"
#include "engine/TextUtil.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

using TextUtil::AsciiLower;
using TextUtil::StrToLong;
using namespace RuleGrammar;

// Remove sits beside the case changes because all three pick their characters in the same way.
enum class CaseOp { Upper, Lower, Remove };

// Only a to z change; an accented letter such as "é" stays as it is.
QChar AsciiUpper(QChar c) { return (c >= u'a' && c <= u'z') ? QChar(c.unicode() - 32) : c; }

QString ConvertCase(QString text, CaseOp op)
{
    // Callers deal with Remove beforehand; here it would come out as lower case.
    for (QChar& c : text) c = op == CaseOp::Upper ? AsciiUpper(c) : AsciiLower(c);
    return text;
}

// Applies the operation to the characters [from, to) of the part.
void ApplyToRange(QString& part, qsizetype from, qsizetype to, CaseOp op)
{
    from = std::clamp<qsizetype>(from, 0, part.size());
    // The lower bound is the clamped `from`, so a reversed range becomes empty instead of
    // negative.
    to = std::clamp<qsizetype>(to, from, part.size());
    if (from >= to) return;
    if (op == CaseOp::Remove)
        part.remove(from, to - from);
    else
        part.replace(from, to - from, ConvertCase(part.mid(from, to - from), op));
}

// "left"/"right" with a count after the first colon of `rest`.
bool CountedPiece(QString& part, bool left, QStringView rest, CaseOp op)
{
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0) return false;
    QStringView countText = rest.sliced(colon + 1);
    const qsizetype L = part.size();

    bool letter = false, allBut = false, single = false;
    const qsizetype letterAt = countText.indexOf(kFromFirstLetter);
    // The mark needs a count in front of it, so one at index 0 is not taken.
    if (letterAt > 0) {
        letter = true;
        countText.truncate(letterAt);
    }
    // A mark counts as the count text's first character.
    if (countText.contains(u'=')) {
        // "All but the first 3" is the same as "the last L - 3", hence the other side. For
        // "abcdefgh" and left with "=3", the side becomes right and n becomes 5, which gives the
        // range [3, 8).
        allBut = true;
        countText = countText.sliced(1);
        left = !left;
    }
    if (countText.contains(u'#')) {
        single = true;
        countText = countText.sliced(1);
    }
    int64_t n = StrToLong(countText);
    if (allBut) n = L - n;
    // A negative count, or one longer than the part, is brought into 0 to L before any position is
    // worked out.
    n = std::clamp<int64_t>(n, 0, L);

    // The number of characters to pass over at the chosen end before the first word character; it
    // stays 0 if there is none. For "01 Song" from the left k is 3, so a count of 1 touches only
    // the "S".
    int64_t k = 0;
    if (letter) {
        for (qsizetype i = 0; i < L; ++i) {
            const QChar c = left ? part[i] : part[L - 1 - i];
            if (IsWordCharacter(c)) {
                k = i;
                break;
            }
        }
    }

    int64_t from, to;  // [from, to)
    if (single) {
        // Here the count is a position starting at 1, not a length: in "abcdef", 3 from the left
        // is index 2, "c", and 3 from the right is index 3, "d".
        const int64_t pos = left ? k + n - 1 : L - k - n;
        // A position outside the part changes nothing, but the operation still counts as done.
        if (pos < 0 || pos >= L) return true;
        from = pos;
        to = pos + 1;
    } else if (left) {
        from = k;
        to = k + n;
    } else {
        from = L - k - n;
        to = L - k;
    }
    // The skipped characters and the count together can reach past either end, so the range is cut
    // to the part.
    from = std::max<int64_t>(from, 0);
    to = std::min<int64_t>(to, L);
    if (from < to) ApplyToRange(part, static_cast<qsizetype>(from), static_cast<qsizetype>(to), op);
    return true;
}

// Removes a date written in the pattern after the first colon of `rest`.
bool RemoveDate(QString& part, QStringView rest)
{
    const qsizetype colon = rest.indexOf(u':');
    if (colon < 0) return false;
    const QStringView pattern = rest.sliced(colon + 1);
    // The first hyphen anchors the date, and a second one must follow. An earlier hyphen in the
    // name therefore shifts the place that is examined.
    const qsizetype h = part.indexOf(u'-');
    if (h < 0 || part.indexOf(u'-', h + 1) < 0) return false;

    QString month;
    // Two digits are expected before the first hyphen. In "Trip 03-14-2024" the hyphen is at 7, so
    // the date starts at 5 and its 10 characters go, leaving "Trip ".
    qsizetype start = std::max<qsizetype>(h - 2, 0);
    qsizetype length = 0;
    // "mm-dd-yy" and "mm-dd-yyyy" begin with the month, "dd-mm-yy" and "dd-mm-yyyy" with the day.
    if (pattern.startsWith(Word(DateFormat::MmDdYy).first(5)))
        month = part.mid(start, 2);
    else if (pattern.startsWith(Word(DateFormat::DdMmYy).first(5)))
        month = part.mid(h + 1, 2);
    if (pattern == Word(DateFormat::MmDdYy) || pattern == Word(DateFormat::DdMmYy)) {
        length = 8;
    } else if (pattern == Word(DateFormat::MmDdYyyy) || pattern == Word(DateFormat::DdMmYyyy)) {
        length = 10;
    } else if (pattern == Word(DateFormat::YyMmDd)) {
        // Two-digit year before the first hyphen, the month after it.
        month = part.mid(h + 1, 2);
        length = 8;
    } else if (pattern == Word(DateFormat::YyyyMmDd)) {
        // Four-digit year before the first hyphen, the month after it.
        month = part.mid(h + 1, 2);
        start = std::max<qsizetype>(h - 4, 0);
        length = 10;
    }
    // An unknown pattern leaves the length at 0 and the part untouched.
    if (length == 0 || month.isEmpty()) return true;
    const int32_t m = StrToLong(month);
    // The month is the only field whose value is checked; day and year are removed unread.
    if (m < 1 || m > 12) return true;
    part.remove(start, std::min(length, part.size() - start));
    return true;
}

void FirstLetterOfEachWord(QString& part, CaseOp op)
{
    // Apostrophes and hyphens belong to a word, while digits and blanks end it: with Upper, "don't
    // stop" becomes "Don't Stop" and "2nd" becomes "2Nd".
    bool inWord = false;
    for (QChar& c : part) {
        if (IsWordCharacter(c)) {
            if (!inWord) c = op == CaseOp::Upper ? AsciiUpper(c) : AsciiLower(c);
            inWord = true;
        } else {
            inWord = false;
        }
    }
}

void RemoveAll(QString& part, QStringView text)
{
    if (text.isEmpty()) return;
    part.replace(text.toString(), QString(), Qt::CaseSensitive);
}

bool RemoveText(QString& part, QStringView params, QStringView word)
{
    QStringView text = word;
    const qsizetype quote = word.indexOf(u'"');
    if (quote >= 0) {
        // `word` stops at the first blank but quoted text may contain blanks, so the closing quote
        // is sought in `params`. The index fits both, as `word` is the beginning of `params`.
        const qsizetype close = params.indexOf(u'"', quote + 1);
        if (close < 0) return false;
        text = params.mid(quote + 1, close - quote - 1);
    }
    const qsizetype star = text.indexOf(u'*');
    // The first star stands for any run of characters, but a star on its own is removed as an
    // ordinary character.
    if (star < 0 || text.size() == 1) {
        RemoveAll(part, text);
        return true;
    }
    const QStringView before = text.first(star);
    const QStringView after = text.sliced(star + 1);
    // "*b" removes everything through the first "b", and "a*" everything from the first "a" on.
    // "(*)" turns "Song (live) mix" into "Song  mix", keeping both blanks.
    if (star == 0) {
        const qsizetype at = part.indexOf(after);
        if (at >= 0) part.remove(0, at + after.size());
    } else if (star == text.size() - 1) {
        const qsizetype at = part.indexOf(before);
        if (at >= 0) part.truncate(at);
    } else {
        const qsizetype first = part.indexOf(before);
        // The closing text is looked for after the opening one, so nothing is ever doubled.
        const qsizetype second = first < 0 ? -1 : part.indexOf(after, first + before.size());
        if (first >= 0 && second >= 0) part = part.left(first) + part.mid(second + after.size());
    }
    return true;
}

// "all", "left", "right" and "date" are spelled alike in the remove and the case lists.
bool CaseOrRemove(CaseOp op, QStringView params, QString& part)
{
    const qsizetype blank = params.indexOf(u' ');
    const QStringView word = blank < 0 ? params : params.first(blank);
    const QStringView rest = blank < 0 ? params : params.sliced(blank + 1);
    // The fixed words are tried before plain text, so a text such as "left" must be quoted to be
    // removed literally.
    if (word == Word(RemovePart::All)) {
        part = op == CaseOp::Remove ? QString() : ConvertCase(part, op);
        return true;
    }
    if (word == Word(RemovePart::Left) || word == Word(RemovePart::Right))
        return CountedPiece(part, word == Word(RemovePart::Left), rest, op);
    if (word == Word(RemovePart::Date)) return RemoveDate(part, rest);
    if (op != CaseOp::Remove && word.contains(Word(CasePart::FirstLetterOfEachWord))) {
        FirstLetterOfEachWord(part, op);
        return true;
    }
    if (op == CaseOp::Remove) return RemoveText(part, params, word);
    // A case change with an unknown word does nothing and counts as done.
    return true;
}

bool Replace(QStringView params, QString& part)
{
    // Four quotes are required; whatever stands between the second and the third is ignored.
    const qsizetype q1 = params.indexOf(u'"');
    if (q1 < 0) return false;
    const qsizetype q2 = params.indexOf(u'"', q1 + 1);
    if (q2 < 0) return false;
    const qsizetype q3 = params.indexOf(u'"', q2 + 1);
    if (q3 < 0) return false;
    const qsizetype q4 = params.indexOf(u'"', q3 + 1);
    if (q4 < 0) return false;
    const QStringView search = params.sliced(q1 + 1, q2 - q1 - 1);
    const QStringView replacement = params.sliced(q3 + 1, q4 - q3 - 1);
    // An empty search text would keep the counting loop below at the same index forever.
    if (search.isEmpty()) return true;
    // The length of the result is checked first: replacing each letter of a long name by a long text
    // could otherwise grow it out of all bounds.
    if (replacement.size() > search.size()) {
        // Matches are counted without overlap, as the replacement makes them. Replacing "a" by
        // "bcd" in "aaa" gives 3 + 3 * 2 = 9 characters.
        qsizetype count = 0;
        for (qsizetype at = part.indexOf(search); at >= 0; at = part.indexOf(search, at + search.size())) ++count;
        CheckWorkingNameLength(part.size() + count * (replacement.size() - search.size()));
    }
    part.replace(search.data(), search.size(), replacement.data(), replacement.size(), Qt::CaseSensitive);
    return true;
}

enum class Place { Prefix, Suffix, Insert };

// An insert's parameters split at the position label: the text's parameters and the position's
// text; none without a label.
std::optional<std::pair<QStringView, QStringView>> SplitAtInsertPosition(QStringView params)
{
    // The labels are tried in this order. The first includes its leading blank, so that blank does
    // not stay with the text's parameters.
    static const QString kLabels[] = {u' ' + kInsertPositionLabel.toString(), kPositionLabel.toString()};
    for (const QString& label : kLabels) {
        const qsizetype at = params.indexOf(label);
        if (at >= 0) return std::pair(params.first(at), params.sliced(at + label.size()));
    }
    return std::nullopt;
}

// Where an added text comes from: the quoted text of the parameters, or else a source word with
// its parameter (after the first colon following the word). None: the line is skipped.
struct TextOrigin {
    bool quoted = false;
    QStringView text;  // the quoted text
    // These views, like `text`, point into the parameters given to OriginOfText and last only as
    // long as those do.
    QStringView word, param;
};

std::optional<TextOrigin> OriginOfText(QStringView params)
{
    TextOrigin origin;
    const qsizetype quote = params.indexOf(u'"');
    if (quote >= 0) {
        const qsizetype close = params.indexOf(u'"', quote + 1);
        if (close < 0) return std::nullopt;
        origin.quoted = true;
        origin.text = params.sliced(quote + 1, close - quote - 1);
        return origin;
    }
    const qsizetype blank = params.indexOf(u' ');
    origin.word = params;
    if (blank >= 0) {
        origin.word = params.first(blank);
        const QStringView rest = params.sliced(blank + 1);
        const qsizetype colon = rest.indexOf(u':');
        // A source word followed by a blank must have a colon after it; a word alone is accepted
        // with an empty parameter.
        if (colon < 0) return std::nullopt;
        origin.param = rest.sliced(colon + 1);
    }
    return origin;
}

bool AddText(Place place, QStringView params, QString& part, const SourceContext& ctx)
{
    qsizetype position = 0;
    if (place == Place::Insert) {
        const auto split = SplitAtInsertPosition(params);
        if (!split) return false;
        params = split->first;
        // Positive positions count from 1 and negative ones from the end. In "abcd", 2 gives index
        // 1, 9 gives 4 (the end), -1 gives 3 (before the "d") and -9 gives 0. Zero also means the
        // start.
        int64_t p = StrToLong(split->second);
        const int64_t L = part.size();
        if (p < 0)
            p = std::max<int64_t>(L + p, 0);
        else if (p > 0)
            p = std::min<int64_t>(p - 1, L);
        position = static_cast<qsizetype>(p);
    }

    const std::optional<TextOrigin> origin = OriginOfText(params);
    if (!origin) return false;
    QStringView text = origin->text;  // the quoted text, or the source's text
    // Declared outside the block below because `text` becomes a view of it and is used until the
    // insertion.
    QString sourceText;
    if (!origin->quoted) {
        sourceText = GetSourceText(origin->word.toString(), origin->param.toString(), ctx);
        text = sourceText;
    }

    // Checked before the switch, so the part has not yet grown when the length is judged.
    CheckWorkingNameLength(part.size() + text.size());
    switch (place) {
    case Place::Prefix: part.prepend(text); break;
    case Place::Suffix: part.append(text); break;
    case Place::Insert: part.insert(position, text); break;
    }
    return true;
}

}  // namespace

// Follows the same steps as AddText, without fetching anything. A line that AddText would skip
// reads no file, so it also yields true.
bool NameOperationReadsOnlyNames(QStringView operation, QStringView params)
{
    const std::optional<Operation> op = OperationOfWord(operation);
    if (op != Operation::Prefix && op != Operation::Suffix && op != Operation::Insert) return true;
    if (op == Operation::Insert) {
        const auto split = SplitAtInsertPosition(params);
        if (!split) return true;
        params = split->first;
    }
    const std::optional<TextOrigin> origin = OriginOfText(params);
    return !origin || origin->quoted || !SourceReadsFile(origin->word);
}

bool IsWordSeparator(QChar c) { return c == u'\'' || c == u'-'; }

bool IsWordCharacter(QChar c) { return c.isLetter() || IsWordSeparator(c); }

bool ApplyNameOperation(QStringView operation, QStringView params, QString& part, const SourceContext& ctx)
{
    const std::optional<Operation> op = OperationOfWord(operation);
    if (!op) return true;  // an unknown operation leaves the part as it is
    // The operation runs on a copy, so a failed one leaves the caller's part unchanged.
    QString work = part;
    bool done = true;
    switch (*op) {
    case Operation::UpperCase: done = CaseOrRemove(CaseOp::Upper, params, work); break;
    case Operation::LowerCase: done = CaseOrRemove(CaseOp::Lower, params, work); break;
    case Operation::Remove: done = CaseOrRemove(CaseOp::Remove, params, work); break;
    case Operation::Replace: done = Replace(params, work); break;
    case Operation::Prefix: done = AddText(Place::Prefix, params, work, ctx); break;
    case Operation::Suffix: done = AddText(Place::Suffix, params, work, ctx); break;
    case Operation::Insert: done = AddText(Place::Insert, params, work, ctx); break;
    }
    if (done) part = work;
    return done;
}
