#pragma once
// The texts of the library's time, date and elapsed-time indicators, chosen to fit their
// frames. Measuring belongs to the window: `fits` tells whether a text is narrower than the
// indicator's text rectangle.
#include <cstdint>
#include <functional>
#include <string>

#include "foundation/CalTime.h"

using MTextFits = std::function<bool(const std::string& text)>;

// The time with its AM/PM text ("%T %p"), or without it ("%T") when that does not fit.
std::string DilTimeText(const CalTime& now, const MTextFits& fits);

// The long date ("%lD"); while it does not fit, the long weekday name becomes the short one,
// then the long month name the short one, then the four-digit year the two-digit one.
std::string DilDateText(const CalTime& today, const MTextFits& fits);

// One shortening step: the first occurrence in `text` of the date formatted with
// `longDirective` is replaced by the date formatted with `shortDirective`; unchanged when
// the long form does not occur.
std::string ShortenDateText(const CalTime& date, const std::string& text, const char* longDirective,
                            const char* shortDirective);

// A count of whole seconds as hours, minutes and seconds ("00:05:23"), or minutes and seconds
// ("05:23") when that does not fit. Counts of a day or more start again at 00:00:00.
std::string DilTimerText(uint32_t seconds, const MTextFits& fits);
