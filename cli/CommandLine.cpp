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

#include "support/FileIo.h"
#include "support/Move.h"
#include "support/Paths.h"

#include <QDir>

#include <atomic>
#include <algorithm>
#include <climits>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <string_view>
#include <sys/resource.h>
#include <sys/stat.h>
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

// The signals that stop a run: SIGINT, SIGTERM, SIGHUP. Each one's handler runs with all three
// blocked, so no handler is ever interrupted by another.
sigset_t StopSignals()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&set, signo);
    return set;
}

// The run's output: whole lines gathered in a buffer and written with write(2), so that the handler
// of a signal that ends the process can write what is buffered. Only whole lines are handed to it
// (the committed part); each write of the main thread runs with the stop signals blocked, so the
// handler always knows exactly what is written. Towards anything but a regular file a write is
// made only once poll says there is room, at most PIPE_BUF bytes, so it does not block with the
// signals blocked: a reader that does not read leaves the run stoppable. A reader that went away
// (EPIPE) or an output that fails drops the lines; the run goes on.
class LineOutput {
public:
    // `eachLine`: every line is written once it is whole (a terminal sees it at once).
    LineOutput(FILE* out, bool eachLine)
        : m_file(out),
          m_fd(::fileno(out)),
          m_eachLine(eachLine),
          m_buffer(new char[kSize]),
          m_stopSignals(StopSignals())
    {
        std::fflush(out);
        struct stat st {};
        m_regular = m_fd >= 0 && ::fstat(m_fd, &st) == 0 && S_ISREG(st.st_mode);
    }
    ~LineOutput() { Flush(); }
    LineOutput(const LineOutput&) = delete;
    LineOutput& operator=(const LineOutput&) = delete;

    // Part of a line.
    void Put(std::string_view bytes)
    {
        if (bytes.size() <= kSize - m_end) {
            std::memcpy(m_buffer.get() + m_end, bytes.data(), bytes.size());
            m_end += bytes.size();
            return;
        }
        PutLong(bytes);
    }
    // The line put so far is whole. Half the buffer is kept free for the next line, so that a
    // line (of up to half the buffer) is whole before the run may wait for a reader.
    void EndLine()
    {
        m_committed.store(m_end, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_release);
        if (m_eachLine || m_end >= kSize / 2) Flush();
    }
    // Writes the whole lines; a line not yet whole stays.
    void Flush() noexcept
    {
        if (m_fd < 0) {
            const size_t committed = m_committed.load(std::memory_order_relaxed);
            std::fwrite(m_buffer.get(), 1, committed, m_file);
            std::fflush(m_file);
        } else {
            Write(-1, &m_stopSignals);
        }
        // The handler finds nothing to write from here on, whichever store it comes between.
        const size_t committed = m_committed.load(std::memory_order_relaxed);
        m_committed.store(0, std::memory_order_relaxed);
        m_written.store(0, std::memory_order_relaxed);
        std::atomic_signal_fence(std::memory_order_seq_cst);
        std::memmove(m_buffer.get(), m_buffer.get() + committed, m_end - committed);
        m_end -= committed;
    }
    // For the handler of a signal that ends the process (async-signal-safe): writes the whole lines
    // not yet written, waiting a few seconds at most for a reader that does not read.
    void FlushFromHandler() noexcept
    {
        if (m_fd >= 0) Write(kHandlerWaitMs, nullptr);
    }

private:
    static constexpr size_t kSize = 1 << 17;
    static constexpr int kHandlerWaitMs = 5000;

    // A part longer than the room left (a line longer than half the buffer): it is written in parts.
    void PutLong(std::string_view bytes)
    {
        Flush();
        while (bytes.size() > kSize - m_end) {
            const size_t part = kSize - m_end;
            std::memcpy(m_buffer.get() + m_end, bytes.data(), part);
            m_end = kSize;
            bytes.remove_prefix(part);
            m_committed.store(m_end, std::memory_order_relaxed);
            Flush();
        }
        std::memcpy(m_buffer.get() + m_end, bytes.data(), bytes.size());
        m_end += bytes.size();
    }

    // Writes from the written mark up to the committed one. `waitMs`: how long to wait for room
    // (-1: as long as it takes); `block`: the signals blocked around each write.
    void Write(int waitMs, const sigset_t* block) noexcept
    {
        std::atomic_signal_fence(std::memory_order_acquire);
        const size_t end = m_committed.load(std::memory_order_relaxed);
        size_t from = m_written.load(std::memory_order_relaxed);
        while (from < end) {
            size_t chunk = end - from;
            if (!m_regular) {
                struct pollfd wait = {m_fd, POLLOUT, 0};
                const int ready = ::poll(&wait, 1, waitMs);
                if (ready < 0 && errno == EINTR) continue;
                if (ready <= 0) return;
                chunk = std::min<size_t>(chunk, PIPE_BUF);
            }
            sigset_t old;
            if (block) ::pthread_sigmask(SIG_BLOCK, block, &old);
            const ssize_t n = ::write(m_fd, m_buffer.get() + from, chunk);
            const int error = errno;
            if (n > 0) {
                from += static_cast<size_t>(n);
                m_written.store(from, std::memory_order_relaxed);
            }
            if (block) ::pthread_sigmask(SIG_SETMASK, &old, nullptr);
            if (n > 0) continue;
            if (n < 0 && (error == EINTR || (error == EAGAIN && !m_regular))) continue;
            return;
        }
    }

