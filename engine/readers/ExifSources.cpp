#include "engine/ExifEditor.h"
#include "engine/RenameEngine.h"
#include "engine/RuleGrammar.h"
#include "ReaderTables.h"
#include "TextSources.h"
#include "engine/TextUtil.h"

namespace {

using RuleGrammar::RationalFormat;
using RuleGrammar::Word;

// "decimal": the integer before the first "/" divided by the integer read after it, with six
// decimals. A zero denominator gives "inf" or "-inf" by the numerator's sign and "nan" for 0/0, texts
// that stay valid in a file name.
QString DecimalText(const QString& text, qsizetype slash)
{
    const int32_t num = TextUtil::StrToLong(QStringView(text).left(slash));
    const int32_t den = TextUtil::StrToLong(QStringView(text).mid(slash + 1));
    if (den == 0) return num > 0 ? u"inf"_qs : num < 0 ? u"-inf"_qs : u"nan"_qs;
    return QString::asprintf("%f", static_cast<double>(num) / static_cast<double>(den));
}

// Applies a rendering to a value holding "/" after its first character; other renderings change
// nothing.
QString Render(const QString& text, const QString& rendering)
{
    const qsizetype slash = text.indexOf(u'/');
    if (slash <= 0) return text;
    if (rendering == Word(RationalFormat::Decimal)) return DecimalText(text, slash);
    if (rendering == Word(RationalFormat::FractionBy)) return QString(text).replace(u'/', u"by"_qs);
    if (rendering == Word(RationalFormat::FractionBang)) return QString(text).replace(u'/', u'!');
    return text;
}

// The parameter is the tag name, optionally followed by ":" and a rendering.
QString ExifText(const QString& param, const SourceContext& ctx)
{
    if (!ctx.engine) return QString();
    const qsizetype colon = param.indexOf(u':');
    const bool rendered = colon > 0;
    const QString name = rendered ? param.left(colon) : param;
    ExifEditor::PropData value;
    if (!ctx.engine->m_exif.GetTagValue(ctx.originalPath, name, value)) return QString();
    QString text = value.value;
    if (rendered) text = Render(text, param.mid(colon + 1));
    return text.replace(u':', u'.');
}

}  // namespace

bool GetExifSourceText(const QString& word, const QString& param, const SourceContext& ctx, QString& text)
{
    if (word != Word(RuleGrammar::Source::ExifData)) return false;
    text = ExifText(param, ctx);
    return true;
}

const ReaderModule& ExifReaders()
{
    static constexpr ReaderModule kReaders{ReaderFamily::Exif, GetExifSourceText, nullptr, nullptr};
    return kReaders;
}
