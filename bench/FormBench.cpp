#include "TextGen.h"

#include "app/Unit1.h"
#include "platform/Exception.h"
#include "platform/TApplication.h"
#include "platform/TFileStream.h"
#include "platform/TOpenDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

// Runs the real window through the real load and save code on generated files and prints one
// table of medians and ranges. Each file is measured in a child process of its own, so that the
// peak memory belongs to that file, once offscreen and once on the X display when there is one.
namespace {

using Samples = std::map<std::string, std::vector<double>>;

double monotonicMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// A memory figure of the process from /proc, in MB: VmHWM is the peak so far, VmRSS the present.
double memoryMb(const std::string& key)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(key, 0) == 0)
            return std::stod(line.substr(key.size())) / 1024.0;
    }
    return 0.0;
}

double peakRssMb() { return memoryMb("VmHWM:"); }

// Counts the paint and resize events a widget receives.
class EventCounter : public QObject {
public:
    explicit EventCounter(QWidget& widget) { widget.installEventFilter(this); }
    int paints = 0;
    int resizes = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        else if (event->type() == QEvent::Resize)
            ++resizes;
        return QObject::eventFilter(watched, event);
    }
};

// Processes events until the condition holds; false after thirty seconds (the standard control
// takes seconds for a change in a line of megabytes).
bool processUntil(const std::function<bool()>& done)
{
    const double deadline = monotonicMs() + 30000.0;
    while (!done()) {
        if (monotonicMs() > deadline)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void report(const char* measure, double value)
{
    std::printf("%s %.4f\n", measure, value);
    std::fflush(stdout);
}

std::string readFile(const QString& path)
{
    platform::TFileStream stream(path, platform::TFileStream::Mode::OpenRead);
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    bytes.resize(stream.Read(bytes.data(), bytes.size()));
    return bytes;
}

// The measures of one file on a fresh window, printed as "measure value" lines.
int runFile(const char* program, const QString& path, int reps)
{
    platform::TApplication application(program);
    QApplication::setCursorFlashTime(0);
    TForm1 form;
    // The size the form is made at, before the benchmark's own.
    const QSize designed = form.size();
    form.resize(1000, 700);
    form.show();
    if (!QTest::qWaitForWindowExposed(&form))
        return 2;
    platform::TMemo& memo = *form.Memo1;
    memo.setFocus();
    EventCounter viewport(*memo.viewport());
    auto untilPainted = [&viewport](int before) {
        return processUntil([&] { return viewport.paints > before; });
    };
    QCoreApplication::processEvents();

    for (int i = 0; i < reps; ++i) {
        memo.Clear();
        QCoreApplication::processEvents();
        const int before = viewport.paints;
        const double start = monotonicMs();
        try {
            memo.Lines().LoadFromFile(path);
        } catch (const platform::Exception& refusal) {
            // A file the area does not take: the time to the refusal and the memory it cost,
            // and nothing more to measure.
            report("refused", monotonicMs() - start);
            report("rss", peakRssMb());
            std::fprintf(stderr, "%s: %s\n", qPrintable(path), refusal.what());
            return 0;
        }
        untilPainted(before);
        report("open", monotonicMs() - start);
        if (i == 0) {
            report("rss", peakRssMb());
            report("rssopen", memoryMb("VmRSS:"));
        }
    }
    // Open as the user does it, from the menu through the file dialog with the file's name in
    // it: from the press of the dialog's Open button to the first frame painted after it.
    for (int i = 0; i < reps; ++i) {
        memo.Clear();
        QCoreApplication::processEvents();
        form.OpenDialog1->FileName = path;
        double confirmedAt = 0;
        int before = 0;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog
                = qobject_cast<platform::FileDialogWindow*>(QApplication::activeModalWidget());
            auto* buttons = dialog != nullptr
                ? dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))
                : nullptr;
            QPushButton* open
                = buttons != nullptr ? buttons->button(QDialogButtonBox::Open) : nullptr;
            if (open == nullptr || !dialog->isVisible() || !open->isEnabled())
                return;
            poll.stop();
            before = viewport.paints;
            confirmedAt = monotonicMs();
            open->click();
        });
        poll.start();
        form.Megnyits1->trigger();
        poll.stop();
        if (confirmedAt == 0 || memo.TextLength() == 0) {
            std::fprintf(stderr, "%s: the open dialog did not load it\n", qPrintable(path));
            break;
        }
        untilPainted(before);
        report("openconfirmed", monotonicMs() - confirmedAt);
    }
    // The window's memory with the file open and after resizes, before anything below holds
    // copies of the text of its own (the benchmark's bytes, ReadText).
    for (int i = 0; i < reps; ++i) {
        const int resizes = viewport.resizes;
        const int paints = viewport.paints;
        const double start = monotonicMs();
        form.resize(i % 2 == 0 ? 1200 : 1000, i % 2 == 0 ? 850 : 700);
        processUntil([&] { return viewport.resizes > resizes && viewport.paints > paints; });
        report("resize", monotonicMs() - start);
    }
    report("rssresized", memoryMb("VmRSS:"));
    report("rssresizedpeak", peakRssMb());
    // The window put at a size and painted there, whatever size the steps before left it at.
    auto resizeTo = [&](QSize size) {
        if (form.size() == size)
            return;
        const int resizes = viewport.resizes;
        const int paints = viewport.paints;
        form.resize(size);
        processUntil([&] { return viewport.resizes > resizes && viewport.paints > paints; });
    };
    // The loads and saves below are measured at the window's first size, whatever the number of
    // resizes left it at.
    resizeTo(QSize(1000, 700));
    for (int i = 0; i < reps; ++i) {
        const double start = monotonicMs();
        memo.Lines().LoadFromFile(path);
        report("reload", monotonicMs() - start);
    }
    {
        const std::string bytes = readFile(path);
        for (int i = 0; i < reps; ++i) {
            std::string copy = bytes;
            const double start = monotonicMs();
            memo.Lines().SetText(std::move(copy));
            report("identical", monotonicMs() - start);
        }
    }
    for (int i = 0; i < reps; ++i) {
        const double start = monotonicMs();
        const std::string text = memo.ReadText();
        report("readtext", monotonicMs() - start);
    }
    const QString savePath = path + QStringLiteral(".saved");
    for (int i = 0; i < reps; ++i) {
        const double start = monotonicMs();
        memo.Lines().SaveToFile(savePath);
        report("savetotal", monotonicMs() - start);
        // The same steps as SaveToFile, timed apart: the store's spans written, then the flush.
        const double writeStart = monotonicMs();
        platform::TFileStream stream(savePath, platform::TFileStream::Mode::Create);
        memo.Lines().WriteTo(stream);
        const double flushStart = monotonicMs();
        report("save", flushStart - writeStart);
        stream.Commit();
        report("flush", monotonicMs() - flushStart);
    }
    QFile::remove(savePath);
    // A key from the keyboard, timed until the view has painted what it did.
    auto timedKey = [&](const std::string& measure, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        const int before = viewport.paints;
        const double start = monotonicMs();
        QTest::keyClick(&memo, key, modifiers);
        untilPainted(before);
        report(measure.c_str(), monotonicMs() - start);
    };
    // The keys of the window at its present size, each measure's name followed by the suffix.
    auto keysAtThisSize = [&](const std::string& suffix) {
        for (int i = 0; i < reps; ++i) {
            memo.setSelection(0, 0);
            QCoreApplication::processEvents();
            timedKey("ctrlend" + suffix, Qt::Key_End, Qt::ControlModifier);
            for (int page = 0; page < 10; ++page)
                timedKey("pageup" + suffix, Qt::Key_PageUp, Qt::NoModifier);
        }
        // The caret put where the keys go as a program would, then one key pressed each: a typed
        // character, or a Backspace.
        auto keys = [&](const std::string& measure, Qt::Key key,
                        const std::function<std::size_t()>& where) {
            const std::size_t at = where();
            memo.setSelection(at, at);
            QCoreApplication::processEvents();
            for (int i = 0; i < reps; ++i)
                timedKey(measure + suffix, key, Qt::NoModifier);
        };
        keys("keyend", Qt::Key_X, [&memo] { return memo.TextLength(); });
        keys("keystart", Qt::Key_X, [] { return std::size_t { 0 }; });
        keys("keymiddle", Qt::Key_X, [&memo] { return memo.TextLength() / 2; });
        keys("bsend", Qt::Key_Backspace, [&memo] { return memo.TextLength(); });
        keys("bsmiddle", Qt::Key_Backspace, [&memo] { return memo.TextLength() / 2; });
        // Backspace after the first byte, the caret put there again before each.
        for (int i = 0; i < reps; ++i) {
            memo.setSelection(1, 1);
            QCoreApplication::processEvents();
            timedKey("bsstart" + suffix, Qt::Key_Backspace, Qt::NoModifier);
        }
    };
    // At the size the form is made at, then maximised (on the X display the window manager's
    // work area; offscreen the screen's available area).
    resizeTo(designed);
    keysAtThisSize("");
    const int resizes = viewport.resizes;
    form.setWindowState(form.windowState() | Qt::WindowMaximized);
    if (!processUntil([&] { return viewport.resizes > resizes && form.isMaximized(); })) {
        std::fprintf(stderr, "%s: the window was not maximised\n", qPrintable(path));
        return 0;
    }
    // The window manager may move the frame onto the work area after the state has changed (it
    // may leave its borders just past the area's edges).
    const QRect area = form.screen()->availableGeometry();
    if (!processUntil([&] { return form.frameGeometry().contains(area); })) {
        const QRect frame = form.frameGeometry();
        std::fprintf(stderr, "%s: maximised to a frame of %dx%d+%d+%d in an area of %dx%d+%d+%d\n",
            qPrintable(path), frame.width(), frame.height(), frame.x(), frame.y(), area.width(),
            area.height(), area.x(), area.y());
    }
    QCoreApplication::processEvents();
    keysAtThisSize("max");
    return 0;
}