    FILE* const m_file;
    const int m_fd;
    const bool m_eachLine;
    bool m_regular = false;
    const std::unique_ptr<char[]> m_buffer;
    const sigset_t m_stopSignals;
    size_t m_end = 0;  // the end of what was put
    std::atomic<size_t> m_committed{0};
    std::atomic<size_t> m_written{0};
    static_assert(std::atomic<size_t>::is_always_lock_free);
};

// Output is the names' own bytes: a name that is not UTF-8 prints as it is on disk.
void Print(FILE* out, const QString& text)
{
    const QByteArray bytes = NPublic::PathToBytes(text);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), out);
}

void Print(LineOutput& out, const QString& text)
{
    const QByteArray bytes = NPublic::PathToBytes(text);
    out.Put(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    out.EndLine();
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
void PrintResult(LineOutput& out, std::string_view before, std::string_view path, std::string_view middle,
                 std::string_view newPath, std::string_view after)
{
    out.Put(before);
    out.Put(path);
    out.Put(middle);
    out.Put(newPath);
    out.Put(after);
    out.EndLine();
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
    bool exists = false;
    if ((NPublic::FileExists(exact, exists) == 0 && exists) || name.contains(u'/')) return exact;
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
void PrintFailedLine(LineOutput& out, const QString& path, int errorCode, FailureReserve& reserve)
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
    out.Put(line);
    out.EndLine();
    reserve.Refill();
}

// A failure the renaming step did not log: its log entry, then its line.
void PrintFailed(LineOutput& out, const QString& path, int errorCode, FailureReserve& reserve)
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
std::atomic<int> g_stopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free);
// The output of the run under way, for the handler.
std::atomic<LineOutput*> g_output{nullptr};
static_assert(std::atomic<LineOutput*>::is_always_lock_free);
// The thread that runs the files and writes the output; the handlers run there.
std::atomic<pid_t> g_mainThread{0};
static_assert(std::atomic<pid_t>::is_always_lock_free);

// The first stop signal lets the file in hand finish (a copy across file systems gives up at once,
// removing its partial copy; a picture's tags stop being read), then the run ends after that file's
// line. A second one ends the
// process at once, removing a temporary name a copy may have left and writing the whole lines not
// yet written. A signal that comes to another thread is handed on to the main one.
extern "C" void OnStopSignal(int signo)
{
    const int saved = errno;
    if (const pid_t main = g_mainThread.load(); main != 0 && ::gettid() != main) {
        ::tgkill(::getpid(), main, signo);
        errno = saved;
        return;
    }
    if (g_stopSignal.load() != 0) {
        support::RemovePendingTemporary();
        if (LineOutput* out = g_output.load()) out->FlushFromHandler();
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signo, &action, nullptr);
        ::raise(signo);
        errno = saved;
        return;
    }
    g_stopSignal.store(signo);
    support::CancelMoves();
    support::CancelReads();
    errno = saved;
}

void CatchStopSignals()
{
    g_mainThread.store(::gettid());
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    action.sa_mask = StopSignals();
    action.sa_flags = SA_RESTART;
    for (const int signo : {SIGINT, SIGTERM, SIGHUP}) {
        // A signal ignored from the start stays ignored (nohup, a background job of a shell).
        struct sigaction before {};
        if (::sigaction(signo, nullptr, &before) == 0 && before.sa_handler == SIG_IGN) continue;
        ::sigaction(signo, &action, nullptr);
    }
}

// While it lives, the handler may write `out`.
class OutputForHandler {
public:
    explicit OutputForHandler(LineOutput& out) { g_output.store(&out); }
    ~OutputForHandler() { g_output.store(nullptr); }
    OutputForHandler(const OutputForHandler&) = delete;
    OutputForHandler& operator=(const OutputForHandler&) = delete;
};

bool Stopped() { return g_stopSignal.load(std::memory_order_relaxed) != 0; }

