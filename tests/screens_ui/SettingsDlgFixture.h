/*
 * Gives dialog tests a complete, isolated setting: temporary files, captured messages and
 * passwords, and a link whose ports lead to virtual cards. A test may write a settings file and
 * attach cards, then opens the editor and drives it by control id as an operator would. The link,
 * the dialog and the test share the fixture's members, so results can be read from the table, the
 * messages and the statuses. What is installed globally at the start is taken back at the end.
 */
#pragma once
#include "widgets/MessageSink.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "emulator/VirtualCardSet.h"
#include "link/ControllerLink.h"
#include "link/SerialPort.h"
#include "screens/SettingsFile.h"
#include "screens/ui/CScreenSettingsDlg.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QAbstractItemView>
#include <gtest/gtest.h>
#include <memory>

namespace glint::test {

// A settings editor over a temporary program directory, with virtual cards on an
// in-process line timed by a virtual clock, and the message boxes captured.
class SettingsDlgTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir_.isValid());
        setProgramDirectoryOverride(dir_.path());
        setUserConfigFileOverride(dir_.filePath(QStringLiteral("glintboard.conf")));
        setMessageSink([this](const UiMessage& m) {
            // Texts are recorded in the order shown. Only yes/no questions get the test's answer,
            // which is No unless the test changes it.
            messages_ << m.text;
            return m.askYesNo ? answer_ : MessageAnswer::Ok;
        });
        CScreenSettingsDlg::setPasswordPrompt([this](QWidget*) { return password_; });
    }
    void TearDown() override
    {
        // The dialog goes first, while the message sink and the directory overrides it may still
        // use are in place. The sink and the prompt capture this fixture, so they must not outlive
        // it.
        dlg_.reset();
        setMessageSink({});
        CScreenSettingsDlg::setPasswordPrompt({});
        setProgramDirectoryOverride(QString());
        setUserConfigFileOverride(QString());
    }

    QString settingsPath() const { return dir_.filePath(QString::fromLatin1(SettingsFile::kFileName)); }

    void writeSettings(const std::vector<ScreenConfig>& entries)
    {
        ScreenTable t;
        for (ScreenConfig e : entries) {
            e.address = t.size();
            e.currentAddress = e.address;
            ASSERT_TRUE(t.append(e));
        }
        ASSERT_TRUE(SettingsFile::save(t, settingsPath()).ok);
    }

    static ScreenConfig screen(int model, int width, int height, int color = 0, const QString& name = {})
    {
        ScreenConfig e;
        e.model = model;
        e.width = width;
        e.height = height;
        e.colorMode = color;
        e.name = name.isEmpty() ? QStringLiteral("显示屏") + modelNumeral(model) : name;
        e.baudRate = 9600;
        return e;
    }

    void attachCards(const std::vector<emu::CardSpec>& cardList)
    {
        cards_ = std::make_unique<emu::VirtualCardSet>(clock_, cardList);
    }

    // With jobs the editor submits its card work there; without, it runs it over link_.
    CScreenSettingsDlg& open(LinkJobSubmitter jobs = {})
    {
        // Without cards the line still exists but is empty. Cards a test wants have to be attached
        // before this call.
        if (!cards_)
            attachCards({});
        // The ports are made on demand and look up the card set at that moment, so the set has to
        // live as long as the link.
        link_ = std::make_unique<ControllerLink>(
            [this](int n) { return std::make_unique<BusSerialPort>(n, cards_->line()); }, clock_);
        link_->setStatusSink([this](const QString& s) { statuses_ << s; });
        dlg_ = jobs ? std::make_unique<CScreenSettingsDlg>(table_, std::move(jobs))
                    : std::make_unique<CScreenSettingsDlg>(table_, *link_);
        return *dlg_;
    }

    template <typename T>
    T* ctl(int id)
    {
        auto* w = qobject_cast<T*>(dlg_->control(id));
        // A function that returns a value cannot use ASSERT, so a missing control is only recorded
        // here and null is returned.
        EXPECT_NE(w, nullptr) << "control " << id;
        return w;
    }
    QComboBox* combo(int id) { return ctl<QComboBox>(id); }
    QSpinBox* spin(int id) { return ctl<QSpinBox>(id); }
    // Card work runs on a thread of its own: a click that started a job waits for its answer.
    void click(int id)
    {
        ctl<QPushButton>(id)->click();
        waitForCardJob();
    }
    void waitForCardJob()
    {
        // A click that started no job returns at once; waiting for its signal would run into the
        // time limit.
        if (!dlg_ || !dlg_->busy())
            return;
        QSignalSpy done(dlg_.get(), &CScreenSettingsDlg::cardJobDone);
        // The limit is one minute of real time, not of the virtual clock. The wait runs the event
        // loop, through which the answer arrives. A job a test holds back itself would use up the
        // whole limit, so such a test must press the button without this wait.
        ASSERT_TRUE(done.wait(60000)) << "the card job came back";
    }
    // The screen list as the operator clicks it.
    void select(int entry)
    {
        auto* list = ctl<QAbstractItemView>(CScreenSettingsDlg::IdScreenList);
        list->setCurrentIndex(list->model()->index(entry, 0));
    }
    QVariant item(int entry, int role)
    {
        auto* list = ctl<QAbstractItemView>(CScreenSettingsDlg::IdScreenList);
        // A row past the end gives an invalid value, so its text reads as empty.
        return entry < list->model()->rowCount() ? list->model()->index(entry, 0).data(role) : QVariant();
    }
    QString itemText(int entry) { return item(entry, Qt::DisplayRole).toString(); }
    int itemCount() { return ctl<QAbstractItemView>(CScreenSettingsDlg::IdScreenList)->model()->rowCount(); }

    // Members are destroyed from the bottom up: the dialog goes before the table and link it works
    // on, and the link before the cards and the clock.
    QTemporaryDir dir_;
    VirtualClock clock_;
    std::unique_ptr<emu::VirtualCardSet> cards_;
    std::unique_ptr<ControllerLink> link_;
    ScreenTable table_;
    std::unique_ptr<CScreenSettingsDlg> dlg_;
    QStringList messages_;
    QStringList statuses_;
    std::optional<int> password_;
    MessageAnswer answer_ = MessageAnswer::No; // to questions
};

} // namespace glint::test
