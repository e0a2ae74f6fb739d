#include "CommUtils.h"

#include <QLocale>

TPlayerSettings PlayerSettings[PlayerCount];
QStringList SoundCardNames;
QStringList SoundCardIds;

int CardPosition(const TPlayerSettings& settings)
{
    const int found = settings.CardId.isEmpty() ? -1 : int(SoundCardIds.indexOf(settings.CardId));
    return found >= 0 ? found : settings.Device % qMax(1, int(SoundCardNames.size()));
}

bool CardPresent(const TPlayerSettings& settings)
{
    return settings.CardId.isEmpty() ? settings.Device < SoundCardNames.size()
                                     : SoundCardIds.contains(settings.CardId);
}
TParamInfo ParamInfo;
TUserInfo CurrentUser;

TDateParts Today;

TDateParts DatePartsOf(const QDate& date)
{
    // Qt counts Monday as 1 and Sunday as 7; the library keys count Sunday as 1.
    return {int16_t(date.dayOfWeek() % 7 + 1), int16_t(date.day()), int16_t(date.month()),
            int16_t(date.year())};
}

QString TimeText(const QTime& time)
{
    return QString::asprintf("%.2d:%.2d:%.2d", time.hour(), time.minute(), time.second());
}

QString DateText(const QDate& date)
{
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    return QString::asprintf("%.4d年 %.2d月 %.2d日 ", date.year(), date.month(), date.day()) +
           chinese.toString(date, "ddd");
}

QString MinSecText(qint64 ms)
{
    const qint64 seconds = qMax<qint64>(0, ms) / 1000;
    return QString::asprintf("%.2lld:%.2lld", seconds / 60, seconds % 60);
}

const QString AppTitle = QStringLiteral("计算机多路Corvanta");

void ResetPlayerDefaults()
{
    for (auto& p : PlayerSettings)
        p = TPlayerSettings{};
}

void CommUtilsStart()
{
    CurrentUser = TUserInfo{};
    ResetPlayerDefaults();
    ParamInfo = TParamInfo{};
    LoadParams();
    SoundCardNames.clear();
    SoundCardIds.clear();
}

void CommUtilsEnd()
{
    CurrentUser = TUserInfo{};
    SoundCardNames.clear();
    SoundCardIds.clear();
}

void LoadParams()
{
    TPlayerSettingsList players;
    ReadParams(ParamInfo, players);
    for (int p = 0; p < PlayerCount; ++p)
        PlayerSettings[p] = players[p];
}

TPlayerSettingsList PlayerSettingsList()
{
    TPlayerSettingsList players;
    for (int p = 0; p < PlayerCount; ++p)
        players[p] = PlayerSettings[p];
    return players;
}

void SaveParams()
{
    WriteParams(ParamInfo, PlayerSettingsList());
}
