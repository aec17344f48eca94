/*
 * Feeds the screen table to Qt's item views and makes structural changes between the begin and end
 * calls those views depend on. The model holds only a reference, so the table must outlive it.
 * Warning mark, colour and tooltip are worked out from the rules at each data() call, so after an
 * edit changed() is enough to bring the row up to date.
 */
#include "screens/ui/ScreenListModel.h"

#include "core/Localize.h"
#include "screens/ScreenEdit.h"
#include "screens/ScreenRules.h"

#include <QApplication>
#include <QBrush>
#include <QColor>
#include <QIcon>
#include <QStyle>

namespace glint {

ScreenListModel::ScreenListModel(ScreenTable& table, QObject* parent) : QAbstractListModel(parent), table_(table) {}

int ScreenListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : table_.size(); }

QVariant ScreenListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= table_.size())
        return {};
    const ScreenConfig& e = table_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        // Addresses are stored from 0 and shown from 1: address 0 named Hall gives "1-Hall". The
        // name goes in last, so a percent sign in it is not taken for a placeholder.
        return QStringLiteral("%1-%2").arg(qint64(e.address) + 1).arg(e.name);
    case Qt::ToolTipRole:
        return ScreenRules::entryProblemText(e, index.row());
    case Qt::DecorationRole:
        if (ScreenRules::entryProblem(e))
            return QApplication::style()->standardIcon(QStyle::SP_MessageBoxWarning);
        return {};
    case Qt::ForegroundRole:
        if (ScreenRules::entryProblem(e))
            return QBrush(QColor(255, 80, 80));
        return {};
    default:
        return {};
    }
}

QVariant ScreenListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (section == 0 && orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return LocalizeUiText(QStringLiteral("显示屏列表"));
    return {};
}

void ScreenListModel::reset(const ScreenTable& entries)
{
    // A reset drops the views' current row, so the caller has to select again.
    beginResetModel();
    table_ = entries;
    endResetModel();
}

bool ScreenListModel::add(const ScreenConfig& fields)
{
    if (table_.size() >= ScreenTable::kMaxScreens)
        return false;
    beginInsertRows({}, table_.size(), table_.size());
    const bool added = ScreenEdit::addScreen(table_, fields);
    endInsertRows();
    return added;
}

bool ScreenListModel::removeLast()
{
    if (table_.size() < 2)
        return false;
    beginRemoveRows({}, table_.size() - 1, table_.size() - 1);
    table_.removeLast();
    endRemoveRows();
    return true;
}

void ScreenListModel::changed(int row) { Q_EMIT dataChanged(index(row), index(row)); }

} // namespace glint
