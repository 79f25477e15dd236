// sondavo-parts-bench FILE [PARTS] [lossless|mp3|silences] [RUNS] [CLI]: "Save parts…" from the main
// window against `sondavo-cli split` of the same parts, alternating, RUNS times each (3 by
// default). The window opens FILE, gets PARTS equal parts (20 by default) and saves them
// in the format named (lossless: "Lossless (as source)"; mp3: MP3 at the window's
// settings at start, 128 kbps) into a fresh folder, while an event-loop latency probe
// watches the user-interface thread; the command line (CLI, by default sondavo-cli
// beside this program's build) splits at the same frames with the same format. With
// "silences" the window's "Find silences…" (split's defaults) is set against
// `sondavo-cli split --silence --dry-run --json` instead (and the parts both find are
// compared frame for frame). Prints each run's seconds, the probe's figures and the
// ratio of the medians.

#include "LatencyProbe.h"
#include "app/FormMain.h"
#include "app/PartsPane.h"
#include "app/PartsSaveDialog.h"
#include "controls/WaveView.h"
#include "session/SessionParts.h"
#include "settings/Shell.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

namespace {

// Answers every dialog at once: nothing chosen, no question taken.
class QuietShell final : public IShell {
public:
    QString openFileName(QWidget*, const QString&, const QStringList&) override { return {}; }
    QString saveFileName(QWidget*, const QString&, const QString&, const QString&) override { return {}; }
    // Prints what the window would have shown in a message box, so an error it reports during a
    // run shows up in the output instead of being lost.
    void message(QWidget*, QMessageBox::Icon, const QString&, const QString& text) override {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
    }
    bool ask(QWidget*, QMessageBox::Icon, const QString&, const QString&, const QString&,
             const QString&) override {
        return false;
    }
    bool openUrl(const QUrl&) override { return false; }
    void showInFileManager(const QString&) override {}
};

// Runs the event loop, sleeping between events (a loop that polls would keep a core
// busy and slow the workers down).
void runUntil(const std::function<bool()>& done) {
    QTimer tick; // wakes the loop to look at `done` when nothing else does
    tick.start(10);
    // WaitForMoreEvents sleeps until an event arrives; the 10 ms timer above is such an event, so
    // `done` is checked at least about every 10 ms even when the workers post nothing.
    while (!done())
        QApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void runFor(int ms) {
    QElapsedTimer t;
    t.start();
    // Takes whole milliseconds; with `ms` of 0 or less the first check already holds and the call
    // returns without waiting.
    runUntil([&] { return t.elapsed() >= ms; });
}

// Takes a copy so the caller's vector keeps its order. With an even count it takes the upper of
// the two middle values, e.g. sorted {1, 2, 3, 4} gives 3; with none it gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    // Line-buffered, so each run's line appears as soon as it is printed even when a script reads
    // the output through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    if (argc < 2) {
        std::fputs("usage: sondavo-parts-bench FILE [PARTS] [lossless|mp3] [RUNS] [CLI]\n", stderr);
        return 2;
    }
    // Made absolute so the window and the command line, started later through QProcess, get the
    // same full path.
    const QString path = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    // A count that atoi cannot read gives 0, which is raised to 1 part.
    const int count = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
    const bool lossless = argc > 3 && std::strcmp(argv[3], "lossless") == 0;
    // "silences" and "drag" are read from the same argument as "lossless", so at most one of the
    // three is on; any other word, such as "mp3", leaves all three off and the MP3 format chosen.
    const bool silences = argc > 3 && std::strcmp(argv[3], "silences") == 0;
    const bool drag = argc > 3 && std::strcmp(argv[3], "drag") == 0;
    const int runs = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
    // By default the command line is looked for at ../src/sondavo-cli, relative to the folder this
    // program runs from, not to the current folder.
    const QString cli = argc > 5
                            ? QString::fromLocal8Bit(argv[5])
                            : QDir(QCoreApplication::applicationDirPath()).filePath("../src/sondavo-cli");
    QuietShell shell;
    setShell(&shell);
    QTemporaryDir work;
    // The work folder is removed at exit unless SONDAVO_BENCH_KEEP is set to something non-empty.
    work.setAutoRemove(qEnvironmentVariableIsEmpty("SONDAVO_BENCH_KEEP"));
    FormMainParts parts = FormMainParts::standard();
    // The peak cache, the parts store and the app folder all lie inside the work folder.
    parts.peakCacheFolder = work.filePath("peaks");
    parts.partsStoreFolder = work.filePath("parts");
    parts.appFolder = work.path();
    FormMain form(parts);
    form.show();
    form.ComboFormat->setCurrentIndex(form.ComboFormat->findText(
        lossless ? QStringLiteral("Lossless (as source)") : QStringLiteral("MP3")));
    form.openSource(path);
    // The open finishes in the background; the loop runs until the window no longer reports it as
    // opening.
    runUntil([&] { return !form.opening(); });
    if (!form.session().isOpen()) {
        std::fprintf(stderr, "the window did not open %s\n", argv[1]);
        return 1;
    }
    const Frames length = form.session().length();
    QStringList points;
    std::vector<SessionPart> list;
    for (int i = 0; i < count; ++i) {
        // Integer division spreads the length evenly and makes neighbouring parts share an edge:
        // for length 1000 and 3 parts the parts are 0–333, 333–666 and 666–1000, so the last one
        // always ends exactly at the length.
        const Frames begin = length * i / count;
        const Frames end = length * (i + 1) / count;
        list.push_back(SessionPart{begin, end, {}, {}});
        // Only the inner edges become split points, so for the same 3 parts the command gets
        // "333,666".
        if (i > 0)
            points << QString::number(begin);
    }
    form.parts().replaceAll(list);
    // The waveform's peaks fill in meanwhile (SONDAVO_BENCH_SETTLE ms, 1500 by default).
    runFor(qEnvironmentVariableIsSet("SONDAVO_BENCH_SETTLE")
               ? qEnvironmentVariableIntValue("SONDAVO_BENCH_SETTLE")
               : 1500);
    // Lossless output keeps the source's own suffix in lower case; otherwise every part is named
    // .mp3.
    const QString ext = lossless ? QFileInfo(path).suffix().toLower() : QStringLiteral("mp3");
    std::printf("%s: %d parts, %s, %d alternating runs each\n", qPrintable(QFileInfo(path).fileName()), count,
                silences   ? "finding silences"
                : lossless ? "lossless"
                           : "MP3",
                runs);

