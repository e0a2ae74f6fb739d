#pragma once
// Whether the database servers of this process answer, found out in the background so
// that no caller waits on a host that does not answer.
//
// A connection to a server that failed makes the server count as away: from then on
// TDatabase::openServer raises at once, without going to the network, and a prober
// thread of the store asks the server (libpq's ping: a connection begun and dropped)
// after a pause that doubles from a second up to LongestPauseMs while it stays silent.
// Once it answers, the next open connects for real; an answer older than
// AnswerFreshMs is checked again first, so that an open never meets a host that went
// away meanwhile. The prober never touches a connection of Qt SQL: those belong to the
// threads that made them.
#include <QString>

namespace ServerProbe
{
constexpr int FirstPauseMs = 1000;
constexpr int LongestPauseMs = 15000;
constexpr int AnswerFreshMs = 3000;

// True while the server of connInfo counts as away; `reason` gets the cause of the
// failure that made it so. Never waits on the network.
bool Away(const QString& connInfo, QString* reason = nullptr);
// A connection to the server failed: it counts as away until the prober hears from it.
void Failed(const QString& connInfo, const QString& reason);
// A connection to the server was made: its pauses start from the first again.
void Connected(const QString& connInfo);
} // namespace ServerProbe