// Starts as the program does and reports the monotonic time at which the first frame was painted.
int runStart(const char* program)
{
    platform::TApplication application(program);
    platform::Application->Initialize();
    platform::Application->CreateForm(Form1);
    EventCounter viewport(*Form1->Memo1->viewport());
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (viewport.paints == 0)
            return;
        report("frame", monotonicMs());
        platform::Application->Terminate();
    });
    poll.start(0);
    return platform::Application->Run();
}

struct TestFile {
    std::string name;
    std::size_t size;
    std::size_t lineLength;
    const char* lineBreak;
    // A line of one word of letters (no space), in place of words.
    bool oneWord = false;
};

constexpr std::size_t kMB = std::size_t { 1000 } * 1000;
constexpr std::size_t kMiB100 = std::size_t { 100 } * 1024 * 1024;
constexpr std::size_t kGiB = std::size_t { 1024 } * 1024 * 1024;

std::vector<TestFile> testFiles(bool quick)
{
    std::vector<TestFile> files = {
        { "1 MB, 80-col CR LF", kMB, 80, "\r\n" },
        { "10 MB, 80-col CR LF", 10 * kMB, 80, "\r\n" },
        { "10 MB, 80-col LF", 10 * kMB, 80, "\n" },
        { "10 MB, 80-col lone CR", 10 * kMB, 80, "\r" },
        { "10 MB, 10000-col CR LF", 10 * kMB, 10000, "\r\n" },
        { "1 MB, one line", kMB, 0, "" },
    };
    if (!quick) {
        files.insert(files.begin() + 2, { "100 MB, 80-col CR LF", 100 * kMB, 80, "\r\n" });
        files.insert(files.begin() + 3, { "100 MB, 80-col LF", 100 * kMB, 80, "\n" });
        files.push_back({ "10 MB, one line", 10 * kMB, 0, "" });
        files.push_back({ "10 MB, one word", 10 * kMB, 0, "", true });
        files.push_back({ "100 MiB, one line", kMiB100, 0, "" });
        files.push_back({ "1 GiB, 80-col CR LF", kGiB, 80, "\r\n" });
    }
    return files;
}