    LatencyProbe probe;
    std::vector<double> window;
    std::vector<double> command;
    for (int run = 1; drag && run <= runs; ++run) {
        // The middle part's end dragged over 200 places, each shown before the next.
        const std::size_t middle = form.parts().count() / 2;
        form.partsPane().table()->selectRow(static_cast<int>(middle));
        runFor(200);
        const SessionPart part = form.parts().at(middle);
        // The press and the release go to the waveform view around the moves, so it sees the moves
        // as one held drag; only the press and release use this point.
        const QPointF at(10, form.wvPosition->height() / 2.0);
        QMouseEvent press(QEvent::MouseButtonPress, at, form.wvPosition->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, form.wvPosition->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        probe.start();
        QElapsedTimer clock;
        clock.start();
        QApplication::sendEvent(form.wvPosition, &press);
        // A 400th of the part's length, at least one frame, so the 200 moves pull the end back by
        // about half the part: a part of 44100 frames gets a step of 110 and ends 22000 frames
        // earlier.
        const Frames step = std::max<Frames>((part.end - part.begin) / 400, 1);
        for (int i = 1; i <= 200; ++i) {
            form.SetSelectionFrames(part.begin, part.end - i * step);
            // Five milliseconds of event loop after each move lets the window show it before the
            // next one.
            runFor(5);
        }
        QApplication::sendEvent(form.wvPosition, &release);
        runFor(50);
        probe.stop();
        std::printf("run %d: 200 moves of an edge among %zu parts in %.2f s, the part now ends at %lld\n",
                    run, form.parts().count(), clock.nsecsElapsed() / 1e9,
                    static_cast<long long>(form.parts().at(middle).end));
        probe.print("drag");
        form.parts().undo();
    }
    // Drag mode ends after its runs, without the window against command line comparison or the
    // medians.
    if (drag)
        return 0;
    for (int run = 1; silences && run <= runs; ++run) {
        probe.start();
        QElapsedTimer clock;
        clock.start();
        form.partsPane().findSilences({});
        runUntil([&] { return !form.partsPane().searching(); });
        const double seconds = clock.nsecsElapsed() / 1e9;
        probe.stop();
        window.push_back(seconds);
        // Copied before dropProposals clears them, for the comparison with the command's parts
        // below.
        const std::vector<parts::Part> proposed = form.partsPane().proposals();
        std::printf("run %d: window  %.2f s, %zu parts proposed\n", run, seconds, proposed.size());
        probe.print("find");
        form.partsPane().dropProposals();
        QProcess process;
        clock.start();
        process.start(cli, {QStringLiteral("split"), path, QStringLiteral("--silence"),
                            QStringLiteral("--dry-run"), QStringLiteral("--json")});
        // Waits without a timeout; the probe is already stopped, since no events are handled while
        // the command runs.
        process.waitForFinished(-1);
        const double cliSeconds = clock.nsecsElapsed() / 1e9;
        command.push_back(cliSeconds);
        const QJsonArray theirs = QJsonDocument::fromJson(process.readAllStandardOutput())
                                      .object()
                                      .value(QStringLiteral("parts"))
                                      .toArray();
        // The counts must match before any frames are compared, and the loop stops at the first
        // part whose begin or end differs. Output that is not JSON with a "parts" array reads as
        // no parts.
        bool same = static_cast<std::size_t>(theirs.size()) == proposed.size();
        for (qsizetype i = 0; same && i < theirs.size(); ++i) {
            const QJsonObject part = theirs.at(i).toObject();
            const parts::Part& mine = proposed[static_cast<std::size_t>(i)];
            same = part.value(QStringLiteral("begin")).toInteger() == mine.begin &&
                   part.value(QStringLiteral("end")).toInteger() == mine.end;
        }
        std::printf("run %d: command %.2f s, exit %d, %d parts, %s\n", run, cliSeconds, process.exitCode(),
                    static_cast<int>(theirs.size()), same ? "the same frames" : "OTHER FRAMES");
        if (!same)
            return 1;
    }
    for (int run = 1; !silences && run <= runs; ++run) {
        const QString outWindow = work.filePath(QStringLiteral("window%1").arg(run));
        // The inner timer is queued before CmdSaveParts_Click runs; if that click opens the
        // PartsSaveDialog modally, the dialog's own event loop fires the timer, which fills it in
        // and accepts it. If no such dialog is active, it does nothing.
        QTimer::singleShot(0, &form, [&] {
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<PartsSaveDialog*>(QApplication::activeModalWidget());
                if (!dialog)
                    return;
                dialog->TextFolder->setText(outWindow);
                // The same name pattern the command line gets with -o below, so both folders hold
                // files named alike.
                dialog->ComboTemplate->setEditText(QStringLiteral("{n:02}.{ext}"));
                dialog->accept();
            });
            form.CmdSaveParts_Click();
        });
        runFor(1);
        probe.start();
        QElapsedTimer clock;
        clock.start();
        // First waits for the cut to start, at most 5 s from the click; if it never starts, the
        // second wait returns at once and the run counts about 5 s.
        runUntil([&] { return form.session().cutRunning() || clock.elapsed() >= 5000; });
        runUntil([&] { return !form.session().cutRunning(); });
        const double seconds = clock.nsecsElapsed() / 1e9;
        probe.stop();
        // Counts the files in the folder; the count is printed, not checked against the number of
        // parts.
        const int written = static_cast<int>(QDir(outWindow).entryList(QDir::Files).size());
        window.push_back(seconds);
        std::printf("run %d: window  %.2f s, %d files\n", run, seconds, written);
        probe.print("save");

