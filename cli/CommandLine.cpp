#include "CommandLine.h"

#include "RunAhead.h"

#include "engine/NPublicText.h"
#include "engine/NPublicFolders.h"
#include "engine/NPublicFiles.h"
#include "engine/NPublicSystem.h"
#include "engine/NPublicLog.h"
#include "engine/RenameEngine.h"
#include "engine/RenameRules.h"
#include "engine/RenameStep.h"
#include "engine/StringArchive.h"
#include "engine/TextUtil.h"

#include "support/Move.h"
#include "support/Paths.h"

#include <QDir>

#include <climits>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <unistd.h>

namespace {

const char16_t* const kFilePatterns[] = {u"/file=", u"-file=", u"/f=", u"-f=", u"/FILE=", u"-FILE=", u"/F=", u"-F="};
const char16_t* const kRulePatterns[] = {u"/rule=", u"-rule=", u"/r=", u"-r=", u"/RULE=", u"-RULE=", u"/R=", u"-R="};
const char16_t* const kPreviewPatterns[] = {u"/preview", u"-preview", u"/p", u"-p",
                                            u"/PREVIEW", u"-PREVIEW", u"/P", u"-P"};

constexpr QStringView kLogFormat = u"(CVCMD) Error catched on file \"%s\": %d, %d";

const char kUsage[] =
    "Corvale Command Line Renaming\r\n\r\nCVCMD supported command options:\r\n/FILE=\"file to rename (support multiple "
    "files seperate by '|', and support wildcard in filename)\"\r\n/RULE=\"favorite renaming rule name (listed in the "
    "favorite renaming rule list)\"\r\n/PREVIEW (preview renaming result only, do not rename)\r\n";

template <size_t N>
bool StartsWithAny(const QString& arg, const char16_t* const (&patterns)[N])
{
    for (const char16_t* p : patterns)
        if (arg.startsWith(QString::fromUtf16(p), Qt::CaseSensitive)) return true;
    return false;
}

// Output is the names' own bytes: a name that is not UTF-8 prints as it is on disk.
void Print(FILE* out, const QString& text)
{
    const QByteArray bytes = NPublic::PathToBytes(text);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
}

std::u16string_view View(const QString& text)
{
    return std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<size_t>(text.size()));
}

// A path as printed: control characters escaped, so one file is one line and no terminal
// sequence passes through.
QString Shown(const QString& path) { return QString::fromStdU16String(support::EscapeControls(View(path))); }

// A result line's bytes: `before`, the shown path, `middle`, the shown new path, `after`; the same
// bytes as Print of the line put together as text. The shown paths are given as their bytes. Only
// the main thread writes to `out`; nothing here allocates.
void PrintResult(FILE* out, const char* before, std::string_view path, const char* middle, std::string_view newPath,
                 const char* after)
{
    const auto put = [out](std::string_view bytes) { ::fwrite_unlocked(bytes.data(), 1, bytes.size(), out); };
    put(before);
    put(path);
    put(middle);
    put(newPath);
    put(after);
}

void SetShownBytes(std::string& bytes, const QString& path)
{
    bytes.clear();
    support::AppendEscapedBytes(bytes, View(path));
}

// One file's row of the run: its planned rename and, for a plain move, both paths as shown.
struct Row {
    PlannedRename plan;
    std::string shownPath, shownNewPath;
};

// Fills `row` for file `index`; what fails fails that file, when it is renamed.
void MakeRow(const QStringList& rules, RunState& run, const QStringList& files, const std::vector<bool>& noLink,
             size_t index, Row& row)
{
    const QString& path = files[static_cast<qsizetype>(index)];
    PlanRename(row.plan, rules, run, path, static_cast<int>(index));
    row.plan.listedNoLink = noLink[index];
    row.shownPath.clear();
    row.shownNewPath.clear();
    if (!row.plan.changed || row.plan.picture != PlannedRename::Picture::None || row.plan.failure) return;
    try {
        SetShownBytes(row.shownPath, path);
        SetShownBytes(row.shownNewPath, row.plan.newPath);
    } catch (...) {
        row.plan.failure = NPublic::CurrentExceptionError();
    }
}

