#include "DmData.h"

#include "CommUtils.h"

TDM* DM = nullptr;

TDM::TDM() : QryPlayer(DataDir(), ScheduleDatabase), QryFileList(DataDir(), ScheduleDatabase)
{
    QryPlayer.setObjectName("QryPlayer");
    QryFileList.setObjectName("QryFileList");
    DM = this;
}

TDM::~TDM()
{
    if (DM == this)
        DM = nullptr;
}