// Writes a test file. One bigger than a piece of 64 MiB repeats the piece's lines (the piece
// cut after its last line break) up to the last line break within its size, so that its text
// never has to be held whole; a smaller file is its generated text as it is. (Whole pieces to
// past the size made the "1 GiB" file 1.06 GiB and the "100 MB" ones 134 MB.) A single line
// is generated whole.
void writeTestFile(const QString& path, const TestFile& file)
{
    constexpr std::size_t kPiece = std::size_t { 64 } * 1024 * 1024;
    std::ofstream out(path.toStdString(), std::ios::binary);
    if (file.lineLength == 0) {
        const std::string line
            = file.oneWord ? bench::makeWord(file.size) : bench::makeText(file.size, 0, "");
        out.write(line.data(), static_cast<std::streamsize>(line.size()));
        return;
    }
    std::string text
        = bench::makeText(std::min(file.size, kPiece), file.lineLength, file.lineBreak);
    if (file.size <= kPiece) {
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        return;
    }
    text.resize(text.rfind(file.lineBreak) + std::strlen(file.lineBreak));
    for (std::size_t written = 0; written + text.size() <= file.size; written += text.size())
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
    const std::size_t rest = file.size % text.size();
    const std::size_t lastBreak
        = text.rfind(file.lineBreak, rest - std::min(rest, std::strlen(file.lineBreak)));
    if (rest != 0 && lastBreak != std::string::npos)
        out.write(
            text.data(), static_cast<std::streamsize>(lastBreak + std::strlen(file.lineBreak)));
}

