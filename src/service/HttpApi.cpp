/*
 * Turns HTTP requests into calls on the sign service and its results into JSON. The constructor
 * sets the limits and registers the routes; bind() must succeed before serve() listens, and stop()
 * ends the listener and the running event streams. Every route goes through admit() first, which
 * either writes the refusal itself or names the caller for the handler. Work sent to the screens
 * is answered with 202 and its jobs, whose progress a client can then follow as an event stream.
 * The open streams share one counter, which keeps them within the configured limit.
 */
#include "service/HttpApi.h"

#include "service/HttpServer.h"
#include "service/RefusalLog.h"
#include "service/RequestFields.h"
#include "service/SignService.h"

#include <httplib.h>

#include <QFile>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>

#include <sys/socket.h>

namespace glint::service {
namespace {

constexpr int kMaxText = 8192;
// Added to the body limit for the size of a whole request, so a body of full size still leaves
// room for its headers.
constexpr size_t kMaxHeadBytes = 64 * 1024;

// The compact form holds no line breaks. sendEvents() depends on that, because a data line of an
// event ends at the first newline.
std::string compact(const QJsonObject& o) { return QJsonDocument(o).toJson(QJsonDocument::Compact).toStdString(); }

void json(httplib::Response& res, int status, const QJsonObject& o)
{
    res.status = status;
    res.set_content(compact(o), "application/json; charset=utf-8");
}

// Gives clients a fixed word to test beside the message meant for people. Statuses not listed fall
// into two groups: 502 becomes "internal", 405 becomes "error".
QString errorCodeFor(int status)
{
    switch (status) {
    case 400: return QStringLiteral("bad-request");
    case 401: return QStringLiteral("unauthorized");
    case 403: return QStringLiteral("forbidden");
    case 404: return QStringLiteral("not-found");
    case 409: return QStringLiteral("conflict");
    case 413: return QStringLiteral("too-large");
    case 415: return QStringLiteral("unsupported-media-type");
    case 422: return QStringLiteral("refused");
    case 503: return QStringLiteral("unavailable");
    default: return status >= 500 ? QStringLiteral("internal") : QStringLiteral("error");
    }
}

QJsonObject errorJson(int status, const QString& message)
{
    return QJsonObject{{QStringLiteral("error"), message}, {QStringLiteral("code"), errorCodeFor(status)}};
}

void error(httplib::Response& res, int status, const QString& message)
{
    // A caller that wants another delay must set the header before calling, as sendEvents() does
    // with 2 seconds.
    if (status == 503 && !res.has_header("Retry-After"))
        res.set_header("Retry-After", "5");
    json(res, status, errorJson(status, message));
}

// Empty on overflow too: the route patterns accept any run of digits, so 99999999999 reaches this
// function and must not wrap into a valid number.
std::optional<int> number(const std::string& s)
{
    bool ok = false;
    const int n = QString::fromStdString(s).toInt(&ok);
    return ok ? std::optional<int>(n) : std::nullopt;
}

// A missing resource and an empty one give the same empty result, which the asset route answers
// with 404.
QByteArray resource(const QString& name)
{
    QFile f(QStringLiteral(":/service/") + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Takes the port off a Host header: "localhost:8080" gives "localhost" and "[::1]:8080" gives
// "::1". Brackets are handled first, since the colons inside an IPv6 address would otherwise be
// taken for the one before the port.
QString hostPart(const std::string& hostHeader)
{
    QString h = QString::fromStdString(hostHeader).trimmed().toLower();
    if (h.startsWith(QLatin1Char('['))) {
        const qsizetype end = h.indexOf(QLatin1Char(']'));
        return end > 0 ? h.mid(1, end - 1) : h;
    }
    const qsizetype colon = h.lastIndexOf(QLatin1Char(':'));
    return colon >= 0 ? h.left(colon) : h;
}

} // namespace

// Only literal addresses count, as QHostAddress looks up no names. "localhost" therefore gives
// false, and admit() tests for that name itself.
bool HttpApi::isLoopback(const QString& address)
{
    const QHostAddress a(address);
    return !a.isNull() && a.isLoopback();
}

// RefusalLog is given log_, not the parameter, which has been moved from by then. Members are
// initialized in the order of their declaration, so log_ must stay declared ahead of refusals_.
HttpApi::HttpApi(SignService& service, ListenOptions options, std::function<void(const QString&)> log)
    : service_(service), options_(std::move(options)), log_(std::move(log)), refusals_(std::make_unique<RefusalLog>(log_))
{
    ConnectionLimits limits;
    // A request's head (a browser's is a few hundred bytes) and its body.
    limits.requestBytes = options_.maxBodyBytes + kMaxHeadBytes;
    limits.requestTime = options_.requestTime;
    limits.readTimeout = std::chrono::seconds(10);
    // Event streams hold a thread each while they run; status requests need their own.
    server_ = std::make_unique<HttpServer>(limits, size_t(options_.maxEventStreams) + 16);
    needsToken_ = !isLoopback(options_.address);
    server_->set_payload_max_length(options_.maxBodyBytes);
    server_->set_keep_alive_max_count(100);
    // Answers can carry the token (/api/session) or a state that soon changes, so no-store keeps
    // them out of caches. These headers go on every answer, errors included.
    server_->set_default_headers({{"Cache-Control", "no-store"},
                                  {"X-Content-Type-Options", "nosniff"},
                                  {"Referrer-Policy", "no-referrer"},
                                  {"X-Frame-Options", "DENY"}});
    // httplib calls this for statuses of 400 and above, also for those the routes set through
    // error(). Their JSON is already in the body and must stay, so only refusals made by the
    // library itself, such as an unknown path, are filled in here.
    server_->set_error_handler([](const httplib::Request&, httplib::Response& res) {
        if (!res.body.empty())
            return;
        if (res.status == 413)
            error(res, 413, QStringLiteral("请求内容过大"));
        else if (res.status == 404)
            error(res, 404, QStringLiteral("没有这个地址"));
        else
            error(res, res.status, QStringLiteral("请求有误"));
    });
    // An exception leaving a route becomes a fixed message; what it said is not passed to the
    // client.
    server_->set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr) {
        error(res, 500, QStringLiteral("服务内部错误"));
    });
    routes();
}

HttpApi::~HttpApi() { stop(); }

// Returns the port really in use, which matters with port 0, where the system picks one. The
// address and token checks come before any socket is bound, so a refused configuration never
// listens.
Result<int> HttpApi::bind()
{
    const QHostAddress a(options_.address);
    if (a.isNull())
        return Status::failure(QStringLiteral("监听地址%1不是IP地址").arg(options_.address));
    // admit() uses options_.tokens without a null check whenever a token is needed. This refusal
    // is what guarantees that they are there.
    if (needsToken_ && (!options_.tokens || options_.tokens->tokens().empty()))
        return Status::failure(QStringLiteral("在%1上监听需要访问令牌").arg(options_.address));
    // The family has to be set before binding, since that is when the socket is created.
    if (a.protocol() == QAbstractSocket::IPv6Protocol)
        server_->set_address_family(AF_INET6);
    const std::string host = options_.address.toStdString();
    if (options_.port == 0) {
        port_ = server_->bind_to_any_port(host);
        if (port_ <= 0)
            return Status::failure(QStringLiteral("无法在%1上监听").arg(options_.address));
    } else {
        if (!server_->bind_to_port(host, options_.port))
            return Status::failure(QStringLiteral("无法在%1端口%2上监听（端口被占用或没有权限）").arg(options_.address).arg(options_.port));
        port_ = options_.port;
    }
    server_->widenBacklog();
    return port_;
}

// Blocks the calling thread until the server is stopped, so stop() has to come from another one.
bool HttpApi::serve() { return server_->listen_after_bind(); }

void HttpApi::stop()
{
    // The flag goes first, so that a stream coming out of its wait sees it and ends instead of
    // waiting again. The destructor calls stop() as well, so a second call after an explicit one
    // is normal.
    stopping_ = true;
    if (server_) {
        server_->wakeConnections();
        server_->stop();
    }
}

// An empty result means that res already holds the refusal and the route must not run. The checks
// go from origin and host name to content type and token. With changes set, two more demands
// apply: a JSON body and, where tokens are needed, the bearer header.
std::optional<HttpApi::Caller> HttpApi::admit(const httplib::Request& req, httplib::Response& res, bool changes)
{
    const QString where = QStringLiteral("%1 %2 %3").arg(QString::fromStdString(req.remote_addr),
                                                         QString::fromStdString(req.method), QString::fromStdString(req.path));
    // A page of another site may send a request here but must never act: a request that
    // names another origin is refused, and on loopback only our own host names are served
    // (a rebound DNS name is someone else's page).
    // (https: the page came through a reverse proxy that passes the Host header on.)
    const std::string host = req.get_header_value("Host");
    const std::string origin = req.get_header_value("Origin");
    if (req.has_header("Origin") && origin != "http://" + host && origin != "https://" + host) {
        refusals_->refused(QStringLiteral("403 (另一来源) %1").arg(where));
        error(res, 403, QStringLiteral("不接受其他网站的请求"));
        return std::nullopt;
    }
    if (!needsToken_) {
        const QString h = hostPart(host);
        // An absent Host header leaves h empty, which is no loopback address, so it is refused as
        // well.
        if (!(h == QLatin1String("localhost") || isLoopback(h))) {
            refusals_->refused(QStringLiteral("403 (主机名%1) %2").arg(h, where));
            error(res, 403, QStringLiteral("只接受本机地址的请求"));
            return std::nullopt;
        }
    }
    // Only the start is compared, so "application/json; charset=utf-8" passes. An HTML form cannot
    // send this type, and a script of another site must first ask with a preflight request, for
    // which no route is registered.
    if (changes && req.get_header_value("Content-Type").rfind("application/json", 0) != 0) {
        error(res, 415, QStringLiteral("请求内容应为application/json"));
        return std::nullopt;
    }
    // Without tokens there is nobody to tell apart, so the jobs of all such callers are started
    // under the name "local".
    if (!needsToken_)
        return Caller{QStringLiteral("local"), false};

    const std::string auth = req.get_header_value("Authorization");
    std::optional<QString> who;
    bool basic = false;
    // The scheme is matched with its capital letter and one space; the 7 characters are cut off
    // and the rest is compared as the token.
    if (auth.rfind("Bearer ", 0) == 0) {
        who = options_.tokens->match(QByteArray::fromStdString(auth.substr(7)).trimmed());
    } else if (auth.rfind("Basic ", 0) == 0) {
        // A browser asks for the token once (user name: anything, password: the token).
        const QByteArray pair = QByteArray::fromBase64(QByteArray::fromStdString(auth.substr(6)).trimmed());
        // The first colon separates the two, so a token may itself contain colons: "me:ab:c"
        // presents "ab:c". Without a colon who stays empty and the request ends as 401.
        const qsizetype colon = pair.indexOf(':');
        if (colon >= 0)
            who = options_.tokens->match(pair.mid(colon + 1));
        basic = true;
    }
    if (!who) {
        refusals_->refused(QStringLiteral("401 %1").arg(where));
        // This challenge makes a browser ask for the password. A missing, malformed or unknown
        // token gets the same answer, so the client is not told which it was.
        res.set_header("WWW-Authenticate", "Basic realm=\"glintboard-service\", charset=\"UTF-8\"");
        error(res, 401, QStringLiteral("需要访问令牌"));
        return std::nullopt;
    }
    // A browser sends Basic credentials with requests other sites make it send: they may
    // read, never change anything. Changes need the bearer header, which no other site can add.
    if (basic && changes) {
        refusals_->refused(QStringLiteral("401 (Basic用于修改) %1").arg(where));
        // No challenge header goes with this one: the token was right, and asking the browser for
        // it again would not help.
        error(res, 401, QStringLiteral("修改请求需要Authorization: Bearer令牌"));
        return std::nullopt;
    }
    return Caller{*who, basic};
}

void HttpApi::get(const char* pattern, Route route)
{
    // The handler keeps its own copy of route, because it runs long after this call has returned.
    // When admit() gives no caller, the refusal in res stands as the answer.
    server_->Get(pattern, [this, route](const httplib::Request& req, httplib::Response& res) {
        if (const auto caller = admit(req, res, false))
            route(req, res, *caller);
    });
}

// put selects PUT, which the two text routes use; the routes that send or command use POST.
void HttpApi::change(const char* pattern, bool put, Route route)
{
    auto handler = [this, route](const httplib::Request& req, httplib::Response& res) {
        if (const auto caller = admit(req, res, true))
            route(req, res, *caller);
    };
    if (put)
        server_->Put(pattern, handler);
    else
        server_->Post(pattern, handler);
}

void HttpApi::routes()
{
    struct Asset {
        const char* path;
        const char* file;
        const char* type;
    };
    static const Asset assets[] = {{"/", "index.html", "text/html; charset=utf-8"},
                                   {"/app.js", "app.js", "text/javascript; charset=utf-8"},
                                   {"/style.css", "style.css", "text/css; charset=utf-8"},
                                   {"/api/openapi.json", "openapi.json", "application/json; charset=utf-8"}};
    // The page's own files pass admit() too, so opening "/" on a listener that needs tokens
    // already brings up the browser's password prompt.
    for (const Asset& a : assets) {
        const std::string file = a.file, type = a.type;
        get(a.path, [file, type](const httplib::Request&, httplib::Response& res, const Caller&) {
            const QByteArray body = resource(QString::fromStdString(file));
            if (body.isEmpty())
                return error(res, 404, QStringLiteral("没有这个地址"));
            // Scripts and styles must come from this origin, so inline ones in the page would not
            // run. Images may also be blob: addresses, which a script makes from data it has
            // fetched.
            res.set_header("Content-Security-Policy", "default-src 'self'; img-src 'self' blob:; frame-ancestors 'none'");
            res.set_content(body.toStdString(), type);
        });
    }

    get("/api/session", [this](const httplib::Request& req, httplib::Response& res, const Caller& c) {
        QJsonObject o{{QStringLiteral("who"), c.who}, {QStringLiteral("tokenRequired"), needsToken_}};
        // A page that came in with Basic credentials needs the token as a bearer header for
        // its changes. Only a page of this origin can read the answer.
        if (c.basic) {
            // admit() has just matched this same header, so the prefix, the colon and the token
            // are known to be there and are not checked again.
            const std::string auth = req.get_header_value("Authorization");
            const QByteArray pair = QByteArray::fromBase64(QByteArray::fromStdString(auth.substr(6)).trimmed());
            o.insert(QStringLiteral("token"), QString::fromLatin1(pair.mid(pair.indexOf(':') + 1)));
        }
        json(res, 200, o);
    });

    get("/api/screens", [this](const httplib::Request&, httplib::Response& res, const Caller&) {
        json(res, 200, QJsonObject{{QStringLiteral("screens"), service_.screensJson()}});
    });
    get(R"(/api/screens/(\d+))", [this](const httplib::Request& req, httplib::Response& res, const Caller&) {
        const auto n = number(req.matches[1]);
        // Screens count from 1 in addresses and from 0 in the service: /api/screens/3 asks for
        // index 2. A number too large for an int never reaches the service.
        const auto o = n ? service_.screenJson(*n - 1) : std::nullopt;
        if (!o)
            return error(res, 404, QStringLiteral("没有%1号显示屏").arg(QString::fromStdString(req.matches[1])));
        json(res, 200, *o);
    });
    get(R"(/api/screens/(\d+)/previews/(\d+)\.png)", [this](const httplib::Request& req, httplib::Response& res, const Caller&) {
        const auto n = number(req.matches[1]), k = number(req.matches[2]);
        const auto png = n && k ? service_.previewPng(*n - 1, *k - 1) : std::nullopt;
        if (!png || png->isEmpty())
            return error(res, 404, QStringLiteral("没有这张预览图"));
        res.set_content(png->toStdString(), "image/png");
    });

    // A change, and the send of its screen when asked for.
    auto answer = [this](httplib::Response& res, const Outcome<QJsonObject>& out, int screen, bool send, const Caller& c) {
        // out is the result of a change already tried. A refusal ends here before any send;
        // without one, out.value is read unchecked, so it must be set.
        if (out.refusal)
            return error(res, out.refusal->httpStatus, out.refusal->message);
        QJsonObject o{{QStringLiteral("screen"), *out.value}};
        if (send) {
            const auto jobs = service_.send(screen, c.who);
            if (jobs.refusal) {
                // The change stands (it is saved); only its send was refused.
                QJsonObject e = errorJson(jobs.refusal->httpStatus, jobs.refusal->message);
                e.insert(QStringLiteral("screen"), *out.value);
                return json(res, jobs.refusal->httpStatus, e);
            }
            QJsonArray list;
            for (uint64_t id : *jobs.value)
                list.append(SignService::jobJson(*service_.jobs().job(id)));
            o.insert(QStringLiteral("jobs"), list);
            // 202 because the sending goes on after this answer; the ids in the jobs let the
            // client follow it.
            return json(res, 202, o);
        }
        json(res, 200, o);
    };

    change(R"(/api/screens/(\d+)/sets/(\d+)/text)", true, [this, answer](const httplib::Request& req, httplib::Response& res, const Caller& c) {
        const auto n = number(req.matches[1]), k = number(req.matches[2]);
        RequestFields f(req.body);
        StripTextChange ch;
        const auto text = f.string("text", kMaxText);
        const auto mode = f.string("mode", 16);
        ch.singleLine = f.boolean("singleLine");
        ch.lineSpacing = f.integer("lineSpacing", 0, 64);
        ch.effectKind = f.integer("effectKind", 0, 1);
        ch.effectColor = f.integer("effectColor", 0, 3);
        const bool send = f.boolean("send").value_or(false);
        // One question covers all the fields read above, so it must come after the last of them
        // and before any value is used.
        if (const QString p = f.problem(); !p.isEmpty())
            return error(res, 400, p);
        if (!text)
            return error(res, 400, QStringLiteral("缺少字段text"));
        if (mode && *mode != QLatin1String("font") && *mode != QLatin1String("graphics"))
            return error(res, 400, QStringLiteral("字段mode应为font或graphics"));
        ch.text = *text;
        // When mode is left out, textMode stays as StripTextChange starts it.
        if (mode)
            ch.textMode = *mode == QLatin1String("graphics") ? 1 : 0;
        // A screen number that did not fit an int becomes index -1 here, and the service gives the
        // answer. Unlike the screen and preview numbers, the set number is passed on as it stands
        // in the address.
        const int screen = n.value_or(0) - 1;
        answer(res, service_.setStripText(screen, k.value_or(0), ch), screen, send, c);
    });

    change(R"(/api/screens/(\d+)/area/text)", true, [this, answer](const httplib::Request& req, httplib::Response& res, const Caller& c) {
        const auto n = number(req.matches[1]);
        RequestFields f(req.body);
        AreaTextChange ch;
        const auto text = f.string("text", kMaxText);
        ch.item = f.integer("item", 1, 255);
        // A missing color becomes 1 at once, whereas the neighbouring fields stay unset when the
        // request leaves them out.
        ch.color = f.integer("color", 0, 3).value_or(1);
        ch.face = f.string("face", 64);
        ch.pointSize = f.integer("size", 6, 128);
        ch.background = f.integer("background", 0, 3);
        ch.lineSpacing = f.integer("lineSpacing", 0, 80);
        ch.effectKind = f.integer("effectKind", 0, 1);
        ch.effectColor = f.integer("effectColor", 0, 3);
        ch.verticalCenter = f.boolean("center");
        ch.singleLine = f.boolean("singleLine");
        // Page attributes are checked by the area's own rules.
        ch.effect = f.integer("effect", INT_MIN, INT_MAX);
        ch.speed = f.integer("speed", INT_MIN, INT_MAX);
        ch.dwell = f.integer("dwell", INT_MIN, INT_MAX);
        ch.clearFirst = f.integer("clear", INT_MIN, INT_MAX);
        const bool send = f.boolean("send").value_or(false);
        if (const QString p = f.problem(); !p.isEmpty())
            return error(res, 400, p);
        if (!text)
            return error(res, 400, QStringLiteral("缺少字段text"));
        ch.text = *text;
        const int screen = n.value_or(0) - 1;
        answer(res, service_.setAreaText(screen, ch), screen, send, c);
    });

    auto jobsAnswer = [this](httplib::Response& res, const Outcome<std::vector<uint64_t>>& out) {
        if (out.refusal)
            return error(res, out.refusal->httpStatus, out.refusal->message);
        // A job that can no longer be looked up is left out, so the list may be shorter than the
        // ids returned.
        QJsonArray list;
        for (uint64_t id : *out.value)
            if (const auto j = service_.jobs().job(id))
                list.append(SignService::jobJson(*j));
        json(res, 202, QJsonObject{{QStringLiteral("jobs"), list}});
    };
    // {screen: N} or {all: true}; the request's problem, when it has one (read its other
    // fields first).
    auto target = [](RequestFields& f, std::optional<int>& screen) -> QString {
        const auto n = f.integer("screen", 1, 128);
        const bool all = f.boolean("all").value_or(false);
        // The request counts from 1, so 128 becomes index 127. An empty screen means all of them
        // to the service.
        screen = n ? std::optional<int>(*n - 1) : std::nullopt;
        if (n && all)
            return QStringLiteral("screen和all只能给一个");
        // Asked only while the fields have no problem yet, so that a screen that was given but
        // refused is not reported as missing.
        if (!n && !all && f.problem().isEmpty())
            return QStringLiteral("需要screen或all");
        return f.problem();
    };
    change("/api/send", false, [this, jobsAnswer, target](const httplib::Request& req, httplib::Response& res, const Caller& c) {
        RequestFields f(req.body);
        std::optional<int> screen;
        if (const QString problem = target(f, screen); !problem.isEmpty())
            return error(res, 400, problem);
        jobsAnswer(res, service_.send(screen, c.who));
    });
    change("/api/commands", false, [this, jobsAnswer, target](const httplib::Request& req, httplib::Response& res, const Caller& c) {
        RequestFields f(req.body);
        const auto name = f.string("command", 16);
        const auto level = f.integer("level", INT_MIN, INT_MAX);
        std::optional<int> screen;
        if (const QString problem = target(f, screen); !problem.isEmpty())
            return error(res, 400, problem);
        static const std::pair<const char*, CardCommand> names[] = {
            {"on", CardCommand::On}, {"off", CardCommand::Off}, {"clock", CardCommand::Clock}, {"brightness", CardCommand::Brightness}};
        std::optional<CardCommand> command;
        for (const auto& [word, cmd] : names)
            if (name && *name == QLatin1String(word))
                command = cmd;
        if (!command)
            return error(res, 400, QStringLiteral("command应为on、off、clock或brightness"));
        // Only the presence of level is checked here; its value goes to the service as given. For
        // the other commands it is optional and becomes 0 when left out.
        if (*command == CardCommand::Brightness && !level)
            return error(res, 400, QStringLiteral("brightness需要level（1到16）"));
        jobsAnswer(res, service_.command(*command, screen, level.value_or(0), c.who));
    });

    get("/api/jobs", [this](const httplib::Request&, httplib::Response& res, const Caller&) {
        QJsonArray list;
        for (const JobInfo& j : service_.jobs().recent(50))
            list.append(SignService::jobJson(j));
        json(res, 200, QJsonObject{{QStringLiteral("jobs"), list}});
    });
    get(R"(/api/jobs/(\d+))", [this](const httplib::Request& req, httplib::Response& res, const Caller&) {
        const auto id = number(req.matches[1]);
        const auto j = id ? service_.jobs().job(uint64_t(*id)) : std::nullopt;
        if (!j)
            return error(res, 404, QStringLiteral("没有任务%1").arg(QString::fromStdString(req.matches[1])));
        json(res, 200, SignService::jobJson(*j));
    });
    get(R"(/api/jobs/(\d+)/events)", [this](const httplib::Request& req, httplib::Response& res, const Caller&) {
        const auto id = number(req.matches[1]);
        // Looked up before the stream is opened, because once it has begun the status can no
        // longer become 404.
        if (!id || !service_.jobs().job(uint64_t(*id)))
            return error(res, 404, QStringLiteral("没有任务%1").arg(QString::fromStdString(req.matches[1])));
        sendEvents(uint64_t(*id), res);
    });
}

// Server-sent events: the job as JSON at every change, until it has finished.
void HttpApi::sendEvents(uint64_t job, httplib::Response& res)
{
    // fetch_add returns the count before the addition: with a limit of 4 and 4 streams open it
    // gives 4, and the request takes its own count back. Adding first and testing afterwards keeps
    // two simultaneous requests from both getting the last place.
    if (streams_.fetch_add(1) >= options_.maxEventStreams) {
        streams_.fetch_sub(1);
        res.set_header("Retry-After", "2");
        return error(res, 503, QStringLiteral("同时打开的进度流过多，请稍后再试"));
    }
    struct Stream {
        HttpApi* api = nullptr;
        uint64_t job = 0;
        // The version last sent. It starts at 0, so a client joining late gets the present state
        // first whenever the job's version has moved past 0.
        uint64_t seen = 0;
        int quiet = 0;
        // Gives the place back however the stream ends: job finished, client gone or server
        // stopped. It reaches through api, so the HttpApi must still exist then.
        ~Stream() { api->streams_.fetch_sub(1); }
    };
    // Shared because the provider is stored in a copyable function object. Copies of Stream itself
    // would each run the destructor and lower the counter more than once.
    auto s = std::make_shared<Stream>();
    s->api = this;
    s->job = job;
    // Asks a reverse proxy that knows this header not to buffer, so each event reaches the browser
    // when it is written.
    res.set_header("X-Accel-Buffering", "no");
    res.set_chunked_content_provider("text/event-stream", [s](size_t, httplib::DataSink& sink) {
        // Short waits, so a stopping server is never held up by a quiet stream.
        const auto j = s->api->stopping_ ? std::nullopt
                                         : s->api->service_.jobs().waitForChange(s->job, s->seen, std::chrono::milliseconds(500));
        // Either the server is stopping or the job is no longer known. The stream is closed in the
        // regular way, without a last event.
        if (!j) {
            sink.done();
            return true;
        }
        if (j->version == s->seen) {
            // With waits of 500 ms, 30 quiet rounds make about 15 seconds between keep-alives. In
            // between, is_writable() turning false ends the stream when the client has gone.
            if (++s->quiet < 30)
                return sink.is_writable();
            s->quiet = 0;
            // A line starting with a colon is a comment in an event stream, which clients ignore.
            // The size less 1 leaves out the terminating zero.
            static const char keepAlive[] = ": keep-alive\n\n";
            return sink.write(keepAlive, sizeof keepAlive - 1);
        }
        // Only the latest state is sent: a job that went from version 3 to 6 during one wait gives
        // a single event.
        s->seen = j->version;
        s->quiet = 0;
        const std::string event = "event: job\ndata: " + compact(SignService::jobJson(*j)) + "\n\n";
        if (!sink.write(event.data(), event.size()))
            return false;
        // Tested after the write, so the finished state is itself the last event the client
        // receives.
        if (j->finished())
            sink.done();
        return true;
    });
}

} // namespace glint::service
