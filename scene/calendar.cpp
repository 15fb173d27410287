// The wall calendar painted onto the room art: weekday, day of the month and month, and its midnight repaint.
#include <string>

#include "platform/clock.h"
#include "room/room.h"
#include "scene/scene.h"

namespace scene {

void TakeCalendarTexts(platform::Clock& clock, CalendarState& calendar)
{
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

void MidnightRepaint(platform::Screen& screen, platform::Clock& clock, CalendarState& calendar)
{
    if (clock.FormatLocalDate("%hh:%ii") != "00:00" || !calendar.midnightRepaintArmed) return;
    TakeCalendarTexts(clock, calendar);
    PaintCalendar(screen, clock, calendar, true);
    calendar.midnightRepaintArmed = false;
}

} // namespace scene