        const QString outCli = work.filePath(QStringLiteral("cli%1").arg(run));
        QDir().mkpath(outCli);
        // The command gets the same inner edges as the window's parts, so both cut at the same
        // frames.
        QStringList args{QStringLiteral("split"), path,
                         QStringLiteral("--at"),  points.join(QLatin1Char(',')),
                         QStringLiteral("-o"),    QDir(outCli).filePath(QStringLiteral("{n:02}.") + ext)};
        if (lossless)
            args << QStringLiteral("--lossless");
        else
            args << QStringLiteral("--format") << QStringLiteral("mp3");
        QProcess process;
        clock.start();
        process.start(cli, args);
        process.waitForFinished(-1);
        const double cliSeconds = clock.nsecsElapsed() / 1e9;
        command.push_back(cliSeconds);
        std::printf("run %d: command %.2f s, exit %d, %d files\n", run, cliSeconds, process.exitCode(),
                    static_cast<int>(QDir(outCli).entryList(QDir::Files).size()));
        if (process.exitCode() != 0)
            std::fprintf(stderr, "%s\n", process.readAllStandardError().constData());
        if (qEnvironmentVariableIsEmpty("SONDAVO_BENCH_KEEP")) {
            QDir(outWindow).removeRecursively();
            QDir(outCli).removeRecursively();
        } else {
            std::printf("kept %s and %s\n", qPrintable(outWindow), qPrintable(outCli));
        }
    }
    // Each median is taken on its own, so the ratio is of the two medians, not a median of per-run
    // ratios.
    std::printf("median: window %.2f s, command %.2f s, window / command %.3f\n", median(window),
                median(command), median(window) / median(command));
    // Cleared before `shell` goes out of scope at the end of main.
    setShell(nullptr);
    return 0;
}
