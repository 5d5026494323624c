// Time fields over localtime and mktime. A changed field goes back to mktime with the summer-time
// flag left to it, so writing the month across a change of summer time moves no other field.

#include "cart/rtc.h"

namespace {

// Reads and changes single calendar fields of a time value. Getters break the time down with
// fields() and pass one member through out(). Most latched setters decode their argument and let
// set_field() check it, alter one member and rebuild the time; weekday and day of year shift by
// whole days through move_days(). Live setters wrap the latched ones in live(), so they change an
// offset and leave the host clock alone. The host pointer is the only state kept between calls.
time_t host_time(void)
{
    return time(nullptr);
}

const rtc_host_t default_host = {host_time};
const rtc_host_t *host = &default_host;

// Adds up one decimal digit per nibble: 0x59 gives 9 + 5 * 10 = 59. Nibbles above 9 are not
// refused, so 0x1a gives 20.
int from_bcd(int v)
{
    int result = 0;
    for (int scale = 1; v > 0; v >>= 4, scale *= 10) {
        result += (v & 0x0f) * scale;
    }
    return result;
}

// The result can exceed a byte: day of year 365 becomes 0x365.
int to_bcd(int v)
{
    int result = 0;
    for (int shift = 0; v > 0; v /= 10, shift += 4) {
        result |= (v % 10) << shift;
    }
    return result;
}

int out(int v, int bcd)
{
    return bcd ? to_bcd(v) : v;
}

// Negative values pass through undecoded, since from_bcd() would turn them into a valid 0 and the
// setters could no longer refuse them.
int decode(int v, int bcd)
{
    return bcd && v >= 0 ? from_bcd(v) : v;
}

struct tm fields(time_t t)
{
    struct tm tm = {};
    localtime_r(&t, &tm);
    return tm;
}

bool leap_year(int year)
{
    return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int month_length(const struct tm &tm)
{
    static const int days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return tm.tm_mon == 1 && leap_year(tm.tm_year + 1900) ? 29 : days[tm.tm_mon];
}

time_t rebuild(struct tm tm)
{
    tm.tm_isdst = -1;
    return mktime(&tm);
}

enum field_t { SECOND, MINUTE, HOUR, DAY_OF_MONTH, MONTH, YEAR, CENTURY };

time_t set_field(field_t f, int v, time_t t)
{
    // Also catches the -1 that hour_from_am_pm() gives for a bad hour.
    if (v < 0) {
        return t;
    }
    struct tm tm = fields(t);
    switch (f) {
    case SECOND:
    case MINUTE:
        if (v > 59) {
            return t;
        }
        (f == SECOND ? tm.tm_sec : tm.tm_min) = v;
        break;
    case HOUR:
        if (v > 23) {
            return t;
        }
        tm.tm_hour = v;
        break;
    case DAY_OF_MONTH:
        // Day 0 is the calendar's last day of the month before.
        if (v > month_length(tm)) {
            return t;
        }
        tm.tm_mday = v;
        break;
    case MONTH:
        if (v > 11) {
            return t;
        }
        tm.tm_mon = v;
        break;
    case YEAR:
        if (v > 99) {
            return t;
        }
        // tm_year counts from 1900, so its hundreds carry the century: 2024 is 124, and setting 30
        // gives 100 + 30, the year 2030.
        tm.tm_year = tm.tm_year / 100 * 100 + v;
        break;
    case CENTURY:
        if (v != 19 && v != 20) {
            return t;
        }
        // Keeps the two-digit year: 2024 with century 19 becomes 0 + 24, the year 1924.
        tm.tm_year = (v - 19) * 100 + tm.tm_year % 100;
        break;
    }
    return rebuild(tm);
}

// The 12-hour form as a 24-hour hour; -1 out of range.
int hour_from_am_pm(int v, int bcd)
{
    // The PM bit is stripped before decoding, or it would count as a BCD digit. In BCD 0x25 is 5
    // PM, hour 17, and 0x32 is 12 PM, hour 12.
    int hour = decode(v & 0x1f, bcd);
    bool pm = (v & 0x20) != 0;
    if (hour > 12) {
        return -1;
    }
    if (hour == 12) {
        return pm ? 12 : 0;
    }
    return pm ? hour + 12 : hour;
}

// A day here is a fixed 86400 seconds; unlike set_field(), this does not go through mktime.
time_t move_days(time_t t, int64_t days)
{
    return (time_t)(t + days * 86400);
}

// A live setter is the latched one applied to "now" plus the offset.
template <typename F>
int64_t live(int64_t offset, F set)
{
    // The clock is read once, so a tick during the call cannot leak into the offset. With now 1000
    // and offset 50, a setter that returns 1110 gives offset 110; one that refuses returns 1050,
    // and the offset stays 50.
    time_t now = host->now();
    return (int64_t)set((time_t)(now + offset)) - (int64_t)now;
}

}  // namespace

// The pointer itself is kept, so the struct passed in must outlive its use here.
void rtc_set_host(const rtc_host_t *new_host)
{
    host = new_host != nullptr ? new_host : &default_host;
}

time_t rtc_get_latch(int64_t offset)
{
    return (time_t)(host->now() + offset);
}

int rtc_get_second(time_t t, int bcd)
{
    return out(fields(t).tm_sec, bcd);
}

int rtc_get_minute(time_t t, int bcd)
{
    return out(fields(t).tm_min, bcd);
}

int rtc_get_hour(time_t t, int bcd)
{
    return out(fields(t).tm_hour, bcd);
}

int rtc_get_hour_am_pm(time_t t, int bcd)
{
    int hour = fields(t).tm_hour;
    // PM is taken before the hour is folded to 0-11. Its bit can be added after encoding because
    // the hour is at most 0x12, leaving bit 5 free: 13:00 gives 0x21.
    int pm = hour >= 12 ? 0x20 : 0;
    hour %= 12;
    return out(hour == 0 ? 12 : hour, bcd) + pm;
}

int rtc_get_day_of_month(time_t t, int bcd)
{
    return out(fields(t).tm_mday, bcd);
}

int rtc_get_month(time_t t, int bcd)
{
    return out(fields(t).tm_mon, bcd);
}

int rtc_get_weekday(time_t t)
{
    return fields(t).tm_wday;
}

int rtc_get_year(time_t t, int bcd)
{
    return out(fields(t).tm_year % 100, bcd);
}

int rtc_get_day_of_year(time_t t, int bcd)
{
    return out(fields(t).tm_yday, bcd);
}

int rtc_get_century(time_t t, int bcd)
{
    return out((fields(t).tm_year + 1900) / 100, bcd);
}

int rtc_get_dst(time_t t)
{
    // A negative tm_isdst, meaning unknown, counts as no summer time.
    return fields(t).tm_isdst > 0;
}

time_t rtc_set_latched_second(int v, time_t t, int bcd)
{
    return set_field(SECOND, decode(v, bcd), t);
}

time_t rtc_set_latched_minute(int v, time_t t, int bcd)
{
    return set_field(MINUTE, decode(v, bcd), t);
}

time_t rtc_set_latched_hour(int v, time_t t, int bcd)
{
    return set_field(HOUR, decode(v, bcd), t);
}

time_t rtc_set_latched_hour_am_pm(int v, time_t t, int bcd)
{
    // Negatives are refused before masking, as -32 would otherwise pass for hour 0 with PM set.
    return v < 0 ? t : set_field(HOUR, hour_from_am_pm(v, bcd), t);
}

time_t rtc_set_latched_day_of_month(int v, time_t t, int bcd)
{
    return set_field(DAY_OF_MONTH, decode(v, bcd), t);
}

time_t rtc_set_latched_month(int v, time_t t, int bcd)
{
    return set_field(MONTH, decode(v, bcd), t);
}

time_t rtc_set_latched_year(int v, time_t t, int bcd)
{
    return set_field(YEAR, decode(v, bcd), t);
}

time_t rtc_set_latched_weekday(int v, time_t t)
{
    // The cast makes negatives large, so one test refuses both ends.
    if ((unsigned int)v >= 7) {
        return t;
    }
    // Stays within the week that starts on Sunday: from Wednesday, 0 goes back three days and 6
    // goes forward three.
    return move_days(t, v - fields(t).tm_wday);
}

time_t rtc_set_latched_day_of_year(int v, time_t t, int bcd)
{
    v = decode(v, bcd);
    struct tm tm = fields(t);
    // Days count from 0, so 365 exists only in a leap year.
    if (v < 0 || v > (leap_year(tm.tm_year + 1900) ? 365 : 364)) {
        return t;
    }
    return move_days(t, v - tm.tm_yday);
}

time_t rtc_set_latched_century(int v, time_t t, int bcd)
{
    return set_field(CENTURY, decode(v, bcd), t);
}

int64_t rtc_set_second(int v, int64_t offset, int bcd)
{
    return live(offset, [=](time_t t) { return rtc_set_latched_second(v, t, bcd); });
}

int64_t rtc_set_minute(int v, int64_t offset, int bcd)
{
    return live(offset, [=](time_t t) { return rtc_set_latched_minute(v, t, bcd); });
}

int64_t rtc_set_hour(int v, int64_t offset, int bcd)
{
    return live(offset, [=](time_t t) { return rtc_set_latched_hour(v, t, bcd); });
}

int64_t rtc_set_hour_am_pm(int v, int64_t offset, int bcd)
{
    return live(offset, [=](time_t t) { return rtc_set_latched_hour_am_pm(v, t, bcd); });
}

int64_t rtc_set_day_of_month(int v, int64_t offset, int bcd)
{
    return live(offset, [=](time_t t) { return rtc_set_latched_day_of_month(v, t, bcd); });
}

int64_t rtc_set_month(int v, int64_t offset, int bcd)
{
    return live(offset, [=](time_t t) { return rtc_set_latched_month(v, t, bcd); });
}

int64_t rtc_set_year(int v, int64_t offset, int bcd)
{
    return live(offset, [=](time_t t) { return rtc_set_latched_year(v, t, bcd); });
}

int64_t rtc_set_weekday(int v, int64_t offset)
{
    return live(offset, [=](time_t t) { return rtc_set_latched_weekday(v, t); });
}

int64_t rtc_set_day_of_year(int v, int64_t offset, int bcd)
{
    return live(offset, [=](time_t t) { return rtc_set_latched_day_of_year(v, t, bcd); });
}

// A century is about 3.16 billion seconds, more than a signed 32-bit offset could hold.
int64_t rtc_set_century(int v, int64_t offset, int bcd)
{
    return live(offset, [=](time_t t) { return rtc_set_latched_century(v, t, bcd); });
}
