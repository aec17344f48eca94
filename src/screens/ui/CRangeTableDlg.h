#pragma once
#include <QDialog>
#include <QImage>

namespace glint {

// "KV1300控制范围表": the control point ranges and the rate jumpers of the KV1300-I card.
class CRangeTableDlg : public QDialog {
    Q_OBJECT
public:
    explicit CRangeTableDlg(QWidget* parent = nullptr);
    // The picture as shown, for the dialog and for tests.
    static QImage renderTable();
};

} // namespace glint
