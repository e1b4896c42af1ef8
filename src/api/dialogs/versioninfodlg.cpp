/*
 * Shows a stored text beside a picture in a modal dialog; setText must come before doModal,
 * because the text reaches its control during initialisation.
 */
#include "api/dialogs/versioninfodlg.h"

#include <QtCore/qresource.h>

#include "resources/dialogs/dialogs.h"
#include "ui/toolkit/control.h"
#include "ui/toolkit/dataexchange.h"

// Q_INIT_RESOURCE declares a function of the global namespace, so it is called from there.
static void initApiDialogResources() {
    Q_INIT_RESOURCE(apidialogs);
}

void CVersionInfoDlg::initResources() {
    // The static makes the registration run once, however many dialogs are constructed.
    static const bool done = (initApiDialogResources(), true);
    (void)done;
}

CVersionInfoDlg::CVersionInfoDlg(toolkit::WindowHandle::Value parent)
    : Dialog(dialogs::kVersionInfoDlg), parent_(parent) {
    initResources();
}

int CVersionInfoDlg::doModal() {
    return runModalOver(parent_);
}

bool CVersionInfoDlg::onInitDialog() {
    // The picture is loaded from a Qt resource path, which is why the constructor registers the
    // resources first.
    const toolkit::ControlTemplate picture(dialogs::versioninfo::Picture, toolkit::ControlKind::BitmapButton,
                                           kPicture);
    addControl(picture, kPictureRect);
    updateData(false);
    return true;
}

void CVersionInfoDlg::doDataExchange(toolkit::DataExchange& exchange) {
    exchange.text(dialogs::versioninfo::Text, text_);
}
