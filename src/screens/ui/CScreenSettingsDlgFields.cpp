// The editor's fields: loading the table, showing an entry, the steps the controls run,
// and adding and removing screens.
#include "screens/ui/CScreenSettingsDlg.h"

#include "core/Localize.h"
#include "screens/ScreenEdit.h"
#include "screens/ScreenRules.h"
#include "screens/SettingsFile.h"
#include "screens/ui/CPortDevicePicker.h"
#include "screens/ui/ScreenListModel.h"
#include "widgets/MessageSink.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTreeView>
#include <algorithm>

namespace glint {

void CScreenSettingsDlg::loadTable(LoadNotice notice)
{
    SettingsFile::LoadResult loaded = SettingsFile::load(settingsPath_);
    if (loaded.outcome == SettingsFile::LoadOutcome::Missing) {
        loadFailed_ = true;
        entries_->reset({});
        if (notice == LoadNotice::Show)
            showMessage(this, SettingsFile::loadErrorText(), MessageKind::Warning);
        showValues(); // a new screen's defaults, for "增加"
        return;
    }
    if (loaded.outcome == SettingsFile::LoadOutcome::Damaged) {
        // The intact entries are kept; the operator decides whether "返 回" overwrites.
        loadCut_ = true;
        showMessage(this,
                    SettingsFile::loadErrorText() + QStringLiteral("\n") + loaded.detail + QStringLiteral("\n\n") +
                        SettingsFile::partialTableNotice(loaded.table.size()),
                    MessageKind::Warning);
    }
    ScreenTable read;
    for (ScreenConfig e : loaded.table.entries()) {
        e.currentAddress = e.address;
        read.append(e);
    }
    entries_->reset(read);
    if (table_.empty())
        showValues();
    else
        selectEntry(0);
}

ScreenConfig& CScreenSettingsDlg::shown() { return selected_ >= 0 && selected_ < table_.size() ? table_.at(selected_) : fields_; }

void CScreenSettingsDlg::selectEntry(int index)
{
    if (index < 0 || index >= table_.size())
        return;
    if (list_->currentIndex().row() == index)
        showEntry(index);
    else
        list_->setCurrentIndex(entries_->index(index));
}

void CScreenSettingsDlg::showEntry(int index)
{
    selected_ = index;
    // Showing writes the shown values back, but an entry the rules refuse stays as stored
    // until the operator edits it: its values are shown as far as the controls can.
    if (!ScreenRules::entryProblem(table_.at(index)))
        entries_->edit(index, [](ScreenConfig& e) { ScreenEdit::show(e); });
    showValues();
}

void CScreenSettingsDlg::editShown(const std::function<void(ScreenConfig&)>& step, bool showAgain)
{
    if (selected_ >= 0)
        entries_->edit(selected_, step);
    else
        step(fields_);
    if (showAgain)
        showValues();
}

void CScreenSettingsDlg::showValues()
{
    const ScreenConfig& e = shown();
    std::vector<QSignalBlocker> held;
    held.reserve(size_t(fieldControls_.size()));
    for (QWidget* w : fieldControls_)
        held.emplace_back(w);

    // A value a list cannot show leaves it without a selection (an entry kept as stored).
    auto pick = [](QComboBox* box, qint64 index) { box->setCurrentIndex(index >= 0 && index < box->count() ? int(index) : -1); };
    const bool kv1300 = isKv1300(e.model);
    pick(model_, e.model);
    pick(color_, e.colorMode);
    pick(rowOrder_, e.rowOrder);
    pick(transport_, e.commMethod);
    pick(interface_, e.serialInterface);
    pick(port_, qint64(e.comPort) - 1);
    const std::vector<int> rates = ScreenEdit::rates(e.model);
    while (rate_->count() > int(rates.size()))
        rate_->removeItem(rate_->count() - 1);
    for (int i = rate_->count(); i < int(rates.size()); ++i)
        rate_->addItem(QString::number(rates[size_t(i)]));
    pick(rate_, std::find(rates.begin(), rates.end(), e.baudRate) - rates.begin());
    startMode_->setCurrentIndex(e.startMode != 0 ? 1 : 0);
    oeLevel_->setCurrentIndex(e.oeLevel != 0 ? 1 : 0);
    programMode_->setCurrentIndex(e.programMode != 0 ? 1 : 0);
    // Higher addresses leave both address lists as they were.
    if (ScreenEdit::addressShown(e)) {
        address_->setCurrentIndex(e.address);
        pick(currentAddress_, e.currentAddress);
    }
    if (name_->text() != e.name)
        name_->setText(e.name);
    netAddress_->setText(QStringLiteral("%1.%2.%3.%4").arg(e.ipAddress[0]).arg(e.ipAddress[1]).arg(e.ipAddress[2]).arg(e.ipAddress[3]));
    // A stored port outside 1..65535 is shown at the nearest bound and kept until edited.
    netPort_->setValue(std::clamp<int>(e.netPort, 1, 65535));

    const ScreenRules::SizeRange range = ScreenRules::sizeRange(e.model, e.colorMode);
    widthSpin_->setRange(range.minWidth, range.maxWidth);
    heightSpin_->setRange(range.minHeight, range.maxHeight);
    widthSpin_->setValue(e.width);
    heightSpin_->setValue(e.height);
    // The read-outs show what is stored, also where the spins cannot.
    widthValue_->setText(QString::number(e.width));
    heightValue_->setText(QString::number(e.height));

    for (QWidget* w : {static_cast<QWidget*>(startMode_), static_cast<QWidget*>(oeLevel_), static_cast<QWidget*>(programMode_)})
        w->setEnabled(kv1300);
    help_->setEnabled(kv1300 && !busy_);
    const bool network = e.commMethod == 1;
    for (QWidget* w : netControls_)
        w->setVisible(network);
    port_->setEnabled(!network);
    portDevice_->setEnabled(!network);
    if (e.comPort >= 1 && e.comPort <= ScreenEdit::kComPorts)
        portDevice_->setComPort(e.comPort);
}

void CScreenSettingsDlg::onAdd()
{
    // The new screen is the one the fields show.
    if (busy_ || !entries_->add(shown()))
        return;
    selectEntry(table_.size() - 1);
}

void CScreenSettingsDlg::onDelete()
{
    if (table_.size() < 2 || busy_)
        return;
    const int last = table_.size() - 1;
    const bool wasSelected = selected_ == last;
    if (wasSelected)
        selected_ = -1;
    entries_->removeLast();
    if (wasSelected)
        selectEntry(last - 1);
}

} // namespace glint