// How many rows are worked out ahead of the renaming at most.
constexpr size_t kRowsAhead = 1024;

// Whether the process's memory is capped (ulimit -v or -d). A second thread's stack and the heap
// the allocator gives it take tens of megabytes of address space, a large share of such a cap: a
// capped run works out its names in turn.
bool MemoryCapped()
{
    for (const int resource : {RLIMIT_AS, RLIMIT_DATA}) {
        struct rlimit limit {};
        if (::getrlimit(resource, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) return true;
    }
    return false;
}

QString CurrentFolder()
{
    char buf[PATH_MAX + 1];
    if (!::getcwd(buf, sizeof buf)) return u"/"_qs;
    return NPublic::PathFromBytes(QByteArrayView(buf, static_cast<qsizetype>(std::strlen(buf))));
}

// The rule file's path in the favourites folder. Names are matched without regard to case, as the
// favourites were made on file systems that ignore it, when no file has exactly that name.
QString FindFavorite(const QString& folder, const QString& name)
{
    const QString exact = folder + name;
    if (NPublic::FileExists(exact) || name.contains(u'/')) return exact;
    QList<NPublic::FolderEntry> entries;
    NPublic::ListFolder(folder, entries);
    for (const NPublic::FolderEntry& entry : entries)
        if (!entry.isFolder && entry.name.compare(name, Qt::CaseInsensitive) == 0) return folder + entry.name;
    return exact;
}

// What a file's failure line needs when memory has run out: a line buffer sized for any path, the
// text of ENOMEM, and a block held back that goes back to the heap for the log entry.
class FailureReserve {
public:
    FailureReserve() : m_noMemory(NPublic::PathToBytes(NPublic::GetSystemErrorText(ENOMEM)).toStdString())
    {
        m_line.reserve(kLineRoom);
        Refill();
    }
    void Release() noexcept { m_block.reset(); }
    void Refill() noexcept
    {
        if (!m_block) m_block.reset(new (std::nothrow) char[kBlock]);
    }
    std::string& line() { return m_line; }
    const std::string& noMemory() const { return m_noMemory; }

private:
    static constexpr size_t kBlock = 1 << 20;
    // A path of PATH_MAX units, each escaped to four bytes at most, and the words around it.
    static constexpr size_t kLineRoom = 4 * PATH_MAX + 256;
    const std::string m_noMemory;
    std::unique_ptr<char[]> m_block;
    std::string m_line;
};

// A failed file's line, made in the reserved buffer; out of memory, the block held back is given to
// the heap first, so every file still gets its line.
void PrintFailedLine(FILE* out, const QString& path, int errorCode, FailureReserve& reserve)
{
    if (errorCode == ENOMEM) reserve.Release();
    std::string& line = reserve.line();
    line.assign("File \"");
    support::AppendEscapedBytes(line, View(path));
    line += "\" rename FAILED, error: ";
    try {
        line += errorCode == ENOMEM ? reserve.noMemory()
                                    : NPublic::PathToBytes(NPublic::GetSystemErrorText(errorCode)).toStdString();
    } catch (const std::bad_alloc&) {
        line += reserve.noMemory();
    }
    line += ".\r\n";
    std::fwrite(line.data(), 1, line.size(), out);
    reserve.Refill();
}

// A failure the renaming step did not log: its log entry, then its line.
void PrintFailed(FILE* out, const QString& path, int errorCode, FailureReserve& reserve)
{
    if (errorCode == ENOMEM) reserve.Release();
    try {
        NPublic::WriteErrorLog(kLogFormat, path, FileExceptionCause(errorCode), errorCode);
    } catch (...) {
        // The line still says what happened.
    }
    PrintFailedLine(out, path, errorCode, reserve);
}

// The signal that asked the run to stop (SIGINT, SIGTERM, SIGHUP), or 0.
volatile std::sig_atomic_t g_stopSignal = 0;

// The first stop signal lets the file in hand finish (a copy across file systems gives up at once,
// removing its partial copy), then the run ends after that file's line. A second one ends the
// process at once, removing a temporary name a copy may have left.
extern "C" void OnStopSignal(int signo)
{
    if (g_stopSignal != 0) {
        support::RemovePendingTemporary();
        ::signal(signo, SIG_DFL);
        ::raise(signo);
        return;
    }
    g_stopSignal = signo;
    support::CancelMoves();
}

void CatchStopSignals()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) ::sigaction(signo, &action, nullptr);
}

}  // namespace

