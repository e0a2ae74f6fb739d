#pragma once
// The data module: the console's two queries over the schedule tables in the data
// folder, QryPlayer for a player's events of the day and QryFileList for an event's
// files. Their SQL is set before every use.
#include "Query.h"

class TDM
{
public:
    // Both queries read schedule.db in DataDir().
    TDM();
    ~TDM();
    TDM(const TDM&) = delete;
    TDM& operator=(const TDM&) = delete;

    TQuery QryPlayer;
    TQuery QryFileList;
};
