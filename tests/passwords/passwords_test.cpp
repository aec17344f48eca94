/*
 * Checks the password store and the dialog on top of it, from the key derivation up to what the
 * user sees. The plain tests feed fixed inputs to the derivation and the hash check. The fixture
 * tests redirect the user configuration to a temporary file, so they can look at the stored bytes,
 * plant entries of their own and start with nothing stored. Messages go to a list instead of the
 * screen, which lets the dialog be driven without a user.
 */
#include "widgets/CPasswordDlg.h"
#include "widgets/MessageSink.h"
#include "core/Paths.h"
#include "core/PasswordStore.h"

#include <QFile>
#include <QLineEdit>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace glint;

namespace {

// The configuration path and the message sink are set through free functions and outlive a test,
// so TearDown takes both back. Each test starts without a configuration file.
class PasswordFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        configPath_ = dir_.filePath(QStringLiteral("glintboard.conf"));
        setUserConfigFileOverride(configPath_);
        // Answering Ok at once lets onOk() return without anybody closing a message box.
        setMessageSink([this](const UiMessage& m) {
            messages_.append(m.text);
            return MessageAnswer::Ok;
        });
    }
    void TearDown() override
    {
        // The sink holds a pointer to this fixture and must be gone before the fixture is
        // destroyed.
        setMessageSink({});
        setUserConfigFileOverride(QString());
    }
    // Reads the raw file and not QSettings, to show what is really on disk. A missing file gives
    // an empty array, so a test that looks for absent text must first check that there is any
    // content.
    QByteArray configBytes() const
    {
        QFile f(configPath_);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir dir_;
    QString configPath_;
    QStringList messages_;
};

} // namespace