// Runs the program once more with the arguments and collects its "measure value" lines.
bool runChild(const QString& platform, const QStringList& arguments, Samples& samples,
    double* startedAt = nullptr)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), platform);
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double started = monotonicMs();
    child.start(QCoreApplication::applicationFilePath(), arguments);
    if (!child.waitForFinished(600000) || child.exitCode() != 0) {
        std::fprintf(stderr, "child %s failed\n", qPrintable(arguments.join(QLatin1Char(' '))));
        return false;
    }
    if (startedAt != nullptr)
        *startedAt = started;
    for (const QByteArray& line : child.readAllStandardOutput().split('\n')) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            samples[parts[0].toStdString()].push_back(parts[1].toDouble());
    }
    return true;
}

struct Row {
    std::string what;
    std::string unit;
    std::string target;
    std::map<std::string, std::vector<double>> byPlatform;
    // What a column shows in place of figures (a refused open, say).
    std::map<std::string, std::string> textByPlatform;
};

// A refused open in a column of the table: the quickest time to the refusal.
std::string refusal(const std::vector<double>& times)
{
    char text[48];
    std::snprintf(
        text, sizeof text, "refused, %.2f ms", *std::min_element(times.begin(), times.end()));
    return text;
}

std::string summary(std::vector<double> values)
{
    if (values.empty())
        return "-";
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    const double median = n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
    char text[96];
    const bool small = values.back() < 10.0;
    std::snprintf(text, sizeof text, small ? "%.2f (%.2f-%.2f)" : "%.0f (%.0f-%.0f)", median,
        values.front(), values.back());
    return text;
}

