#pragma once
// The one clock that every read of the time of day and the date goes through.
// Tests replace its source; the program uses the system clock.
#include <QDateTime>
#include <functional>

namespace Clock
{
QDateTime now();
// Replaces the source of now(); an empty function restores the system clock.
void setSource(std::function<QDateTime()> source);
// Convenience for tests: the clock stands still at the given moment until changed.
void setFixed(const QDateTime& moment);
} // namespace Clock
