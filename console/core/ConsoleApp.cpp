/*
 * Keeps the console's settings in the configuration file, and finds a player's sound card in the
 * card list by its identifier, falling back to its numbered place.
 */
#include "ConsoleApp.h"

#include "DmData.h"

void TConsoleSettings::Load()
{
    ReadParams(Params, Players);
}

void TConsoleSettings::Save() const
{
    WriteParams(Params, Players);
}

int TSoundCardList::Position(const TPlayerSettings& settings) const
{
    const int found = settings.CardId.isEmpty() ? -1 : int(Ids.indexOf(settings.CardId));
    // Without an identifier, or with one not listed, Device wraps round the names: Device 5 over
    // three cards gives place 2, and an empty list divides by 1, giving 0.
    return found >= 0 ? found : settings.Device % qMax(1, int(Names.size()));
}

bool TSoundCardList::Present(const TPlayerSettings& settings) const
{
    return settings.CardId.isEmpty() ? settings.Device < Names.size()
                                     : Ids.contains(settings.CardId);
}

TConsoleApp::TConsoleApp()
{
    Settings.Load();
}

TConsoleApp::~TConsoleApp() = default;