// The target of a timed core benchmark's row, by the benchmark's name with its size and the
// row's measure; the targets hold at 100 MB for the store and at 10 MB for a single line's rows.
std::string timedTarget(const std::string& name, const std::string& measure)
{
    static const std::map<std::string, std::string> targets = {
        { "storeLoadCrLf/104857600 time", "<= 120" },
        { "storeLoadLf/104857600 time", "<= 120" },
        { "storeSave/104857600 time", "<= 100" },
        { "storeEditJump/104857600 time", "<= 200" },
        { "storeEditJump/104857600 worst_us", "<= 200" },
        { "storeEditAnywhere/104857600 time", "<= 200" },
        { "storeEditAnywhere/104857600 worst_us", "<= 200" },
        { "storeMemory/104857600 store_MB", "<= 115" },
        { "storeMemory/104857600 heap_MB", "<= 115" },
        { "rowsForAScreen/10485760 time", "<= 1000" },
        { "storeRowsScreenAfterWidthChange/104857600 time", "<= 1000" },
        { "storeRowsScreenInLongLineAfterWidthChange/10485760 time", "<= 1000" },
        { "rewrapAfterKeystroke/10485760 per_edit", "<= 500" },
        { "storeRowsKeystrokeInLongLine/0/10485760/1 time", "<= 1000" },
        { "storeRowsKeystrokeInLongLine/1/10485760/1 time", "<= 2000" },
        { "storeRowsKeystrokeInLongLine/0/104857600/0 time", "<= 2000" },
        { "storeRowsCtrlEndInLongLine/0/10485760/0 time", "<= 16" },
        { "storeRowsCtrlEndInLongLine/1/10485760/0 time", "<= 16" },
        { "storeRowsCtrlEndInLongLine/0/104857600/0 time", "<= 100" },
        { "storeRowsCtrlEndInLongLine/0/10485760/1/iterations:8 time", "<= 16" },
        { "storeRowsCtrlEndInLongLine/1/10485760/1/iterations:8 time", "<= 16" },
        { "storeRowsCtrlEndInLongLine/0/104857600/1/iterations:8 time", "<= 16" },
    };
    const auto it = targets.find(name + " " + measure);
    return it != targets.end() ? it->second : "";
}

// The rows of the core benchmarks' JSON output: GB/s of every repetition for a benchmark of
// bytes; for the others their wall-clock time (per item where they count items) and each of
// their counters.
void addCoreRows(const QString& jsonPath, std::vector<Row>& rows)
{
    QFile file(jsonPath);
    if (!file.open(QIODevice::ReadOnly))
        return;
    static const char* const counters[] = { "fsync_ms", "worst_us", "store_MB", "heap_MB" };
    std::map<std::string, std::vector<double>> rates;
    std::map<std::string, std::string> units;
    std::vector<std::string> order;
    const QJsonArray benchmarks = QJsonDocument::fromJson(file.readAll())
                                      .object()
                                      .value(QStringLiteral("benchmarks"))
                                      .toArray();
    for (const auto& entry : benchmarks) {
        const QJsonObject b = entry.toObject();
        if (b.value(QStringLiteral("run_type")).toString() != QStringLiteral("iteration"))
            continue;
        std::string name = b.value(QStringLiteral("run_name")).toString().toStdString();
        // The store's benchmarks count their bytes too, but their targets are times.
        if (b.contains(QStringLiteral("bytes_per_second")) && name.rfind("store", 0) != 0) {
            if (rates.find(name) == rates.end())
                order.push_back(name);
            rates[name].push_back(b.value(QStringLiteral("bytes_per_second")).toDouble() / 1e9);
            units[name] = "GB/s";
            continue;
        }
        // A benchmark that counts items (the edits of a round, say) is shown per item.
        std::vector<std::pair<std::string, double>> values;
        if (b.contains(QStringLiteral("items_per_second"))) {
            values.emplace_back(
                name + " per_edit", 1e6 / b.value(QStringLiteral("items_per_second")).toDouble());
            units[name + " per_edit"] = "us";
        } else {
            values.emplace_back(name + " time", b.value(QStringLiteral("real_time")).toDouble());
            units[name + " time"] = b.value(QStringLiteral("time_unit")).toString().toStdString();
        }
        for (const char* counter : counters) {
            if (b.contains(QLatin1String(counter))) {
                values.emplace_back(
                    name + " " + counter, b.value(QLatin1String(counter)).toDouble());
                const std::string suffix(std::strchr(counter, '_') + 1);
                units[name + " " + counter] = suffix;
            }
        }
        for (const auto& [row, value] : values) {
            if (rates.find(row) == rates.end())
                order.push_back(row);
            rates[row].push_back(value);
        }
    }
    for (const std::string& name : order) {
        const std::size_t space = name.find(' ');
        const std::string target = units[name] == "GB/s"
            ? ">= 1"
            : timedTarget(name.substr(0, space), name.substr(space + 1));
        rows.push_back({ "core " + name, units[name], target, { { "cpu", rates[name] } }, {} });
    }
}