void ExpandFileSpec(const QString& piece, QStringList& files, std::vector<bool>* noLink)
{
    if (piece.isEmpty()) return;
    if (!piece.contains(u'*')) {
        files.append(piece);
        if (noLink) noLink->push_back(false);
        return;
    }
    const qsizetype slash = piece.lastIndexOf(u'/');
    const QString pattern = piece.mid(slash + 1);
    // A wildcard in the folder part names nothing.
    if (piece.left(slash + 1).contains(u'*')) return;
    const QString current = CurrentFolder();
    QString folder = slash < 0 ? current : QDir::cleanPath(QDir(current).absoluteFilePath(piece.left(slash + 1)));
    if (slash == 0) folder = u"/"_qs;
    QString base = folder;
    if (!base.endsWith(u'/')) base += u'/';
    QList<NPublic::FolderEntry> entries;
    NPublic::ListFolder(base, entries);
    files.reserve(files.size() + entries.size());
    for (const NPublic::FolderEntry& entry : entries) {
        if (entry.isFolder || !TextUtil::WildcardMatch(entry.name, pattern)) continue;
        QString path;  // one allocation, where base + name makes two
        path.reserve(base.size() + entry.name.size());
        files.append(path.append(base).append(entry.name));
        if (noLink) noLink->push_back(!entry.mayBeLink);
    }
}

bool LoadRuleFile(const QString& path, QStringList& rules, QString* reason)
{
    QStringList loaded;
    const StringArchive::LoadError error = StringArchive::LoadStringArrayFile(path, loaded);
    if (error != StringArchive::LoadError::None) {
        if (reason) *reason = StringArchive::LoadErrorText(error);
        rules.clear();
        return false;
    }
    rules = loaded;
    return true;
}

