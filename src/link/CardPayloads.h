#pragma once
#include "core/CardKind.h"
#include "link/LinkTarget.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace glint {

// Command 0x51: second, minute, hour, day, month, weekday, year as 16-bit LE words;
// weekday 0 = Sunday for link mode 2, 1 = Sunday for the others.
QByteArray kv1200ClockPayload(const QDateTime& t, int linkMode);
// Command 0x800F: BCD year − 1970, weekday (1 = Sunday), month, day, h, m, s, 0.
QByteArray kv1300ClockPayload(const QDateTime& t);
// Command 0x55: 55, address, mono?1:0, width/16, height (24 → 32 on KV1200-2), rowOrder, AA.
QByteArray kv1200ParameterBlock(const CardParameters& s);
// Command 0x800D: 20 bytes with their word checksum.
QByteArray kv1300ParameterBlock(const CardParameters& s);
// "控制卡型号:…" from the first 12 bytes of a KV1200 version reply (empty if shorter).
QString kv1200VersionText(const QByteArray& reply);
// "KV1300版本号:" and the first 18 reply bytes as text (up to a NUL).
QString kv1300VersionText(const QByteArray& reply);
// "(室内)" / "(室外)" between the first "(" and the first ")" of the version text.
CardKind cardKindFromVersion(const QByteArray& reply);

} // namespace glint
