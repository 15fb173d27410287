// The wall calendar painted onto the room art: weekday, day of the month and month, and its repaint on a new day.
#include <string>

#include "platform/clock.h"
#include "room/room.h"
#include "scene/scene.h"

namespace scene {

std::string CalendarDate(platform::Clock& clock)
{
    return clock.FormatLocalDate("%yyyy%mm%dd");
}

void TakeCalendarTexts(platform::Clock& clock, CalendarState& calendar)
{
    calendar.shownDate = CalendarDate(clock);
    calendar.monthText = room::MonthText(clock.LocalMonth());
    calendar.weekdayText = room::WeekdayText(clock.LocalWeekday());
}

void PaintCalendar(platform::Screen& screen, platform::Clock& clock, const CalendarState& calendar, bool clearFirst)
{
    // Drawn last, the month's box covers the empty top rows of the day's box.
    room::PaintCalendarLines(screen,
                             {{room::kWeekdayFont, calendar.weekdayText, 490},
                              {room::kDayNumberFont, std::to_string(clock.LocalDay()), 560},
                              {room::kMonthFont, calendar.monthText, 520}},
                             clearFirst);
}

void NewDayRepaint(platform::Screen& screen, platform::Clock& clock, CalendarState& calendar)
{
    if (calendar.shownDate.empty() || CalendarDate(clock) == calendar.shownDate) return;
    TakeCalendarTexts(clock, calendar);
    PaintCalendar(screen, clock, calendar, true);
}

} // namespace scene