// The key measures, each taken at the form's designed size under its own name and maximised
// under the name followed by "max".
const char* const kKeyMeasures[]
    = { "ctrlend", "pageup", "keyend", "keystart", "keymiddle", "bsend", "bsstart", "bsmiddle" };

std::string targetFor(const std::string& file, const std::string& sizedMeasure)
{
    // A key's target holds at both sizes.
    const std::string measure = sizedMeasure.ends_with("max")
        ? sizedMeasure.substr(0, sizedMeasure.size() - 3)
        : sizedMeasure;
    const bool big = file.rfind("100 MB, 80-col CR LF", 0) == 0;
    // The rows' meaning, for the table's reader: save is the store's bytes written; flush is the
    // commit to the disk after it; savetotal is SaveToFile as the command runs it; open is the
    // load from the line list, openconfirmed the open command from the dialog's Open button to
    // the painted frame; rss is the
    // peak after the open, rssresizedpeak the peak after the resizes too; ctrlend is Ctrl+End
    // from the start and pageup each of the ten PageUp after it; the keys are timed to the
    // painted frame.
    if (big) {
        static const std::map<std::string, std::string> targets
            = { { "open", "<= 1000" }, { "openconfirmed", "<= 250" }, { "resize", "<= 10" },
                  { "rss", "<= 450" }, { "rssresizedpeak", "<= 220" }, { "keyend", "<= 1" },
                  { "keystart", "<= 1" }, { "keymiddle", "<= 1" }, { "ctrlend", "<= 5" },
                  { "pageup", "<= 5" }, { "save", "<= 120" }, { "identical", "<= 150" } };
        const auto it = targets.find(measure);
        return it != targets.end() ? it->second : "";
    }
    if (file.rfind("1 GiB", 0) == 0) {
        if (measure == "open")
            return "<= 2500";
        return measure == "rss" ? "<= 1300" : "";
    }
    const bool oneLine = file.find("one line") != std::string::npos;
    const bool oneWord = file.find("one word") != std::string::npos;
    if (!oneLine && !oneWord)
        return "";
    const bool pages = measure == "ctrlend" || measure == "pageup";
    const bool edit = measure.rfind("key", 0) == 0 || measure.rfind("bs", 0) == 0;
    if (file.rfind("100 MiB", 0) == 0) {
        if (pages)
            return "<= 100";
        return measure == "keystart" || measure == "bsstart" ? "<= 2" : "";
    }
    // Lines of 10 MB and less.
    if (pages)
        return "<= 16";
    if (edit)
        return oneWord ? "<= 2" : "<= 1";
    if (measure == "open" && file.rfind("10 MB", 0) == 0 && oneLine)
        return "<= 100";
    return "";
}

