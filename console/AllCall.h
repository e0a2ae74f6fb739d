#pragma once
// The all-call broadcast: one file of the all-call list played on every ticked player at
// once, moved on by the end of the lead player's file, and the way back for each player
// to what it was doing when the broadcast stops. While a broadcast runs, page changes and
// state changes elsewhere are refused. Owned by the main window; runs on the main thread.
#include <QObject>

class QWidget;
class TCardMainForm;
class TPlaylists;
class TPlayback;
class TScheduleClock;

class TAllCall : public QObject
{
    Q_OBJECT
public:
    TAllCall(TCardMainForm& form, TPlaylists& lists, TPlayback& playback, TScheduleClock& clock);

    // Starts or steps the broadcast: with repeat the selected row (the first when none
    // is), else the next row or, with the random box ticked, any row. Every ticked player
    // plays it; the last ticked one leads. An empty list stops the broadcast.
    void Next(bool repeat);
    // The row before the selected one; the last row before the first.
    void Previous();
    // The page's transport buttons by Tag: 1 play, 2 pause, 3 stop, 4 previous, 5 next.
    // While no broadcast runs only Play acts, starting the selected row.
    void ButtonClick(int tag);
    // Stops a running broadcast, as its Stop button does, and gives every player that
    // took part back what it was doing.
    void Stop();
    // The lead player's file ended; mode of its row: 0 next, 1 again, 2 stop.
    void FileEnded(int mode);
    // The select-all box: ticked, every player takes part and the ticks are frozen.
    void SelectAll(bool ticked);

    // True while a broadcast runs, after telling the operator that its state cannot
    // change now: timed mode, the designer and the settings ask this first. `window`
    // gives the message its title.
    static bool RefuseWhileActive(QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartRow(int row);
    void StopSequence();
    void SetTicksFrozen(bool frozen);
    void PageChanged(int index);
    void RefusePageChange();

    TCardMainForm& m_form;
    TPlaylists& m_lists;
    TPlayback& m_playback;
    TScheduleClock& m_clock;
    int m_page = 0; // the page kept while a broadcast runs
};
