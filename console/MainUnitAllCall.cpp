// The main window's handlers of the all-call page: each is a call into TAllCall.
#include "AllCall.h"
#include "MainUnit.h"
#include "Playback.h"
#include "Playlists.h"
#include "ScheduleClock.h"

#include <QCheckBox>
#include <QToolButton>

void TCardMainForm::WireAllCall()
{
    auto* playback = findChild<TPlayback*>();
    auto* allCall = new TAllCall(*this, *m_playlists, *playback, *findChild<TScheduleClock*>());

    // spSkinButtonPlayClick: the five buttons told apart by their Tag.
    for (QToolButton* button :
         {spSkinButtonPlay, spSkinButtonPause, spSkinButtonStop, spSkinButtonPre, spSkinButtonNext})
        connect(button, &QToolButton::clicked, allCall,
                [allCall, button] { allCall->ButtonClick(button->property("Tag").toInt()); });
    // spSkinCheckRadioSelectAllClick.
    connect(spSkinCheckRadioSelectAll, &QCheckBox::clicked, allCall, &TAllCall::SelectAll);
    playback->AllCallFileEnded = [allCall](int mode) { allCall->FileEnded(mode); };
    // A double click or Enter plays the selected entry: a manual list on its player, the
    // all-call list on every ticked player.
    m_playlists->SetActivateHandler([playback, allCall](int list) {
        if (list == AllCallList)
            allCall->Next(true);
        else
            playback->NextInManualList(list, true);
    });
}
