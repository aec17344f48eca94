/*
 * Runs modal open and save dialogs and returns one path, or an empty string. Both go through the
 * same helper, which first puts a proxy over the dialog's file model; that proxy rewrites the date
 * text and the folder type, and passes everything else through.
 */
#include "widgets/FileDialogs.h"

#include "core/Localize.h"

#include <QDateTime>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>

namespace glint {

QVariant FileColumnsProxy::data(const QModelIndex& index, int role) const
{
    if (role == Qt::DisplayRole && index.isValid()) {
        // With a source other than a file system model the cast gives null and the base class
        // answers.
        const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
        if (files && (index.column() == kTypeColumn || index.column() == kDateColumn)) {
            // The file model understands only its own indexes, so the proxy's index is mapped
            // first.
            const QFileInfo info = files->fileInfo(mapToSource(index));
            if (index.column() == kDateColumn)
                return info.lastModified().toString(dateFormat());
            // An ordinary file in the type column falls through and keeps the model's own text.
            if (info.isDir())
                return LocalizeUiText(QStringLiteral("文件夹"));
        }
    }
    return QIdentityProxyModel::data(index, role);
}

// The dialog is the proxy's parent and deletes it, which matters as the dialogs here live on the
// stack.
void prepareFileDialog(QFileDialog& dialog) { dialog.setProxyModel(new FileColumnsProxy(&dialog)); }

namespace {

QString run(QFileDialog& dialog)
{
    prepareFileDialog(dialog);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}

} // namespace

QString askOpenFileName(QWidget* parent, const QString& caption, const QString& filter, const QString& dir)
{
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    return run(dialog);
}

QString askSaveFileName(QWidget* parent, const QString& caption, const QString& filter, const QString& defaultSuffix,
                        const QString& dir)
{
    QFileDialog dialog(parent, caption, dir, filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // Without a suffix the typed name is returned unchanged.
    if (!defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(defaultSuffix);
    return run(dialog);
}

} // namespace glint
