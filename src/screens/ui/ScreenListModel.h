#pragma once
#include "screens/ScreenConfig.h"

#include <QAbstractListModel>

namespace glint {

// The editor's screen list ("显示屏列表") over the table it edits: one row an entry, shown
// "%d-%s"; an entry the rules refuse carries a warning mark and says why. Every change of
// the table goes through here, so the list never has to be kept in step by hand.
class ScreenListModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ScreenListModel(ScreenTable& table, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    ScreenTable& table() { return table_; }
    // The table becomes entries (a load).
    void reset(const ScreenTable& entries);
    // "增加" from the filled-in fields; false when the table is full.
    bool add(const ScreenConfig& fields);
    // "删除": the last entry, never the only one.
    bool removeLast();
    // Changes the entry at row and shows the row again.
    template <typename Edit>
    void edit(int row, Edit&& change)
    {
        if (row < 0 || row >= table_.size())
            return;
        change(table_.at(row));
        changed(row);
    }
    void changed(int row);

private:
    ScreenTable& table_;
};

} // namespace glint
