// The library's one export, called by the console with its main window.
#include "DesignUnit.h"

#include <QPointer>
#include <cstdint>

extern "C" Q_DECL_EXPORT bool stExecuteDesign(QWidget* application, uint16_t playerCount,
                                              int32_t top, int32_t left, const char* skinFile)
{
    // The console's window owns the designer's windows while the call lasts.
    QPointer<TDeSignForm> form = new TDeSignForm(application);
    if (!form->TablesOpen()) {
        delete form;
        return false;
    }
    form->move(left, top);
    form->ApplySkin(skinFile ? QString::fromUtf8(skinFile) : QString());
    form->SetPlayerCount(playerCount);
    const bool ok = form->exec() == QDialog::Accepted;
    delete form;
    return ok;
}
