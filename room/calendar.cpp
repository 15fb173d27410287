// The wall calendar painted onto the room art: fonts, texts, lines, the scene's page and its new-day repaint, the preview's page.
#include "room/calendar.h"

#include <cmath>

#include "assets/catalogue.h"
#include "platform/clock.h"
#include "platform/fonts.h"
#include "platform/screen.h"

namespace room {

namespace {

constexpr int kCalendarCentreX = 735;
constexpr platform::Rgb kBlack{0, 0, 0};
constexpr platform::Rgb kWhite{255, 255, 255};

void DrawCalendarLine(platform::Screen& screen, const CalendarLine& line)
{
    screen.DrawingFont(line.font);
    const int width = screen.TextWidth(line.text);
    screen.DrawText(kCalendarCentreX - width / 2, line.top, line.text, kBlack, kWhite);
}

} // namespace

int FontPoints(int basePoints, double dpiFactor)
{
    return static_cast<int>(std::nearbyint(basePoints / dpiFactor));
}

void LoadCalendarFonts(double dpiFactor)
{
    for (const CalendarFont& font : kCalendarFonts)
        platform::LoadFont(font.number, "Arial", FontPoints(font.basePoints, dpiFactor), platform::kFontBold);
}

std::string MonthText(int month)
{
    static const char* const names[] = {"Jan.", "Feb.", "Mar.",  "Apr.", "May", "Jun.",
                                        "Jul.", "Aug.", "Sept.", "Oct.", "Nov."};
    if (month >= 1 && month <= 11) return names[month - 1];
    return "Dec.";
}

std::string WeekdayText(int weekday)
{
    static const char* const names[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday"};
    if (weekday >= 0 && weekday <= 5) return names[weekday];
    return "Saturday";
}

void PaintCalendarLines(platform::Screen& screen, const std::vector<CalendarLine>& lines, bool clearFirst)
{
    for (int sprite : {assets::kRoomFrameASprite, assets::kRoomFrameBSprite}) {
        if (!screen.StartDrawing(sprite)) continue;
        if (clearFirst) screen.Box(660, 485, 151, 139, kWhite);
        for (const CalendarLine& line : lines) DrawCalendarLine(screen, line);
        screen.StopDrawing();
    }
}

std::string CalendarDate(platform::Clock& clock)
{
    return clock.FormatLocalDate("%yyyy%mm%dd");
}

void TakeCalendarTexts(platform::Clock& clock, CalendarState& calendar)
{
    calendar.shownDate = CalendarDate(clock);
    calendar.monthText = MonthText(clock.LocalMonth());
    calendar.weekdayText = WeekdayText(clock.LocalWeekday());
}

void PaintCalendar(platform::Screen& screen, platform::Clock& clock, const CalendarState& calendar, bool clearFirst)
{
    // Drawn last, the month's box covers the empty top rows of the day's box.
    PaintCalendarLines(screen,
                       {{kWeekdayFont, calendar.weekdayText, 490},
                        {kDayNumberFont, std::to_string(clock.LocalDay()), 560},
                        {kMonthFont, calendar.monthText, 520}},
                       clearFirst);
}

void NewDayRepaint(platform::Screen& screen, platform::Clock& clock, CalendarState& calendar)
{
    if (calendar.shownDate.empty() || CalendarDate(clock) == calendar.shownDate) return;
    TakeCalendarTexts(clock, calendar);
    PaintCalendar(screen, clock, calendar, true);
}

void PaintPreviewCalendar(platform::Screen& screen, platform::Clock& clock)
{
    const std::string month = MonthText(clock.LocalMonth());
    PaintCalendarLines(screen, {{kMonthFont, month, 500}, {kDayNumberFont, std::to_string(clock.LocalDay()), 560}},
                       false);
}

} // namespace room