int RunCommandLine(const QStringList& args, FILE* out, FILE* err)
{
    QString fileValue, ruleValue;
    bool preview = false;
    for (const QString& arg : args) {
        if (StartsWithAny(arg, kFilePatterns))
            fileValue = arg.mid(arg.indexOf(u'=') + 1);
        else if (StartsWithAny(arg, kRulePatterns))
            ruleValue = arg.mid(arg.indexOf(u'=') + 1);
        else if (StartsWithAny(arg, kPreviewPatterns))
            preview = true;
    }

    Print(out, NPublic::GetVersionBanner());
    if (fileValue.isEmpty() || ruleValue.isEmpty()) {
        std::fputs(kUsage, out);
        std::fflush(out);
        return kExitUsage;
    }

    QStringList files;
    std::vector<bool> noLink;
    int pieces = 0;
    QString rest = fileValue;
    while (!rest.isEmpty()) {
        const qsizetype bar = rest.indexOf(u'|');
        const QString piece = bar < 0 ? rest : rest.left(bar);
        if (!piece.isEmpty()) ++pieces;
        ExpandFileSpec(piece, files, &noLink);
        rest = bar < 0 ? QString() : rest.mid(bar + 1);
    }
    // One listing names each file once; with more pieces, one file may come twice, and its name may
    // hold another file the second time.
    if (pieces > 1) noLink.assign(noLink.size(), false);

    if (!ruleValue.endsWith(u".cvr") && !ruleValue.endsWith(u".CVR")) ruleValue += u".cvr";
    const QString rulePath = FindFavorite(NPublic::GetProgramFolder() + u"favorite/"_qs, ruleValue);
    QStringList rules;
    QString reason;
    if (!LoadRuleFile(rulePath, rules, &reason)) {
        std::fflush(out);
        Print(err, u"Cannot read the rule file \"%1\": %2.\n"_qs.arg(Shown(rulePath), reason));
        // Started hidden from the context menu, nobody sees standard error: the log keeps it.
        NPublic::WriteErrorLog(u"(CVCMD) Cannot read the rule file \"%s\": %s.", rulePath, reason);
        std::fflush(err);
        return kExitUsage;
    }

    FailureReserve reserve;
    auto engine = std::make_unique<RenameEngine>();
    // The run: the engine's generator seeded from the clock, and the folder that moves within one
    // folder are made relative to, kept open from one file to the next.
    RunState run(*engine, GetTickCount());

    int exitCode = kExitOk;
    const QStringList& list = files;
    const size_t count = static_cast<size_t>(list.size());
    // Rules that read only names are applied on a thread of their own, ahead of the moves and the
    // output; rules that read files are applied to each file just before it is renamed.
    std::optional<RunAhead<Row>> ahead;
    if (count > 1 && RulesReadOnlyNames(rules) && !MemoryCapped()) {
        try {
            ahead.emplace(count, kRowsAhead, [&](size_t i, Row& row) { MakeRow(rules, run, list, noLink, i, row); });
        } catch (...) {
            // No thread or no memory for it: the names are worked out in turn instead.
            ahead.reset();
        }
    }
    Row single;
    for (size_t i = 0; i < count && g_stopSignal == 0; ++i) {
        const QString& p = list[static_cast<qsizetype>(i)];
        try {
            Row& row = ahead ? ahead->Next() : single;
            if (!ahead) MakeRow(rules, run, list, noLink, i, row);
            const RenameStepResult step = RenameFile(row.plan, p, !preview, kLogFormat, run);
            if (step.picture &&
                (step.kind == RenameStepResult::Kind::Previewed || step.kind == RenameStepResult::Kind::Done)) {
                // A picture's new name is known only now, without its marker.
                SetShownBytes(row.shownPath, p);
                SetShownBytes(row.shownNewPath, step.newPath);
            }
            switch (step.kind) {
            case RenameStepResult::Kind::Unchanged: continue;
            case RenameStepResult::Kind::Previewed:
                PrintResult(out, "File \"", row.shownPath, "\" will be renamed to ---> \"", row.shownNewPath,
                            "\".\r\n");
                continue;
            case RenameStepResult::Kind::Done:
                PrintResult(out, "File \"", row.shownPath, "\" renamed to ---> \"", row.shownNewPath,
                            "\", result: OK.\r\n");
                continue;
            case RenameStepResult::Kind::Failed:
                // The renaming step has logged it.
                PrintFailedLine(out, p, step.error, reserve);
                exitCode = kExitFailures;
                continue;
            }
        } catch (...) {
            // Whatever one file raises fails that file only; the run goes on.
            PrintFailed(out, p, NPublic::CurrentExceptionError(), reserve);
            exitCode = kExitFailures;
        }
    }
    std::fflush(out);
    if (g_stopSignal != 0) return 128 + g_stopSignal;
    return exitCode;
}

int RunCommandLine(int argc, char** argv)
{
    // A reader that goes away (`cvcmd ... | head`) must not stop the renaming half-way.
    std::signal(SIGPIPE, SIG_IGN);
    CatchStopSignals();
    // Into a file or pipe the result lines go in large writes; a terminal still sees each line.
    static char outBuffer[1 << 16];
    if (!::isatty(STDOUT_FILENO)) std::setvbuf(stdout, outBuffer, _IOFBF, sizeof outBuffer);
    try {
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args.append(NPublic::PathFromBytes(QByteArrayView(argv[i], static_cast<qsizetype>(std::strlen(argv[i])))));
        return RunCommandLine(args, stdout, stderr);
    } catch (const std::bad_alloc&) {
        // Out of memory before the first file (the arguments, the listing, the rules).
        std::fflush(stdout);
        std::fputs("cvcmd: [12]Cannot allocate memory.\n", stderr);
        return kExitFailures;
    }
}
