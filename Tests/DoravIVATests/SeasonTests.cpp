/*
 * Runs a list of media files through a season, with an offline echo engine, and checks the state,
 * message and output file each entry ends with. The source files are made once and shared, while
 * settings and translated files are cleared before each test. The tests add files, let the event
 * loop turn until the season has ended, then compare the whole list as one string. A variant
 * engine holds the first file at its start-up check, so that the list can be changed while a job
 * is under way.
 */
#include "DoravIVA/Model/AppState.h"
#include "DoravIVA/Model/Preferences.h"
#include "DoravIVA/Model/Season.h"
#include "Support/Media.h"
#include "Support/SampleVideo.h"
#include "Support/Sandbox.h"
#include "Support/UntilStopped.h"
#include "TalvoKit/Platform/Files.h"
#include "TalvoKit/Translate/Engines/EchoBackend.h"

#include <QtTest>
#include <atomic>

using namespace DoravIVA;
using namespace TalvoKit;
namespace fs = std::filesystem;
using State = Season::Entry::State;

namespace {

// Milliseconds, as Qt's timed checks take them. It is only an upper bound: a wait ends as soon as
// its condition holds.
constexpr int patience = 120000;

/// The echo engine, except that while `stall` is set its start-up check blocks until the job is
/// stopped: a file that only ends by being cancelled.
class StallingEngine : public EchoBackend {
public:
    // `entered` is set before blocking, so a test that sees it knows the job is held here. `stall`
    // is read once per call: clearing it lets later files pass but does not release a call already
    // blocked.
    void preflight(std::stop_token stop) const override {
        if (stall) {
            entered = true;
            TalvoKit::Testing::blockUntilStopped(stop);
        }
    }
    // Mutable because `preflight` is const, and atomic because the test changes it while another
    // thread is blocked in there.
    mutable std::atomic<bool> stall = false;
    mutable std::atomic<bool> entered = false;
};

// Entries keep their list order, so one comparison checks names, order and states together, as in
// "e01.en.srt:Listo, e02.mkv:Necesita que elijas".
QString states(const Season& season) {
    QStringList out;
    for (const auto& entry : season.entries())
        out << QString::fromStdString(entry.file.filename().string() + ":" + Season::label(entry.state));
    return out.join(QStringLiteral(", "));
}

} // namespace

class SeasonTests : public QObject {
    Q_OBJECT

public:
    explicit SeasonTests(QString sandbox) : sandbox_(std::move(sandbox)) {}

private slots:
    void initTestCase() {
        media_ = fs::path(sandbox_.toStdString()) / "media";
        fs::create_directories(media_);
        for (const char* name : {"e01.en.srt", "e03.en.srt", "e04.en.srt"})
            Files::write(media_ / name, TalvoKit::Testing::sampleSubRip);
        // Only a French track: the automatic pick finds nothing to translate from English.
        Files::write(media_ / "french.srt", "1\n00:00:01,000 --> 00:00:02,000\nBonjour.\n");
        QVERIFY_THROWS_NO_EXCEPTION(TalvoKit::Testing::SampleVideo()
                                        .track({.file = media_ / "french.srt", .language = "fre"})
                                        .write(media_ / "e02.mkv"));
    }

    // Qt Test calls this before each test function. An output left by an earlier test would
    // otherwise satisfy a later check that the file exists.
    void init() {
        DoravIVA::Testing::Sandbox::clearSettings();
        Preferences().setProvider(Provider::echo());
        for (const auto& entry : fs::directory_iterator(media_))
            if (entry.path().string().find(".es.") != std::string::npos)
                fs::remove(entry.path());
    }

    void eachFileRunsInTurnAndOneThatNeedsAPersonWaitsWithTheReason() {
        const Preferences preferences;
        AppState state;
        Season season(state, preferences);
        season.add({media_ / "e01.en.srt", media_ / "e02.mkv", media_ / "e03.en.srt"});
        QVERIFY(season.active() && !season.ended());
        // Checked before any event loop turn: `add` itself starts the first file.
        QCOMPARE(season.entries()[0].state, State::running);
        QTRY_VERIFY_WITH_TIMEOUT(season.ended(), patience);

        QCOMPARE(states(season), "e01.en.srt:Listo, e02.mkv:Necesita que elijas, e03.en.srt:Listo");
        const auto& waiting = season.entries()[1];
        QVERIFY2(waiting.message.starts_with("No hay una pista en inglés para elegir sola"),
                 waiting.message.c_str());
        QVERIFY(!waiting.result);
        for (const char* name : {"e01.es.srt", "e03.es.srt"})
            QVERIFY2(fs::exists(media_ / name), name);
        QCOMPARE(season.entries()[2].result->outputPath, media_ / "e03.es.srt");
        QVERIFY2(season.totalTokens().empty(), "the offline engine counts no tokens");
    }

    void pendingFilesCanBeRemovedAndTheCurrentOneCancelled() {
        const Preferences preferences;
        const auto engine = std::make_shared<StallingEngine>();
        engine->stall = true;
        AppState state({.makeEngine = [engine](const EngineConfiguration&) { return engine; }});
        Season season(state, preferences);
        season.add({media_ / "e01.en.srt", media_ / "e03.en.srt", media_ / "e04.en.srt"});
        QTRY_VERIFY_WITH_TIMEOUT(engine->entered, patience);
        // Index 1 is still e03 afterwards; had e01 gone, the next call would remove e04.
        season.remove(0); // running: stays
        season.remove(1);
        QCOMPARE(states(season), "e01.en.srt:Traduciendo, e04.en.srt:En espera");

        // Cleared before cancelling, or e04 could block in its own start-up check and the season
        // would not end.
        engine->stall = false;
        season.cancelCurrent();
        QTRY_VERIFY_WITH_TIMEOUT(season.ended(), patience);
        QCOMPARE(states(season), "e01.en.srt:Cancelado, e04.en.srt:Listo");
        QVERIFY(!fs::exists(media_ / "e01.es.srt"));
        QVERIFY2(!fs::exists(media_ / "e03.es.srt"), "a removed file is never translated");
        QVERIFY(fs::exists(media_ / "e04.es.srt"));

        season.add({media_ / "e03.en.srt"});
        QCOMPARE(season.entries().size(), 1U); // a new list replaces one that ended
        QTRY_VERIFY_WITH_TIMEOUT(season.ended(), patience);
        QCOMPARE(states(season), "e03.en.srt:Listo");
    }

private:
    QString sandbox_;
    fs::path media_;
};

DORAVIVA_SANDBOXED_TEST_MAIN(SeasonTests)
#include "SeasonTests.moc"
