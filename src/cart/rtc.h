#ifndef ZUVO_CART_RTC_H
#define ZUVO_CART_RTC_H

// Calendar fields of a host time value, read and set one at a time, in binary or BCD. Two kinds
// of setters: the live ones take and give an offset in seconds to the host clock, the latched
// ones take and give a time value. Fields go through the host's local time zone; an out-of-range
// value changes nothing.

#include <cstdint>
#include <ctime>

// Where "now" comes from: the host clock unless replaced (a test's fixed time). Null restores it.
typedef struct rtc_host_s {
    time_t (*now)(void);
} rtc_host_t;
void rtc_set_host(const rtc_host_t *host);

time_t rtc_get_latch(int64_t offset);

int rtc_get_second(time_t t, int bcd);
int rtc_get_minute(time_t t, int bcd);
int rtc_get_hour(time_t t, int bcd);
// 12-hour form, 0x20 added for PM: hour 0 is 12 AM, hour 12 is 12 PM.
int rtc_get_hour_am_pm(time_t t, int bcd);
int rtc_get_day_of_month(time_t t, int bcd);
// January 0.
int rtc_get_month(time_t t, int bcd);
// Sunday 0; binary only.
int rtc_get_weekday(time_t t);
int rtc_get_year(time_t t, int bcd);
// 0 to 365.
int rtc_get_day_of_year(time_t t, int bcd);
int rtc_get_century(time_t t, int bcd);
int rtc_get_dst(time_t t);

int64_t rtc_set_second(int v, int64_t offset, int bcd);
int64_t rtc_set_minute(int v, int64_t offset, int bcd);
int64_t rtc_set_hour(int v, int64_t offset, int bcd);
// Bits 0-4 the hour 0-12, bit 5 PM.
int64_t rtc_set_hour_am_pm(int v, int64_t offset, int bcd);
int64_t rtc_set_day_of_month(int v, int64_t offset, int bcd);
int64_t rtc_set_month(int v, int64_t offset, int bcd);
int64_t rtc_set_year(int v, int64_t offset, int bcd);
int64_t rtc_set_weekday(int v, int64_t offset);
int64_t rtc_set_day_of_year(int v, int64_t offset, int bcd);
int64_t rtc_set_century(int v, int64_t offset, int bcd);

time_t rtc_set_latched_second(int v, time_t t, int bcd);
time_t rtc_set_latched_minute(int v, time_t t, int bcd);
time_t rtc_set_latched_hour(int v, time_t t, int bcd);
time_t rtc_set_latched_hour_am_pm(int v, time_t t, int bcd);
time_t rtc_set_latched_day_of_month(int v, time_t t, int bcd);
time_t rtc_set_latched_month(int v, time_t t, int bcd);
time_t rtc_set_latched_year(int v, time_t t, int bcd);
time_t rtc_set_latched_weekday(int v, time_t t);
time_t rtc_set_latched_day_of_year(int v, time_t t, int bcd);
time_t rtc_set_latched_century(int v, time_t t, int bcd);

#endif
