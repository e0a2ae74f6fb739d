#pragma once
// The console's state outside the players: the settings of the configuration file, the
// sound cards' list, the signed-in operator and the data module. The program entry makes
// one TConsoleApp, then the console core over it, then the window over the core; each
// reaches this state through the one that holds it, never through a global.
#include "CommType.h"

#include <QStringList>
#include <memory>

class TDM;

// The common and the players' settings as the configuration file gives them. The console
// core takes a player's over when it is made and again after the settings dialog.
struct TConsoleSettings {
    TParamInfo Params;
    TPlayerSettingsList Players;

    // Both from the configuration file, and back (a refused write raises EIniWriteError).
    void Load();
    void Save() const;
};

// The sound cards as the sound output lists them, filled by the console core.
struct TSoundCardList {
    QStringList Names; // "[一]name", in the sound output's order
    QStringList Ids;   // the same cards' identifiers

    // Where the card of a player's setting is in Names: its card wherever that is now,
    // else (a card not plugged in, a setting without an identifier) the setting's place
    // wrapped round the list.
    int Position(const TPlayerSettings& settings) const;
    // Whether the card of a player's setting is in the list.
    bool Present(const TPlayerSettings& settings) const;
};

class TConsoleApp
{
public:
    // Reads the settings from the configuration file; no card is listed and nobody is
    // signed in yet.
    TConsoleApp();
    ~TConsoleApp();
    TConsoleApp(const TConsoleApp&) = delete;
    TConsoleApp& operator=(const TConsoleApp&) = delete;

    TConsoleSettings Settings;
    TSoundCardList Cards;
    TUserInfo User;
    // The queries over the schedule tables, made by the program entry once the data
    // folder is known; without it the schedule cannot be read.
    std::unique_ptr<TDM> Data;
};
