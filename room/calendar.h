// The wall calendar on the room art: its fonts, texts and lines, the scene's page and its repaint on a new day, and the preview's page.
#pragma once

#include <string>
#include <vector>

namespace platform {
class Clock;
class Screen;
} // namespace platform

namespace room {

// ---------------------------------------------------------------- fonts

// The calendar's fonts, all "Arial" bold: the number each is loaded under and
// its size in points at 96 DPI.
constexpr int kMonthFont = 0;
constexpr int kDayNumberFont = 1;
constexpr int kWeekdayFont = 2;
struct CalendarFont {
    int number;
    int basePoints;
};
constexpr CalendarFont kCalendarFonts[] = {{kMonthFont, 32}, {kDayNumberFont, 48}, {kWeekdayFont, 18}};

// A calendar font's size in points: round(base / DpiFactor), halves to even.
int FontPoints(int basePoints, double dpiFactor);
// Loads the three calendar fonts at their sizes for DpiFactor.
void LoadCalendarFonts(double dpiFactor);

// ---------------------------------------------------------------- texts and lines

// Month 1..12 gives "Jan." .. "Dec."; any other value "Dec.".
std::string MonthText(int month);
// Day of the week 0 (Sunday) .. 6; any other value "Saturday".
std::string WeekdayText(int weekday);

// One line of the calendar page: black on white in a font, centred on x 735
// of the room art, its top at top.
struct CalendarLine {
    int font = 0;
    std::string text;
    int top = 0;
};
// Draws the lines, in order, onto both room frames (sprites 101 and 102), at
// their loaded resolution. With clearFirst the page is wiped white first. A
// room frame that is missing is skipped.
void PaintCalendarLines(platform::Screen& screen, const std::vector<CalendarLine>& lines, bool clearFirst);

// ---------------------------------------------------------------- the scene's calendar

// The scene's calendar: its texts, and the local date it shows ("yyyymmdd";
// empty until the set-up paints it).
struct CalendarState {
    std::string monthText;
    std::string weekdayText;
    std::string shownDate;
};

// Takes the month and weekday texts from the current local date, and notes
// that date as the one shown (read first: a day that turns while the texts
// are read is seen as a new day at the next check).
void TakeCalendarTexts(platform::Clock& clock, CalendarState& calendar);
// The local date as the calendar compares it, "yyyymmdd".
std::string CalendarDate(platform::Clock& clock);
// Paints weekday, day and month onto both room frames (sprites 101 and 102).
// With clearFirst, the calendar page is wiped white before the new date goes on.
// A room frame that is missing is skipped.
void PaintCalendar(platform::Screen& screen, platform::Clock& clock, const CalendarState& calendar, bool clearFirst);
// Once per frame: repaints the calendar (page wiped first) whenever the local
// date differs from the one it shows: at midnight, after a daylight-saving
// jump over midnight, after the clock was set or the machine resumed. Nothing
// happens before the set-up has painted it.
void NewDayRepaint(platform::Screen& screen, platform::Clock& clock, CalendarState& calendar);

// ---------------------------------------------------------------- the preview's calendar

// Month and day of the month (no weekday) onto both room frames, once.
void PaintPreviewCalendar(platform::Screen& screen, platform::Clock& clock);

} // namespace room
