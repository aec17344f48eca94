/*
 * Edits screen entries and the table that holds them. The set functions for a single field pull
 * values into the limits of the model and colour, whereas apply stores given values as they are
 * and refuses an entry that breaks the rules. add and set go through apply; remove and move
 * rebuild the table so that each address equals its index again. Changes are tried on copies or
 * checked first, so a refusal leaves the entry or table as it was.
 */
#include "screens/ScreenEdit.h"

#include "core/Localize.h"
#include "screens/ScreenRules.h"

#include <algorithm>

namespace glint::ScreenEdit {

// The rates a model offers; 115200 is there for the KV1300 only, and setModel and addScreen lower
// it for the others.
std::vector<int> rates(int model)
{
    std::vector<int> r{9600, 19200, 57600};
    if (isKv1300(model))
        r.push_back(115200);
    return r;
}

QString newScreenName(int model) { return QStringLiteral("显示屏") + modelNumeral(model); }

void show(ScreenConfig& e)
{
    // A size out of range is replaced, not clamped: a width of 2000 becomes 128, not 1536.
    // setModel below then fits the result to the model.
    e.width = e.width >= 16 && e.width <= 1536 ? e.width : 128;
    e.height = e.height >= 16 && e.height <= 128 ? e.height : 128;
    if (addressShown(e))
        e.currentAddress = e.address;
    setModel(e, e.model);
}

void setModel(ScreenConfig& e, int model)
{
    e.model = model;
    e.name = ScreenRules::nameWithNumeral(e.name, model);
    // 57600 is the highest rate the other models offer.
    if (!isKv1300(model) && e.baudRate == 115200)
        e.baudRate = 57600;
    const ScreenRules::Size size = ScreenRules::sizeForModel(model, e.colorMode, {e.width, e.height});
    e.width = size.width;
    e.height = size.height;
}

void setWidth(ScreenConfig& e, int width)
{
    // On a KV1300 the width depends on the height and colour, so those must be up to date before
    // this call. The clamp comes last and bounds whatever the step returns.
    if (isKv1300(e.model))
        width = ScreenRules::kv1300WidthAfterSpin(width, e.height, e.colorMode);
    const ScreenRules::SizeRange r = ScreenRules::sizeRange(e.model, e.colorMode);
    e.width = std::clamp(width, r.minWidth, r.maxWidth);
}

void setHeight(ScreenConfig& e, int height)
{
    if (isKv1300(e.model))
        height = ScreenRules::kv1300HeightAfterSpin(e.width, height, e.colorMode);
    const ScreenRules::SizeRange r = ScreenRules::sizeRange(e.model, e.colorMode);
    e.height = std::clamp(height, r.minHeight, r.maxHeight);
}

void setColorMode(ScreenConfig& e, int colorMode)
{
    e.colorMode = colorMode;
    // The KV1200-1 width maximum depends on the colour (512 mono, 256 bicolour).
    const ScreenRules::SizeRange r = ScreenRules::sizeRange(e.model, e.colorMode);
    e.width = std::clamp(e.width, r.minWidth, r.maxWidth);
    // Passing the entry's own height fits it again to the new colour. The width is clamped first
    // because the KV1300 step reads it.
    setHeight(e, e.height);
}

void setProgramMode(ScreenConfig& e, int programMode)
{
    e.programMode = programMode;
    // Mode 1 limits a KV1300 to 32 rows: 64 becomes 32. Going back to another mode does not
    // restore the old height.
    if (programMode == 1 && isKv1300(e.model) && e.height > 32)
        e.height = 32;
}

bool addScreen(ScreenTable& table, const ScreenConfig& fields)
{
    if (table.size() >= ScreenTable::kMaxScreens)
        return false;
    ScreenConfig e; // a new screen's defaults for what the fields do not show
    e.address = table.size();
    e.currentAddress = e.address;
    // Clamped first, since the name, the rates and the size below are all derived from the model.
    e.model = std::clamp(fields.model, 0, 3);
    e.name = newScreenName(e.model);
    e.colorMode = std::clamp(fields.colorMode, 0, 1);
    e.width = fields.width;
    e.height = fields.height;
    e.comPort = std::clamp(fields.comPort, 1, kComPorts);
    e.serialInterface = std::clamp(fields.serialInterface, 0, 1);
    e.baudRate = fields.baudRate;
    e.commMethod = fields.commMethod;
    e.ipAddress = fields.ipAddress;
    e.netPort = fields.netPort;
    e.startMode = fields.startMode != 0 ? 1 : 0;
    e.oeLevel = fields.oeLevel != 0 ? 1 : 0;
    e.programMode = fields.programMode != 0 ? 1 : 0;
    const std::vector<int> offered = rates(e.model);
    // A rate the model does not offer falls back: 115200 becomes 57600, and something like 4800
    // becomes 9600.
    if (std::find(offered.begin(), offered.end(), e.baudRate) == offered.end())
        e.baudRate = e.baudRate == 115200 ? 57600 : 9600;
    // Runs after model and colour have their final values, as both decide which sizes fit.
    const ScreenRules::Size size = ScreenRules::sizeForModel(e.model, e.colorMode, {e.width, e.height});
    e.width = size.width;
    e.height = size.height;
    return table.append(e);
}

bool Changes::empty() const
{
    // Tests whether a field was given, not its value, so a given model 0 counts as a change. A new
    // field must be added both here and in apply.
    return !model && !name && !width && !height && !colorMode && !comPort && !serialInterface && !baudRate && !commMethod &&
           !ipAddress && !netPort && !startMode && !oeLevel && !programMode;
}

namespace {

Status refusal(const QString& text) { return Status::failure(LocalizeUiText(text)); }

// Values the entry rules do not cover: the transport and the device server's port.
Status checkTransport(const ScreenConfig& e)
{
    if (e.commMethod < 0 || e.commMethod > 1)
        return refusal(QStringLiteral("通讯方式为%1，超出范围0..1").arg(e.commMethod));
    if (e.netPort < 1 || e.netPort > 65535)
        return refusal(QStringLiteral("网络端口为%1，超出范围1..65535").arg(e.netPort));
    return Status::success();
}

} // namespace

Status apply(ScreenConfig& e, const Changes& c)
{
    // All steps work on this copy; e is overwritten only after both checks at the end have passed.
    ScreenConfig n = e;
    if (c.model) {
        // The model step brings what is not given within the new model's limits.
        const int w = n.width, h = n.height;
        // setModel runs for the known models 0 to 3. Another number is stored unchanged and left
        // to the entry check.
        if (*c.model >= 0 && *c.model <= 3)
            setModel(n, *c.model);
        else
            n.model = *c.model;
        if (c.width)
            n.width = w;
        if (c.height)
            n.height = h;
    }
    if (c.name)
        n.name = *c.name;
    if (c.colorMode) {
        n.colorMode = *c.colorMode;
        // The size is adapted to the colour only when neither width nor height was given.
        // Otherwise both stay as they are for the entry check to judge.
        if (!c.width && !c.height && (n.colorMode == 0 || n.colorMode == 1))
            setColorMode(n, n.colorMode);
    }
    if (c.width)
        n.width = *c.width;
    if (c.height)
        n.height = *c.height;
    if (c.programMode) {
        // setProgramMode may lower the height, so a given one is put back: with 64 and mode 1 on a
        // KV1300 the check sees 64, not a silent 32. A height that was not given stays lowered.
        const int h = n.height;
        setProgramMode(n, *c.programMode);
        if (c.height)
            n.height = h;
    }
    if (c.comPort)
        n.comPort = *c.comPort;
    if (c.serialInterface)
        n.serialInterface = *c.serialInterface;
    // Comes after the model step, so a given rate replaces the one setModel may have lowered.
    if (c.baudRate)
        n.baudRate = *c.baudRate;
    if (c.commMethod)
        n.commMethod = *c.commMethod;
    if (c.ipAddress)
        n.ipAddress = *c.ipAddress;
    if (c.netPort)
        n.netPort = *c.netPort;
    if (c.startMode)
        n.startMode = *c.startMode;
    if (c.oeLevel)
        n.oeLevel = *c.oeLevel;
    if (const ScreenRules::EntryProblem p = ScreenRules::entryProblem(n))
        return Status::failure(p.text);
    if (const Status t = checkTransport(n); !t)
        return t;
    e = n;
    return Status::success();
}

Result<int> add(ScreenTable& table, const Changes& changes)
{
    if (table.size() >= ScreenTable::kMaxScreens)
        return refusal(QStringLiteral("已有%1个显示屏，不能再增加").arg(ScreenTable::kMaxScreens));
    // Starts from the defaults of a new entry, so fields that were not given keep those values.
    // The address is the index the entry will have, and also the result.
    ScreenConfig e;
    e.address = table.size();
    e.currentAddress = e.address;
    if (const Status s = apply(e, changes); !s)
        return s;
    table.append(e);
    return e.address;
}

namespace {

Status checkIndex(const ScreenTable& table, int index)
{
    // Messages count from 1, so index 4 in a table of four is reported as number 5. The 64-bit sum
    // keeps the largest int from overflowing.
    if (index < 0 || index >= table.size())
        return refusal(QStringLiteral("没有第%1号显示屏（共%2个）").arg(qint64(index) + 1).arg(table.size()));
    return Status::success();
}

// Makes the address follow the position again. currentAddress is set along with it and forgets
// what it held before.
void renumber(std::vector<ScreenConfig>& entries)
{
    for (size_t i = 0; i < entries.size(); ++i) {
        entries[i].address = int32_t(i);
        entries[i].currentAddress = int32_t(i);
    }
}

// Takes the entries by value because clear() empties the table's own list, which must not be the
// source of the loop.
Status rebuild(ScreenTable& table, std::vector<ScreenConfig> entries)
{
    renumber(entries);
    table.clear();
    for (const ScreenConfig& e : entries)
        table.append(e);
    return Status::success();
}

} // namespace

Status set(ScreenTable& table, int index, const Changes& changes)
{
    if (const Status s = checkIndex(table, index); !s)
        return s;
    // apply receives a reference into the table but writes to it only on success.
    return apply(table.at(index), changes);
}

Status remove(ScreenTable& table, int index)
{
    if (const Status s = checkIndex(table, index); !s)
        return s;
    if (table.size() < 2)
        return refusal(QStringLiteral("只剩一个显示屏，不能删除"));
    std::vector<ScreenConfig> entries = table.entries();
    entries.erase(entries.begin() + index);
    // Later screens move up: after index 1 of three is removed, the screen with address 2 gets
    // address 1.
    return rebuild(table, std::move(entries));
}

Status move(ScreenTable& table, int index, int delta)
{
    if (const Status s = checkIndex(table, index); !s)
        return s;
    const int to = index + delta;
    if ((delta != -1 && delta != 1) || to < 0 || to >= table.size())
        return refusal(delta < 0 ? QStringLiteral("第%1号显示屏已在最前").arg(index + 1)
                                 : QStringLiteral("第%1号显示屏已在最后").arg(index + 1));
    std::vector<ScreenConfig> entries = table.entries();
    // The screens change places but the addresses stay with the positions: moving A down in A, B,
    // C gives B, A, C with addresses 0, 1, 2.
    std::swap(entries[size_t(index)], entries[size_t(to)]);
    return rebuild(table, std::move(entries));
}

Status replace(ScreenTable& table, const std::vector<ScreenConfig>& entries)
{
    if (int(entries.size()) > ScreenTable::kMaxScreens)
        return refusal(QStringLiteral("有%1个显示屏，最多%2个").arg(entries.size()).arg(ScreenTable::kMaxScreens));
    for (int i = 0; i < int(entries.size()); ++i) {
        ScreenConfig e = entries[size_t(i)];
        // currentAddress is levelled on both sides, so a difference in it alone does not count as
        // a change.
        e.currentAddress = e.address;
        const bool unchanged = i < table.size() && [&] {
            ScreenConfig old = table.at(i);
            old.currentAddress = old.address;
            return old == e;
        }();
        // An entry equal to the one at the same position skips the checks, so it cannot block a
        // change made elsewhere in the list.
        if (unchanged)
            continue;
        const QString where = LocalizeUiText(QStringLiteral("第%1项：")).arg(i + 1);
        if (e.address != i)
            return Status::failure(where + LocalizeUiText(QStringLiteral("控制卡地址为%1，应为它在表中的位置%2"))
                                               .arg(qint64(e.address) + 1)
                                               .arg(i + 1));
        if (const ScreenRules::EntryProblem p = ScreenRules::entryProblem(e))
            return Status::failure(where + p.text);
        if (const Status t = checkTransport(e); !t)
            return Status::failure(where + t.message);
    }
    // Reached only when the whole list has passed. entries must not be the table's own list, as it
    // would be empty from here on.
    table.clear();
    for (ScreenConfig e : entries) {
        e.currentAddress = e.address;
        table.append(e);
    }
    return Status::success();
}

} // namespace glint::ScreenEdit