// Appends the files `piece` names, with `current` as the current folder; false when a stop signal
// came meanwhile (what was appended is then of no use).
bool ExpandPiece(QStringView piece, const QString& current, QStringList& files, std::vector<bool>* noLink)
{
    if (piece.isEmpty()) return true;
    if (!piece.contains(u'*')) {
        files.append(piece.toString());
        if (noLink) noLink->push_back(false);
        return true;
    }
    const qsizetype slash = piece.lastIndexOf(u'/');
    const QStringView pattern = piece.mid(slash + 1);
    // A wildcard in the folder part names nothing.
    if (piece.left(slash + 1).contains(u'*')) return true;
    QString folder =
        slash < 0 ? current : QDir::cleanPath(QDir(current).absoluteFilePath(piece.left(slash + 1).toString()));
    if (slash == 0) folder = u"/"_qs;
    QString base = folder;
    if (!base.endsWith(u'/')) base += u'/';
    QList<NPublic::FolderEntry> entries;
    NPublic::ListFolder(base, entries);
    if (Stopped()) return false;
    // Room for every entry at once, grown at least twofold, so that one piece takes one allocation
    // and many pieces stay linear.
    const qsizetype needed = files.size() + entries.size();
    if (files.capacity() < needed) files.reserve(std::max(needed, 2 * files.capacity()));
    if (noLink && noLink->capacity() < static_cast<size_t>(needed))
        noLink->reserve(std::max(static_cast<size_t>(needed), 2 * noLink->capacity()));
    qsizetype seen = 0;
    for (const NPublic::FolderEntry& entry : entries) {
        if ((++seen & 1023) == 0 && Stopped()) return false;
        if (entry.isFolder || !TextUtil::WildcardMatch(entry.name, pattern)) continue;
        QString path;  // one allocation, where base + name makes two
        path.reserve(base.size() + entry.name.size());
        files.append(path.append(base).append(entry.name));
        if (noLink) noLink->push_back(!entry.mayBeLink);
    }
    return true;
}

}  // namespace

void ExpandFileSpec(const QString& piece, QStringList& files, std::vector<bool>* noLink)
{
    ExpandPiece(piece, piece.contains(u'*') ? CurrentFolder() : QString(), files, noLink);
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

    LineOutput output(out, ::isatty(::fileno(out)) == 1);
    const OutputForHandler outputForHandler(output);
    Print(output, NPublic::GetVersionBanner());
    if (fileValue.isEmpty() || ruleValue.isEmpty()) {
        output.Put(kUsage);
        output.EndLine();
        return kExitUsage;
    }

    QStringList files;
    std::vector<bool> noLink;
    int pieces = 0;
    const QString current = fileValue.contains(u'*') ? CurrentFolder() : QString();
    for (qsizetype at = 0; at < fileValue.size() && !Stopped();) {
        qsizetype bar = fileValue.indexOf(u'|', at);
        if (bar < 0) bar = fileValue.size();
        const QStringView piece = QStringView(fileValue).mid(at, bar - at);
        if (!piece.isEmpty()) ++pieces;
        if (!ExpandPiece(piece, current, files, &noLink)) break;
        at = bar + 1;
    }
    // A listing stopped by a signal renames nothing.
    if (Stopped()) return 128 + g_stopSignal.load();
    // One listing names each file once; with more pieces, one file may come twice, and its name may
    // hold another file the second time.
    if (pieces > 1) noLink.assign(noLink.size(), false);

    if (!ruleValue.endsWith(u".cvr") && !ruleValue.endsWith(u".CVR")) ruleValue += u".cvr";
    const QString rulePath = FindFavorite(NPublic::GetProgramFolder() + u"favorite/"_qs, ruleValue);
    QStringList rules;
    QString reason;
    if (!LoadRuleFile(rulePath, rules, &reason)) {
        output.Flush();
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
    for (size_t i = 0; i < count && !Stopped(); ++i) {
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
                PrintResult(output, "File \"", row.shownPath, "\" will be renamed to ---> \"", row.shownNewPath,
                            "\".\r\n");
                continue;
            case RenameStepResult::Kind::Done:
                PrintResult(output, "File \"", row.shownPath, "\" renamed to ---> \"", row.shownNewPath,
                            "\", result: OK.\r\n");
                continue;
            case RenameStepResult::Kind::Failed:
                // The renaming step has logged it.
                PrintFailedLine(output, p, step.error, reserve);
                exitCode = kExitFailures;
                continue;
            }
        } catch (...) {
            // Whatever one file raises fails that file only; the run goes on.
            PrintFailed(output, p, NPublic::CurrentExceptionError(), reserve);
            exitCode = kExitFailures;
        }
    }
    output.Flush();
    if (Stopped()) return 128 + g_stopSignal.load();
    return exitCode;
}

int RunCommandLine(int argc, char** argv)
{
    // A reader that goes away (`cvcmd ... | head`) must not stop the renaming half-way.
    std::signal(SIGPIPE, SIG_IGN);
    CatchStopSignals();
    int exitCode = kExitFailures;
    try {
        QStringList args;
        for (int i = 0; i < argc; ++i)
            args.append(NPublic::PathFromBytes(QByteArrayView(argv[i], static_cast<qsizetype>(std::strlen(argv[i])))));
        exitCode = RunCommandLine(args, stdout, stderr);
    } catch (const std::bad_alloc&) {
        // Out of memory before the first file (the arguments, the listing, the rules).
        std::fputs("cvcmd: [12]Cannot allocate memory.\n", stderr);
    }
    // A stopped run ends by its signal, once its output is written: a shell running cvcmd in a loop
    // then stops too, where an exit code would tell it the signal was handled.
    if (const int signo = g_stopSignal.load(); signo != 0) {
        struct sigaction action {};
        action.sa_handler = SIG_DFL;
        sigemptyset(&action.sa_mask);
        ::sigaction(signo, &action, nullptr);
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, signo);
        ::pthread_sigmask(SIG_UNBLOCK, &unblock, nullptr);
        ::raise(signo);
        return 128 + signo;
    }
    return exitCode;
}
