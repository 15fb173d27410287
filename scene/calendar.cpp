// The wall calendar painted onto the room art: weekday, day of the month and month, and its midnight repaint.
#include <string>

#include "platform/clock.h"
#include "platform/runtime.h"
#include "platform/screen.h"
#include "scene/scene.h"

namespace scene {

namespace {

constexpr int kWeekdayFont = 2;
constexpr int kDayNumberFont = 1;
constexpr int kMonthFont = 0;
constexpr int kCentreX = 735;
constexpr platform::Rgb kBlack{0, 0, 0};
constexpr platform::Rgb kWhite{255, 255, 255};

// Kept from the set-up until the midnight repaint.
struct CalendarState {
    std::string monthText;
    std::string weekdayText;
    bool midnightRepaintArmed = false;
};
CalendarState calendar;

void DrawLine(platform::Screen& screen, int font, const std::string& text, int top)
{
    screen.DrawingFont(font);
    const int width = screen.TextWidth(text);
    screen.DrawText(kCentreX - width / 2, top, text, kBlack, kWhite);
}

} // namespace

std::string MonthText(int month)
{
    static const char* const names[] = {"Jan.", "Feb.", "Mar.", "Apr.", "May",  "Jun.",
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

void TakeCalendarTexts()
{
    platform::Clock& clock = *platform::Rt().clock;
    calendar.monthText = MonthText(clock.LocalMonth());
    calendar.weekdayText = WeekdayText(clock.LocalWeekday());
}

void PaintCalendar(bool clearFirst)
{
    platform::Screen& screen = *platform::Rt().screen;
    platform::Clock& clock = *platform::Rt().clock;
    for (int sprite : {101, 102}) {
        if (!screen.StartDrawing(sprite)) continue;
        if (clearFirst) screen.Box(660, 485, 151, 139, kWhite);
        DrawLine(screen, kWeekdayFont, calendar.weekdayText, 490);
        DrawLine(screen, kDayNumberFont, std::to_string(clock.LocalDay()), 560);
        // Drawn last, the month's box covers the empty top rows of the day's box.
        DrawLine(screen, kMonthFont, calendar.monthText, 520);
        screen.StopDrawing();
    }
}

void MidnightRepaint()
{
    if (platform::Rt().clock->FormatLocalDate("%hh:%ii") != "00:00" || !calendar.midnightRepaintArmed) return;
    TakeCalendarTexts();
    PaintCalendar(true);
    calendar.midnightRepaintArmed = false;
}

void ArmMidnightRepaint()
{
    calendar.midnightRepaintArmed = true;
}

bool MidnightRepaintArmed()
{
    return calendar.midnightRepaintArmed;
}

} // namespace scene
