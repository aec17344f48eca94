/*
 * Carries out card work on a set of screens and reports it in one of two ways. runCards moves the
 * work and its sources into a FleetJob and gives it to a FleetRunner built on this run's port map.
 * Without JSON, the job's callbacks feed one shared Printer during the run; with JSON no callback
 * is set and the output is built from the returned summary. exitFor turns that summary into the
 * exit code.
 */
#include "cli/CardRun.h"

#include "fleet/FleetResults.h"
#include "link/PortMap.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <map>
#include <mutex>

namespace glint::cli {

PortMap portMapOf(Context& ctx)
{
    PortMap m = PortMap::load();
    m.applyOverrides(ctx.portOverrides);
    return m;
}

namespace {

// Texts of the line workers, printed whole and once per screen.
class Printer {
public:
    Printer(QTextStream& out, QTextStream& err) : out_(out), err_(err) {}

    void say(int screen, const QString& text, bool toErr = false)
    {
        if (text.isEmpty())
            return;
        // The lock covers the comparison as well as the write, so workers cannot mix their texts
        // or race on last_.
        std::lock_guard lock(mutex_);
        // Only the screen's previous text counts as a repeat: A, A, B, A prints A, B, A.
        QString& last = last_[screen];
        if (text == last)
            return;
        last = text;
        QTextStream& s = toErr ? err_ : out_;
        s << text << "\n";
        s.flush();
    }
    // The result's texts that the status did not already say.
    void result(const ScreenResult& r, bool toErr)
    {
        say(r.screen, resultText(r), toErr);
        say(r.screen, r.result.message, toErr);
        say(r.screen, r.result.detail, toErr);
    }

private:
    QTextStream& out_;
    QTextStream& err_;
    std::mutex mutex_;
    std::map<int, QString> last_;
};

} // namespace

FleetSummary runCards(Context& ctx, const ScreenTable& table, CardRun run)
{
    const PortMap map = portMapOf(ctx);
    FleetRunner runner(makePortFactory(map, nullptr), SteadyClock::instance(),
                       lineKeyFromPortMap([map](int com) { return map.deviceFor(com); }));
    runner.setScreens(table);

    Printer printer(ctx.out, ctx.err);
    FleetJob job;
    job.screens = run.screens;
    job.work = std::move(run.work);
    job.programs = std::move(run.programs);
    job.graphicText = std::move(run.graphicText);
    if (!run.json) {
        // The callbacks refer to printer and run by reference, so they are valid only until this
        // function returns.
        job.callbacks.status = [&](int s, const QString& text) { printer.say(s, text); };
        if (run.progress)
            job.callbacks.progress = [&](int s, int, const QString& text) { printer.say(s, text); };
        job.callbacks.screenDone = [&](const ScreenResult& r) { printer.result(r, run.elsewhere && run.elsewhere(r)); };
    }
    const FleetSummary summary = runner.run(std::move(job));

    if (run.json) {
        QJsonArray all;
        for (const ScreenResult& r : summary.results) {
            QJsonObject o = resultJson(r);
            if (run.moreJson)
                run.moreJson(r, o);
            all.append(o);
        }
        // The bare object needs exactly one result; with none or several, even a single-screen
        // verb prints the array.
        const QJsonDocument doc = run.single && all.size() == 1 ? QJsonDocument(all.first().toObject()) : QJsonDocument(all);
        ctx.out << QString::fromUtf8(doc.toJson(QJsonDocument::Indented));
    } else if (summary.results.size() > 1) {
        // After several screens the last one's text must not stand for the whole run.
        const QString left = notDoneText(summary, run.send);
        if (!left.isEmpty())
            ctx.out << left << "\n";
    }
    ctx.out.flush();
    return summary;
}

int exitFor(const FleetSummary& summary) { return summary.allOk() ? Done : Failed; }

} // namespace glint::cli
