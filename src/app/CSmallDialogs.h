#pragma once
#include <QDialog>
#include <QWidget>
#include <functional>

class QLabel;
class QPushButton;
class QSlider;

namespace glint {

class CPictureWnd;

// The status strip under the panes: yellow text on grey, with the black strip that shows
// how much of a 32-character line the selected screen covers.
class CStatusStripDlg : public QWidget {
    Q_OBJECT
public:
    enum ControlId { IdText = 1021 };
    static QColor background() { return QColor(192, 192, 192); }
    static QColor textColour() { return QColor(255, 255, 0); }

    explicit CStatusStripDlg(QWidget* parent = nullptr);
    void setText(const QString& text);
    QString text() const;
    // Places the black indicator for a screen c characters (of 16 dots) wide.
    void setIndicatorCharacters(int c);
    QRect indicatorRect() const { return indicator_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_ = nullptr;
    QRect indicator_;
};

// "关于 Glintboard": the name and version.
class CAboutDlg : public QDialog {
    Q_OBJECT
public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    static QString versionLine(); // "Glintboard 版本 <version>"
};

// "亮度调节": a slider 0..15; "发送" sends position + 1 and says how it went; stays open.
class CBrightnessDlg : public QDialog {
    Q_OBJECT
public:
    enum ControlId { IdSlider = 1096, IdLevel = 1098, IdStatus = 1099 };
    // Sends a level 1..16 to the current screen; true on success. May block (the caller
    // runs the link off the window's thread and keeps the window painting).
    using Sender = std::function<bool(int level)>;
    // Submits the level as a job and returns at once; done(ok) comes back on the window's
    // thread when the card has answered. The dialog stays responsive meanwhile.
    using JobSender = std::function<void(int level, std::function<void(bool ok)> done)>;

    explicit CBrightnessDlg(Sender sender, QWidget* parent = nullptr);
    explicit CBrightnessDlg(JobSender sender, QWidget* parent = nullptr);

    QSlider* slider() const { return slider_; }
    QLabel* levelLabel() const { return level_; }
    QLabel* statusLabel() const { return status_; }
    QPushButton* sendButton() const { return send_; }

public Q_SLOTS:
    void onSend();

private:
    void showLevel();
    void build();
    void showOutcome(bool ok);

    Sender sender_;
    JobSender jobSender_;
    QSlider* slider_ = nullptr;
    QLabel* level_ = nullptr;
    QLabel* status_ = nullptr;
    QPushButton* send_ = nullptr;
};

// The panel shown on the right for a screen item: "发  送", "校准时间" and the animated
// picture. It exists once for every screen; its buttons act on whatever screen is current
// when they are pressed.
class CSendPanelDlg : public QWidget {
    Q_OBJECT
public:
    enum ControlId { IdSend = 1140, IdClock = 1148, IdPicture = 1116 };
    explicit CSendPanelDlg(QWidget* parent = nullptr);
    ~CSendPanelDlg() override;

    QPushButton* sendButton() const { return send_; }
    QPushButton* clockButton() const { return clock_; }
    CPictureWnd* picture() const { return picture_; }
    void setButtonsEnabled(bool send, bool clock);

Q_SIGNALS:
    void sendRequested();
    void clockRequested();

private:
    QPushButton* send_ = nullptr;
    QPushButton* clock_ = nullptr;
    CPictureWnd* picture_ = nullptr;
};

} // namespace glint
