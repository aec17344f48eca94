#pragma once
#include <QIdentityProxyModel>
#include <QString>

class QFileDialog;
class QWidget;

namespace glint {

// The file dialogs of the windows. Qt's own dialog takes two of its texts from the
// platform rather than from its translations: the type of a folder ("Folder") and the
// modified date in the system's short format (zh_TW's carries a day-period field Qt cannot
// write, shown as "2027/1/1 B9:45"). These columns are given here in the window's language
// and a date format of our own; a desktop's native dialog speaks its own language anyway.

// "打开": the file chosen, empty when cancelled. filter as for QFileDialog ("RTF文件(*.rtf);;…").
QString askOpenFileName(QWidget* parent, const QString& caption, const QString& filter, const QString& dir = {});
// "保存": the file to write (with defaultSuffix added to a name without one), empty when
// cancelled; an existing file is asked about first.
QString askSaveFileName(QWidget* parent, const QString& caption, const QString& filter,
                        const QString& defaultSuffix = {}, const QString& dir = {});

// Gives a widget-based dialog the columns below (a native one is left as it is).
void prepareFileDialog(QFileDialog& dialog);

// The type and date columns of the dialog's file list.
class FileColumnsProxy : public QIdentityProxyModel {
    Q_OBJECT
public:
    using QIdentityProxyModel::QIdentityProxyModel;
    static constexpr int kTypeColumn = 2;
    static constexpr int kDateColumn = 3;
    static QString dateFormat() { return QStringLiteral("yyyy/M/d HH:mm"); }
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
};

} // namespace glint
