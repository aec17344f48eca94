#pragma once
#include "core/Status.h"
#include "strip/StripPage.h"
#include "strip/StripPageSet.h"

#include <QHash>
#include <QImage>
#include <QSize>
#include <QWidget>

class QComboBox;
class QLineEdit;
class QPushButton;
class QTableWidget;

namespace glint {

class StripPageSet;
struct ScreenConfig;

// The page list of one strip page set ("页面"): lists the pages, edits effect, dwell and
// speed of the selected pages at once, deletes pages and opens the editors that add text,
// time, temperature and picture pages. The set belongs to the project model; this pane
// only edits it and says so through pageSetChanged().
class CStripPageDlg : public QWidget {
    Q_OBJECT
public:
    enum ControlId {
        IdPageList = 1022,
        IdAddText = 1003,
        IdTime = 1004,
        IdTemperature = 1010,
        IdPicture = 1088,
        IdDelete = 1005,
        IdSelectAll = 1095,
        IdDwell = 1008,
        IdEffect = 1009,
        IdSpeed = 1023,
    };
    enum Column { ColNumber, ColContent, ColEffect, ColDwell, ColSpeed, ColumnCount };

    explicit CStripPageDlg(StripPageSet& set, QWidget* parent = nullptr);

    StripPageSet& pageSet() { return set_; }
    QWidget* control(int id) const;
    QTableWidget* pageList() const { return list_; }

    // The screen this set belongs to; tall follows from the height. Refreshes the rows.
    void setScreen(int model, int width, int height, int colorMode);
    void setScreen(const ScreenConfig& screen);
    // Size of the main window's preview area (the screen size until told otherwise).
    void setPreviewSize(QSize size);

    // Rebuilds the rows from the set.
    void refresh();
    // Draws the first selected page for the preview and copies its attributes into the
    // dwell, speed and effect controls.
    void showSelectedPage();

    // The text shown in the "显示内容" column for a page.
    static QString pageContentText(const StripPageSet& set, int index);

    // Button and list handlers; the dialogs they open are separate so each step can be
    // driven on its own.
    void selectAll();
    void deleteSelectedPage();
    void setEffectOfSelection(int effect);
    void setSpeedOfSelection(int speed);
    void setDwellOfSelection(int dwell);
    void editText();
    void editTimeWindow();
    void editTemperatureWindow();
    void addPicture();

    // What the editors' confirmation does to the set.
    void applyTextEditorResult(bool converted);
    // False when the settings were refused (the user is told why; the set is unchanged).
    bool applyTimeWindow(const TimeWindowSettings& settings);
    bool applyTemperatureWindow(const TemperatureWindowSettings& settings);
    // Adds the pages of a picture file; false (and nothing added) when it cannot be read.
    bool addPictureFile(const QString& path);

Q_SIGNALS:
    // The set was changed by this pane (the project marks itself modified).
    void pageSetChanged();
    // The picture of the selected page for the main window's preview area.
    void previewChanged(const QImage& image);
    // No page is selected: the status strip's picture box goes black.
    void statusPictureCleared();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    QList<int> selectedRows() const;
    void setRowText(int row, int column, const QString& text);
    void regenerateAndShow();
    // Sets one attribute of every selected page and its column text.
    void setOnSelection(const PageTiming& timing, int column, const QString& text);
    // After a time or temperature window was applied: the list again, and the outcome.
    bool showWindowApplied(const Status& applied);
    QImage blackPreview() const;

    StripPageSet& set_;
    QSize previewSize_;
    QHash<int, QWidget*> controls_;
    QTableWidget* list_ = nullptr;
    QPushButton* addText_ = nullptr;
    QPushButton* time_ = nullptr;
    QPushButton* temperature_ = nullptr;
    QPushButton* picture_ = nullptr;
    QPushButton* delete_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    QLineEdit* dwell_ = nullptr;
    QComboBox* effect_ = nullptr;
    QComboBox* speed_ = nullptr;
};

} // namespace glint