int runParent(int reps, bool quick, const QString& coreJson, const std::string& only)
{
    QTemporaryDir dir;
    std::vector<QString> platforms = { QStringLiteral("offscreen") };
    if (!qEnvironmentVariableIsEmpty("DISPLAY"))
        platforms.push_back(QStringLiteral("xcb"));
    std::vector<Row> rows;
    const std::pair<const char*, const char*> firstMeasures[] = { { "open", "ms" },
        { "openconfirmed", "ms" }, { "rss", "MB" }, { "rssopen", "MB" }, { "rssresized", "MB" },
        { "reload", "ms" }, { "identical", "ms" }, { "readtext", "ms" }, { "save", "ms" },
        { "flush", "ms" }, { "savetotal", "ms" }, { "resize", "ms" }, { "rssresizedpeak", "MB" } };
    std::vector<std::pair<std::string, std::string>> measures(
        std::begin(firstMeasures), std::end(firstMeasures));
    for (const char* suffix : { "", "max" }) {
        for (const char* measure : kKeyMeasures)
            measures.emplace_back(std::string(measure) + suffix, "ms");
    }
    {
        Row start { "start, empty window to first frame", "ms", "<= 100", {}, {} };
        for (const QString& platform : platforms) {
            for (int i = 0; i < reps; ++i) {
                Samples samples;
                double started = 0;
                if (runChild(platform, { QStringLiteral("--start") }, samples, &started)
                    && !samples["frame"].empty())
                    start.byPlatform[platform.toStdString()].push_back(
                        samples["frame"][0] - started);
            }
        }
        rows.push_back(start);
    }
    for (const TestFile& file : testFiles(quick)) {
        if (!only.empty() && file.name.find(only) == std::string::npos)
            continue;
        const QString path = dir.filePath(QString::number(rows.size()) + QStringLiteral(".txt"));
        writeTestFile(path, file);
        std::map<std::string, Samples> byPlatform;
        for (const QString& platform : platforms)
            runChild(platform, { QStringLiteral("--file"), path, QString::number(reps) },
                byPlatform[platform.toStdString()]);
        for (const auto& [measure, unit] : measures) {
            Row row { file.name + ": " + measure, unit, targetFor(file.name, measure), {}, {} };
            for (auto& [platform, samples] : byPlatform) {
                if (samples.count(measure) != 0)
                    row.byPlatform[platform] = samples[measure];
                // A refused open shows as the refusal and the time it took, not as an open.
                else if (measure == "open" && samples.count("refused") != 0)
                    row.textByPlatform[platform] = refusal(samples["refused"]);
            }
            if (!row.byPlatform.empty() || !row.textByPlatform.empty())
                rows.push_back(row);
        }
        QFile::remove(path);
    }
    if (!coreJson.isEmpty())
        addCoreRows(coreJson, rows);

    std::printf("\n%-60s %-5s %-8s", "measure", "unit", "target");
    const char* columns[] = { "offscreen", "xcb", "cpu" };
    for (const char* column : columns)
        std::printf(" %-22s", column);
    std::printf("\n");
    for (const Row& row : rows) {
        std::printf("%-60s %-5s %-8s", row.what.c_str(), row.unit.c_str(), row.target.c_str());
        for (const char* column : columns) {
            const auto it = row.byPlatform.find(column);
            const auto text = row.textByPlatform.find(column);
            const std::string shown = it != row.byPlatform.end() ? summary(it->second)
                : text != row.textByPlatform.end()               ? text->second
                                                                 : "";
            std::printf(" %-22s", shown.c_str());
        }
        std::printf("\n");
    }
    std::printf("\nmedian (min-max) of %d runs; xcb runs on the display in DISPLAY.\n", reps);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() == 1 && args[0] == "--start")
        return runStart(argv[0]);
    if (args.size() == 3 && args[0] == "--file")
        return runFile(argv[0], QString::fromStdString(args[1]), std::stoi(args[2]));
    int reps = 5;
    bool quick = false;
    QString coreJson;
    std::string only;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--quick")
            quick = true;
        else if (args[i] == "--only" && i + 1 < args.size())
            only = args[++i];
        else if (args[i] == "--reps" && i + 1 < args.size())
            reps = std::stoi(args[++i]);
        else if (args[i] == "--core-json" && i + 1 < args.size())
            coreJson = QString::fromStdString(args[++i]);
    }
    QCoreApplication core(argc, argv);
    return runParent(reps, quick, coreJson, only);
}
