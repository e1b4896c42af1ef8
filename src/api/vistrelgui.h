// This library's GUI context: the settings window of ZYNCameraGUI plus the graph window with its
// histogram and row/column plot pages.
#pragma once

#include "api/zyncameragui.h"
#include "ui/graph/graphpropsheet.h"
#include "ui/graph/histogramproppage.h"
#include "ui/graph/rowcolplotproppage.h"
#include "ui/pages/visextendeddlgpage.h"
#include "ui/pages/advimagingdlgpage.h"
#include "ui/pages/triggerdlgpage.h"
#include "ui/pages/lutdlgpage.h"
#include "ui/pages/memstoragedlgpage.h"

// The page objects are members handed out by address, so a context has to outlive the windows that
// show them.
class VistrelGUI : public ZYNCameraGUI {
  public:
    VistrelGUI();
    ~VistrelGUI() override;

    // Replaces the base version instead of calling it, so it adds the general page itself.
    GuiResult CreateSettingsDialog(ZYNCameraContext* camera) override;
    GuiResult CreateGraphWindow() override;
    GuiResult ToggleGraphWindowState(GuiWindowHandle parent) override;
    GuiResult UpdateGraphWindowImage(ZYNCameraContext* camera, const ImageRecord* image) override;
    GuiResult GetGraphWindowState(std::uint32_t* shown) override;

    graph::GraphPropSheet& graphSheet() { return graphSheet_; }

  private:
    // Members are destroyed in reverse order, so the pages below go before this sheet; that is why
    // the destructor destroys the sheet's window explicitly.
    graph::GraphPropSheet graphSheet_;
    graph::HistogramPropPage histogramPage_;
    graph::RowColPlotPropPage rowColPlotPage_;
    CVisExtendedDlgPage registersPage_;
    CTriggerDlgPage triggerPage_;
    CLUTDlgPage lutPage_;
    CAdvImagingDlgPage advImagingPage_;
    CMemStorageDlgPage memStoragePage_;
};
