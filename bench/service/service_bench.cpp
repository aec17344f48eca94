// The sign service under load: four lines sending at once (glintsim on four ptys, 57,600
// bit/s), alone and with 100 clients asking for the screens' state the whole time. Reports
// the status requests' latency (p50, p99) and the sends' wall time with the load over the
// same sends without it (goal ≤ 1.05).
#include "BenchClock.h"
#include "BenchLine.h"
#include "screens/SettingsFile.h"

#include <benchmark/benchmark.h>
#include <httplib.h>

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace glint;

namespace {

constexpr int kLines = 4;
constexpr int kClients = 100;

int runToEnd(const std::vector<std::string>& argv)
{
    const int devnull = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = bench::spawn(argv, devnull);
    ::close(devnull);
    int status = -1;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Service {
    pid_t pid = -1;
    int port = 0;
    ~Service() { bench::reap(pid); }
    // "listening on http://127.0.0.1:PORT/" is its first line.
    bool start(const std::vector<std::string>& argv)
    {
        const std::string s = bench::startReadingFirstLine(argv, pid);
        const auto colon = s.rfind(':');
        port = colon != std::string::npos ? std::atoi(s.c_str() + colon + 1) : 0;
        return port > 0;
    }
};

QJsonObject json(const httplib::Result& r)
{
    return r ? QJsonDocument::fromJson(QByteArray::fromStdString(r->body)).object() : QJsonObject();
}

// Sends every screen (one job per line) and waits for the jobs through their event
// streams; the wall time, or a negative number when a job failed.
double sendAll(int port)
{
    httplib::Client c("127.0.0.1", port);
    const double t0 = bench::wallSeconds();
    const QJsonArray jobs = json(c.Post("/api/send", R"({"all":true})", "application/json")).value(QStringLiteral("jobs")).toArray();
    if (jobs.size() != kLines)
        return -1;
    std::vector<std::thread> waits;
    std::atomic<bool> failed{false};
    for (const QJsonValue& j : jobs)
        waits.emplace_back([&, id = j.toObject().value(QStringLiteral("id")).toInteger()] {
            httplib::Client e("127.0.0.1", port);
            e.set_read_timeout(120);
            std::string last;
            e.Get("/api/jobs/" + std::to_string(id) + "/events", [&](const char* d, size_t n) {
                last.append(d, n);
                return true;
            });
            if (last.find("\"state\":\"done\"") == std::string::npos)
                failed = true;
        });
    for (auto& t : waits)
        t.join();
    const double wall = bench::wallSeconds() - t0;
    return failed ? -1 : wall;
}

void BM_StatusRequestsWhileFourLinesSend(benchmark::State& state)
{
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    qputenv("GLINTBOARD_LOCK_DIR", QFile::encodeName(dir.path()));
    bench::Glintsim sims[kLines];
    ScreenTable table;
    std::vector<std::string> service{GLINT_BIN_DIR "/glintboard-service"};
    for (int i = 0; i < kLines; ++i) {
        const std::string card = std::to_string(i + 1) + ":0:256x16";
        if (!sims[i].start({"--card", card, "--line-rate", "57600"})) {
            state.SkipWithError("glintsim did not start");
            return;
        }
        table.addScreen(i + 1, 0, 57600);
        table.at(i).width = 256;
        service.push_back("--port");
        service.push_back("COM" + std::to_string(i + 1) + "=" + sims[i].pty.toStdString());
    }
    const std::string settings = dir.filePath(QStringLiteral("KV1300_LedSetup.ini")).toStdString();
    const std::string project = dir.filePath(QStringLiteral("show.kvl")).toStdString();
    if (!SettingsFile::save(table, QString::fromStdString(settings)).ok) {
        state.SkipWithError("no settings file");
        return;
    }
    const std::string ctl = GLINT_BIN_DIR "/glintctl";
    runToEnd({ctl, "--settings", settings, "project", "new", project});
    for (int i = 1; i <= kLines; ++i) {
        const std::string n = std::to_string(i);
        runToEnd({ctl, "--settings", settings, "strip", "add-set", project, "--screen", n});
        // Eight pages a screen: a send of about a second at 57,600 bit/s.
        if (runToEnd({ctl, "--settings", settings, "strip", "add-text", project, "--screen", n, "--set", "1", "--mode", "graphics",
                      "--text", "第一行\\n第二行\\n第三行\\n第四行\\n第五行\\n第六行\\n第七行\\n第八行"}) != 0) {
            state.SkipWithError("glintctl strip add-text failed");
            return;
        }
    }
    service.insert(service.end(), {"--settings", settings, "--project", project, "--http-port", "0"});
    Service svc;
    if (!svc.start(service)) {
        state.SkipWithError("glintboard-service did not start");
        return;
    }

    double alone = 0, loaded = 0;
    std::vector<double> latencies;
    int runs = 0;
    for (auto _ : state) {
        const double a = sendAll(svc.port);
        std::atomic<bool> sending{true};
        std::vector<std::vector<double>> perClient(kClients);
        std::atomic<int> errors{0};
        std::vector<std::thread> clients;
        for (int k = 0; k < kClients; ++k)
            clients.emplace_back([&, k] {
                // The clients stand for other machines: on this one they must not take the
                // CPU the service's line workers need (they yield as the service's request
                // threads do).
                ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 5);
                httplib::Client c("127.0.0.1", svc.port);
                c.set_read_timeout(30);
                while (sending) {
                    const double t0 = bench::wallSeconds();
                    const auto r = c.Get("/api/screens");
                    if (!r || r->status != 200)
                        ++errors;
                    perClient[size_t(k)].push_back(bench::wallSeconds() - t0);
                }
            });
        // Every client is asking before the sends start.
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        const double l = sendAll(svc.port);
        sending = false;
        for (auto& t : clients)
            t.join();
        if (a < 0 || l < 0 || errors > 0) {
            state.SkipWithError("a send or a status request failed");
            return;
        }
        alone += a;
        loaded += l;
        for (const auto& v : perClient)
            latencies.insert(latencies.end(), v.begin(), v.end());
        ++runs;
    }
    std::sort(latencies.begin(), latencies.end());
    const auto at = [&](double q) { return latencies.empty() ? 0.0 : latencies[size_t(q * double(latencies.size() - 1))]; };
    state.counters["sends_alone_s"] = alone / runs;
    state.counters["sends_loaded_s"] = loaded / runs;
    state.counters["loaded_over_alone"] = loaded / alone;
    state.counters["status_p50_ms"] = at(0.50) * 1000;
    state.counters["status_p99_ms"] = at(0.99) * 1000;
    state.counters["status_requests"] = double(latencies.size()) / runs;
}
BENCHMARK(BM_StatusRequestsWhileFourLinesSend)->Unit(benchmark::kSecond)->Iterations(3)->UseRealTime();

} // namespace
