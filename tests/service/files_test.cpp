// The service and glintctl on the same files: what the command line changes in the project
// or the screen table while the service runs is taken up, never saved over, and a file
// another program damaged is neither served as new nor overwritten.
#include "service_fixture.h"

using namespace glint;
using namespace glint::testing;

namespace {

// Lays out a table of two screens on one port and a project with one page set on screen 1, starts
// the service, then lets glintctl runs, raw file writes and HTTP requests take turns on those
// files. The tests look at the result from both sides: pageSets() and setText() go through the
// running service, while projectBytes() and the ctl runs read the disk. The line is /dev/null
// because these tests send nothing to a card. SetUp() starts the service last, so it comes up with
// the table and project already in place.
class SharedFiles : public ServiceFixture {
protected:
    void SetUp() override
    {
        ServiceFixture::SetUp();
        ScreenTable t;
        t.addScreen(1, 0, 9600);
        t.addScreen(1, 0, 9600);
        // at() counts from 0, so this names screen 2. The table test looks for the name again
        // after glintctl has rewritten the table.
        t.at(1).name = QStringLiteral("门口");
        writeTable(t);
        ASSERT_EQ(ctl({QStringLiteral("project"), QStringLiteral("new"), project}).exit, 0);
        ASSERT_EQ(addSet(1), 0);
        ASSERT_TRUE(startService({{1, QStringLiteral("/dev/null")}}));
    }

    int addSet(int screen)
    {
        return ctl({QStringLiteral("strip"), QStringLiteral("add-set"), project, QStringLiteral("--screen"), QString::number(screen)}).exit;
    }
    int pageSets(int screen)
    {
        const QJsonObject s = body(client().Get("/api/screens/" + std::to_string(screen)));
        return int(s.value(QStringLiteral("pageSets")).toArray().size());
    }
    httplib::Result setText(const QString& text)
    {
        // The body has no "send", so a change is saved and answered with 200 and queues no job.
        return client().Put("/api/screens/1/sets/1/text", jsonBody({{QStringLiteral("text"), text}}), "application/json");
    }
    QByteArray projectBytes() const
    {
        QFile f(project);
        // A file that cannot be opened looks the same as an empty one here, so a test that
        // compares bytes first makes sure it got some.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
};

TEST_F(SharedFiles, APageSetGlintctlAddsMeanwhileIsServedAndKeptByTheNextChange)
{
    EXPECT_EQ(pageSets(1), 1);
    ASSERT_EQ(addSet(1), 0);
    // Screen 2 gets a set too, although the text below goes to screen 1: a save from the service's
    // older copy of the project would lose both additions.
    ASSERT_EQ(addSet(2), 0);
    EXPECT_EQ(pageSets(1), 2) << "the service shows what the file now holds";
    const auto r = setText(QStringLiteral("今日特价"));
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    stopService();
    // The file as glintctl reads it: the service's change and glintctl's sets, all of them.
    const CtlRun show = ctl({QStringLiteral("project"), QStringLiteral("show"), project, QStringLiteral("--json")});
    ASSERT_EQ(show.exit, 0) << show.err.toStdString();
    const QJsonArray screens = QJsonDocument::fromJson(show.out.toUtf8()).object().value(QStringLiteral("screens")).toArray();
    ASSERT_EQ(screens.size(), 2);
    const QJsonArray sets1 = screens.at(0).toObject().value(QStringLiteral("pageSets")).toArray();
    EXPECT_EQ(sets1.size(), 2) << show.out.toStdString();
    EXPECT_EQ(screens.at(1).toObject().value(QStringLiteral("pageSets")).toArray().size(), 1);
    // A fresh service has nothing in memory from before, so the text it serves now must have come
    // from the file.
    ASSERT_TRUE(startService({{1, QStringLiteral("/dev/null")}}));
    const QJsonArray served = body(client().Get("/api/screens/1")).value(QStringLiteral("pageSets")).toArray();
    ASSERT_EQ(served.size(), 2);
    EXPECT_EQ(served.at(0).toObject().value(QStringLiteral("text")).toString(), QStringLiteral("今日特价"));
}

TEST_F(SharedFiles, AScreenGlintctlAddsToTheTableIsServed)
{
    const CtlRun add = ctl({QStringLiteral("screens"), QStringLiteral("add"), QStringLiteral("--model"), QStringLiteral("KV1300-I"),
                            QStringLiteral("--width"), QStringLiteral("64"), QStringLiteral("--height"), QStringLiteral("16"),
                            QStringLiteral("--com"), QStringLiteral("1")});
    ASSERT_EQ(add.exit, 0) << add.err.toStdString();
    const QJsonArray screens = body(client().Get("/api/screens")).value(QStringLiteral("screens")).toArray();
    ASSERT_EQ(screens.size(), 3);
    EXPECT_EQ(screens.at(2).toObject().value(QStringLiteral("modelName")).toString(), QStringLiteral("KV1300-I"));
    EXPECT_EQ(screens.at(1).toObject().value(QStringLiteral("name")).toString(), QStringLiteral("门口"));
}

TEST_F(SharedFiles, AProjectDamagedMeanwhileIsNotSavedOverUntilItCanBeReadAgain)
{
    const QByteArray good = projectBytes();
    ASSERT_FALSE(good.isEmpty());
    ASSERT_EQ(setText(QStringLiteral("甲"))->status, 200);
    const QByteArray withText = projectBytes();
    {
        QFile f(project);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(withText.left(withText.size() / 2)); // cut short, as a failing disk or a foreign program leaves it
    }
    // The cut file is read back as the reference, since the refused change must leave exactly
    // these bytes.
    const QByteArray damaged = projectBytes();
    const auto refused = setText(QStringLiteral("乙"));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 409);
    const QString message = body(refused).value(QStringLiteral("error")).toString();
    EXPECT_TRUE(message.contains(QStringLiteral("无法读入"))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("修改未保存"))) << message.toStdString();
    EXPECT_EQ(projectBytes(), damaged) << "what could not be read is not saved over";
    EXPECT_EQ(pageSets(1), 1) << "the last program read is still served";

    // Mended (here: the last good file put back), the file is read again and changes go on.
    {
        QFile f(project);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(good);
    }
    const auto again = setText(QStringLiteral("丙"));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->status, 200) << again->body;
    // `good` dates from before any text was set, so a difference from it shows that the last
    // change reached the disk.
    EXPECT_NE(projectBytes(), good);
}

} // namespace
