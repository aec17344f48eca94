#pragma once
#include "core/Status.h"
#include "strip/StripPage.h"

#include <QDateTime>
#include <QString>
#include <cstdint>
#include <vector>

namespace glint {

class StripPageSet;

// Time, countdown and temperature pages of a page set. The PC never writes current values:
// KV1200 pages carry placeholder letters ("YYYY", "hh", "TTT" ...) and KV1300-I pages "%"
// format codes, which the card fills in from its own clock and sensor.

// Rebuild the TimePage and TemperaturePage records from the set's window settings (KV1200
// from the stored templates, KV1300-I from the settings themselves): the pages of those two
// kinds are removed and new ones appended, keeping the effect, speed and dwell of the first
// old page of each kind. Templates are not touched. Called by StripPageSet::regeneratePages().
void generateKv12(StripPageSet& set);
void generateKv13(StripPageSet& set);

// The KV1200 time template for a screen of this width: fixed text, the placeholder letters of
// the chosen style and parts, laid out in centred lines of width / 8 cells. Fails when the
// screen is narrower than one cell or the result does not fit the 200 template words.
Result<TimeTemplate> buildKv12TimeTemplate(const TimeWindowSettings& settings, int width);
// The KV1200 temperature template: fixed text, "TTT" and the unit. Fails past 200 words.
Result<TemperatureTemplate> buildKv12TemperatureTemplate(const TemperatureWindowSettings& settings);

// Whether the fixed text of a time or temperature window fits what the set's card can hold
// (200 template words on KV1200 models, 608 content bytes per page on KV1300-I).
struct FixedTextFit {
    bool fits = true;
    int fittingCharacters = 0; // leading characters of the text that fit (all of them when fits)
    QString message;           // user text when it does not fit; empty otherwise
};
FixedTextFit checkTimeFixedText(const StripPageSet& set, const TimeWindowSettings& settings);
FixedTextFit checkTemperatureFixedText(const StripPageSet& set, const TemperatureWindowSettings& settings);

// A countdown's target as the card keeps it: the year is one byte counted from 1980.
constexpr int kCountdownFirstYear = 1980;
constexpr int kCountdownLastYear = kCountdownFirstYear + 255;
// The stored target fields as a date and a time (each invalid when the fields do not form
// one), and the other way round. Kept apart: a local time in a daylight-saving gap stays as
// the operator wrote it.
QDate countdownTargetDate(const TimeWindowSettings& settings);
QTime countdownTargetTime(const TimeWindowSettings& settings);
void setCountdownTarget(TimeWindowSettings& settings, QDate date, QTime time);
// Settings that count down need a target the card can hold: a real date and time in
// kCountdownFirstYear..kCountdownLastYear. Time/date settings always pass.
Status checkCountdownTarget(const TimeWindowSettings& settings);

// What confirming the time dialog does: checks the countdown target and the fixed text, stores the settings, rebuilds
// the time template, turns the time window on and regenerates the pages. On failure the set
// is left unchanged and the status carries the message for the user.
Status applyTimeWindow(StripPageSet& set, const TimeWindowSettings& settings);
// The same for the temperature dialog.
Status applyTemperatureWindow(StripPageSet& set, const TemperatureWindowSettings& settings);

// A KV1200 time page with its placeholders replaced by the given local time ("YYYY", "yy",
// "MM", "DD", "hh", "mm", "ss", "WW" → weekday name). Replacement words keep the colour byte
// of the placeholder they replace; other words are copied.
std::vector<uint16_t> decodeTimeWords(const uint16_t* words, int count, const QDateTime& now);
std::vector<uint16_t> decodeTimeWords(const StripPage& page, const QDateTime& now);
// The display text of a KV1200 time page (page list and preview).
QString decodeTimeLine(const StripPage& page, const QDateTime& now = QDateTime::currentDateTime());

// Weekday name as the card shows it: "日", "一" ... "六" for Qt's dayOfWeek 7, 1 ... 6.
QString weekdayName(int qtDayOfWeek);

} // namespace glint
