#include "DateTimeFormat.h"
#include "engine/NPublicText.h"
#include "engine/RenameEngine.h"
#include "engine/RuleGrammar.h"
#include "TextSources.h"
#include "engine/TextUtil.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

namespace {

using RuleGrammar::Source;
using RuleGrammar::Word;

// 58 characters; "0" appears twice and is drawn twice as often.
constexpr char16_t kRandomAlphabet[] = u"abcdefghijklmnopqrstuvwxyz01234567890_+=-!@#$%^&()[]{}~.,'";
constexpr int kRandomAlphabetSize = static_cast<int>(std::size(kRandomAlphabet)) - 1;
static_assert(kRandomAlphabetSize == 58);

// The run's generator, from the engine context the rules are applied with.
CrtRandom& RunRandom(const SourceContext& ctx)
{
    if (!ctx.engine) throw std::invalid_argument("random text without an engine context");
    return ctx.engine->m_random;
}

// "width[:start][+step][[RAND]]": a counter start + step * row, or one random value, zero-padded.
QString CounterText(QString param, const SourceContext& ctx)
{
    const qsizetype randAt = param.indexOf(RuleGrammar::kRandomCounter);
    const bool random = randAt >= 0;
    if (random) param.truncate(randAt);
    int32_t step = 1;
    if (const qsizetype plus = param.indexOf(u'+'); plus >= 0) {
        step = TextUtil::StrToLong(QStringView(param).mid(plus + 1));
        param.truncate(plus);
    }
    int32_t start = 0;
    if (const qsizetype colon = param.indexOf(u':'); colon >= 0) {
        start = TextUtil::StrToLong(QStringView(param).mid(colon + 1));
        param.truncate(colon);
    }
    const int32_t width = TextUtil::StrToLong(param);
    CheckWorkingNameLength(width);

    QString text;
    if (random) {
        text = QString::number(RunRandom(ctx).Next());
        if (text.size() > width) text.truncate(qMax(width, 0));
    } else {
        // 32-bit signed arithmetic that wraps on overflow, as the runtime's does.
        const uint32_t value =
            static_cast<uint32_t>(start) + static_cast<uint32_t>(step) * static_cast<uint32_t>(ctx.row);
        text = QString::number(static_cast<int32_t>(value));
    }
    if (text.size() < width) text.prepend(QString(width - text.size(), u'0'));
    return text;
}

QString RandomCharactersText(const QString& param, const SourceContext& ctx)
{
    const int32_t count = TextUtil::StrToLong(param);
    CheckWorkingNameLength(count);
    QString text;
    text.reserve(qMax(count, 0));
    for (int32_t i = 0; i < count; ++i) text += QChar(kRandomAlphabet[RunRandom(ctx).Next() % kRandomAlphabetSize]);
    return text;
}

// The name of the folder holding the file: "/photos/2010/" gives "2010"; the root and a folder
// without any "/" give "".
QString FolderNameText(QString folder)
{
    if (folder.endsWith(u'/')) folder.chop(1);
    const qsizetype slash = folder.lastIndexOf(u'/');
    return slash < 0 ? QString() : folder.mid(slash + 1);
}

enum class Moment { Now, Created, Modified, Accessed };

// The moment of one of the file's times; 0 when the file's status cannot be read.
time_t FileMoment(const QString& path, Moment which)
{
    const QByteArray native = NPublic::PathToBytes(path);
    if (which == Moment::Created) {
        // The birth time where the file system keeps one; otherwise the last modification stands in.
        struct statx sx {};
        if (::statx(AT_FDCWD, native.constData(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0) {
            if (sx.stx_mask & STATX_BTIME) return static_cast<time_t>(sx.stx_btime.tv_sec);
            if (sx.stx_mask & STATX_MTIME) return static_cast<time_t>(sx.stx_mtime.tv_sec);
        }
        which = Moment::Modified;
    }
    struct stat st {};
    if (::stat(native.constData(), &st) != 0) return 0;
    return which == Moment::Accessed ? st.st_atim.tv_sec : st.st_mtim.tv_sec;
}

std::tm LocalMoment(const QString& path, Moment which)
{
    return DateTimeFormat::ToLocalTime(which == Moment::Now ? ::time(nullptr) : FileMoment(path, which));
}

struct MomentSource {
    Source source;
    Moment moment;
    bool date;
};

constexpr MomentSource kMomentSources[] = {
    {Source::Date, Moment::Now, true},
    {Source::FileCreateDate, Moment::Created, true},
    {Source::FileModifyDate, Moment::Modified, true},
    {Source::FileLastAccessDate, Moment::Accessed, true},
    {Source::CurrentTime, Moment::Now, false},
    {Source::FileCreateTime, Moment::Created, false},
    {Source::FileModifyTime, Moment::Modified, false},
    {Source::FileLastAccessTime, Moment::Accessed, false},
};

// What the table of sources says of each: a moment of the file's own is read from it.
constexpr bool MomentsAsTheTableSays()
{
    for (const MomentSource& source : kMomentSources) {
        const RuleGrammar::SourceOrigin origin = RuleGrammar::Origin(source.source);
        if (origin !=
            (source.moment == Moment::Now ? RuleGrammar::SourceOrigin::Names : RuleGrammar::SourceOrigin::FileTimes))
            return false;
    }
    return true;
}
static_assert(MomentsAsTheTableSays());

}  // namespace

bool GetBasicSourceText(const QString& word, const QString& param, const SourceContext& ctx, QString& text)
{
    if (word == Word(Source::Digit)) {
        text = CounterText(param, ctx);
        return true;
    }
    if (word == Word(Source::RandomCharacters)) {
        text = RandomCharactersText(param, ctx);
        return true;
    }
    if (word == Word(Source::FolderName)) {
        text = FolderNameText(ctx.folder);
        return true;
    }
    for (const MomentSource& source : kMomentSources) {
        if (word != Word(source.source)) continue;
        const std::tm moment = LocalMoment(ctx.originalPath, source.moment);
        text = source.date ? DateTimeFormat::FormatDatePattern(param, moment)
                           : DateTimeFormat::FormatTimePattern(param, moment);
        return true;
    }
    return false;
}