TEST(Pbkdf2, KnownVectors)
{
    struct Case {
        const char* password;
        const char* salt;
        int iterations;
        const char* hex;
    };
    // One iteration checks the basic HMAC step, two check that the rounds are combined by XOR, and
    // 4096 a long run. The 32 bytes asked for appear as 64 hex digits.
    const Case cases[] = {
        {"password", "salt", 1, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
        {"password", "salt", 2, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
        {"password", "salt", 4096, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PasswordStore::pbkdf2Sha256(c.password, c.salt, c.iterations, 32).toHex(), QByteArray(c.hex))
            << c.iterations;
}

TEST(PasswordHash, SaltedAndChecked)
{
    // Text and iteration count are the same in both calls, so only the salt can make the results
    // differ.
    const QByteArray a = PasswordStore::hashPassword(QStringLiteral("abc"), 1000);
    const QByteArray b = PasswordStore::hashPassword(QStringLiteral("abc"), 1000);
    EXPECT_NE(a, b) << "each hash carries its own salt";
    EXPECT_FALSE(a.contains("abc"));
    EXPECT_TRUE(PasswordStore::matchesHash(a, QStringLiteral("abc")));
    EXPECT_TRUE(PasswordStore::matchesHash(b, QStringLiteral("abc")));
    EXPECT_FALSE(PasswordStore::matchesHash(a, QStringLiteral("abd")));
    EXPECT_FALSE(PasswordStore::matchesHash(a, QStringLiteral("ab")));

    // Damaged encodings refuse every text, including an empty one.
    const QList<QByteArray> parts = a.split('$');
    // The encoding has four fields separated by $: scheme, iterations, salt and hash. The entries
    // damage one thing at a time, such as a foreign scheme, a count of 0 or one that is no number,
    // a hash that is too short or a missing last field. The huge count has to be refused before
    // deriving, or the test would run for a very long time.
    const QByteArray damaged[] = {
        QByteArray(),
        "garbage",
        "md5$1000$" + parts[2] + '$' + parts[3],
        "pbkdf2-sha256$0$" + parts[2] + '$' + parts[3],
        "pbkdf2-sha256$999999999$" + parts[2] + '$' + parts[3],
        "pbkdf2-sha256$x$" + parts[2] + '$' + parts[3],
        "pbkdf2-sha256$1000$" + parts[2] + "$AAAA",
        "pbkdf2-sha256$1000$!!$" + parts[3],
        "pbkdf2-sha256$1000$" + parts[2],
    };
    for (const QByteArray& d : damaged) {
        EXPECT_FALSE(PasswordStore::matchesHash(d, QStringLiteral("abc"))) << d.constData();
        EXPECT_FALSE(PasswordStore::matchesHash(d, QString())) << d.constData();
    }
}

TEST_F(PasswordFixture, DefaultsApplyWhileNothingIsStored)
{
    EXPECT_TRUE(PasswordStore::verify(PasswordKind::Settings, QStringLiteral("483")));
    EXPECT_TRUE(PasswordStore::verify(PasswordKind::Tools, QStringLiteral("861")));
    EXPECT_TRUE(PasswordStore::verify(PasswordKind::Reset, QStringLiteral("hr7395")));
    EXPECT_FALSE(PasswordStore::verify(PasswordKind::Settings, QStringLiteral("861")));
    // The right password with one more digit is refused, so a matching beginning is not enough.
    EXPECT_FALSE(PasswordStore::verify(PasswordKind::Settings, QStringLiteral("4830")));
    EXPECT_FALSE(PasswordStore::verify(PasswordKind::Settings, QString()));
    EXPECT_FALSE(QFile::exists(configPath_)) << "checking must not create the file";
}

TEST_F(PasswordFixture, StoredPasswordIsHashedNeverInClear)
{
    // Keep an unrelated setting of the same file, as the port map lives there too.
    {
        // The block ends the QSettings object, whose destructor writes the file before the store
        // opens it.
        QSettings s(configPath_, QSettings::IniFormat);
        s.setValue(QStringLiteral("ports/COM1"), QStringLiteral("virtual"));
    }
    const QString secret = QStringLiteral("Zq81secret");
    ASSERT_TRUE(PasswordStore::set(PasswordKind::Settings, secret).ok);
    EXPECT_TRUE(PasswordStore::isCustomised(PasswordKind::Settings));
    EXPECT_FALSE(PasswordStore::isCustomised(PasswordKind::Tools));

    const QByteArray bytes = configBytes();
    EXPECT_FALSE(bytes.isEmpty());
    EXPECT_FALSE(bytes.contains(secret.toUtf8()));
    // The beginning of the password is searched for as well, so a partly stored text would be
    // noticed too.
    EXPECT_FALSE(bytes.contains("Zq81"));
    EXPECT_TRUE(bytes.contains("pbkdf2-sha256"));
    EXPECT_TRUE(bytes.contains("virtual")) << "other settings survive";

    EXPECT_TRUE(PasswordStore::verify(PasswordKind::Settings, secret));
    EXPECT_FALSE(PasswordStore::verify(PasswordKind::Settings, QStringLiteral("483"))) << "the default no longer opens";
    EXPECT_FALSE(PasswordStore::verify(PasswordKind::Settings, QStringLiteral("zq81secret")));
    EXPECT_TRUE(PasswordStore::verify(PasswordKind::Tools, QStringLiteral("861"))) << "other kinds keep their default";

    // Clearing removes the customised password, and the default applies again.
    ASSERT_TRUE(PasswordStore::clear(PasswordKind::Settings).ok);
    EXPECT_TRUE(PasswordStore::verify(PasswordKind::Settings, QStringLiteral("483")));
}

TEST_F(PasswordFixture, EmptyPasswordIsRefusedAndDamagedEntryOpensNothing)
{
    EXPECT_FALSE(PasswordStore::set(PasswordKind::Tools, QString()).ok);
    EXPECT_FALSE(PasswordStore::isCustomised(PasswordKind::Tools));
    {
        QSettings s(configPath_, QSettings::IniFormat);
        // The planted text equals the default of this kind. Its refusal shows that a damaged entry
        // does not count as a missing one, which would bring the default back.
        s.setValue(QStringLiteral("passwords/tools"), QStringLiteral("861"));
    }
    EXPECT_FALSE(PasswordStore::verify(PasswordKind::Tools, QStringLiteral("861")))
        << "a clear text planted in the file is not a hash";
}

TEST_F(PasswordFixture, DialogModes)
{
    struct Case {
        int mode;
        const char* typed;
        bool accepted;
        int outcome;
    };
    // In mode 2 the outcome tells which password was given: 1 for the reset password, 3 for the
    // tools password. The entry with a trailing space shows that the text is not trimmed.
    const Case cases[] = {
        {0, "483", true, 0},
        {0, "861", false, 0},   // the tools password does not open the settings
        {0, "hr7395", false, 0},
        {0, "", false, 0},
        {0, "483 ", false, 0},
        {1, "861", true, 0},
        {1, "483", false, 0},
        {1, "", false, 0},
        {2, "hr7395", true, 1},
        {2, "HR7395", true, 1}, // the reset password is taken case-insensitively
        {2, "Hr7395", true, 1},
        {2, "861", true, 3},
        {2, "483", false, 0},
        {2, "", false, 0},
        {5, "483", true, 0},    // an unknown mode is the settings mode
    };
    for (const Case& c : cases) {
        // No case expects -1, so an accepted check that failed to set the outcome would be
        // noticed.
        int outcome = -1;
        const bool accepted = CPasswordDlg::check(c.mode, QString::fromUtf8(c.typed), &outcome);
        EXPECT_EQ(accepted, c.accepted) << "mode " << c.mode << " text '" << c.typed << "'";
        if (c.accepted) {
            EXPECT_EQ(outcome, c.outcome) << "mode " << c.mode << " text '" << c.typed << "'";
        }
    }
}

TEST_F(PasswordFixture, DialogStaysOpenOnWrongPasswordAndAcceptsRightOne)
{
    CPasswordDlg dlg(nullptr, CPasswordDlg::ModeReset);
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("密码对话框"));
    EXPECT_EQ(dlg.passwordEdit()->echoMode(), QLineEdit::Password);
    dlg.show();
    dlg.passwordEdit()->setText(QStringLiteral("wrong"));
    dlg.onOk();
    EXPECT_TRUE(dlg.isVisible());
    // A dialog that was rejected also has the result 0, so it is the visibility check above that
    // shows it is still open.
    EXPECT_EQ(dlg.result(), 0);
    ASSERT_EQ(messages_.size(), 1);
    EXPECT_EQ(messages_[0], QStringLiteral("输入密码错误，请重新输入！"));
    EXPECT_EQ(dlg.passwordEdit()->text(), QStringLiteral("wrong")) << "the text stays as typed";

    dlg.passwordEdit()->setText(QStringLiteral("861"));
    dlg.onOk();
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(dlg.outcome(), 3);
    // Still the one message from the wrong attempt; the accepted one adds none.
    EXPECT_EQ(messages_.size(), 1);
}

TEST_F(PasswordFixture, ChangedResetPasswordStillMatchesInCapitals)
{
    // A hash cannot be compared without regard to case afterwards, so upper and lower case must be
    // levelled before hashing, when storing as well as when checking.
    ASSERT_TRUE(PasswordStore::set(PasswordKind::Reset, QStringLiteral("NewReset9")).ok);
    int outcome = 0;
    EXPECT_TRUE(CPasswordDlg::check(2, QStringLiteral("NEWRESET9"), &outcome));
    EXPECT_EQ(outcome, 1);
    // Once a reset password is stored, the default one is refused.
    EXPECT_FALSE(CPasswordDlg::check(2, QStringLiteral("hr7395"), &outcome));
}
