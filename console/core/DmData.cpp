/*
 * Constructs both queries on the schedule database in the data folder, giving each an object name.
 */
#include "DmData.h"

#include "CommUtils.h"

TDM::TDM() : QryPlayer(DataDir(), ScheduleDatabase), QryFileList(DataDir(), ScheduleDatabase)
{
    QryPlayer.setObjectName("QryPlayer");
    QryFileList.setObjectName("QryFileList");
}

TDM::~TDM() = default;
