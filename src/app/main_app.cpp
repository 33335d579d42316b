#include "app/main_app.h"

#include "app/composition_root.h"
#include "app/main_dialog.h"

MainApp theApp;

bool MainApp::InitInstance(CompositionRoot& root)
{
    MainDialog dialog(root.Ports());
    root.AttachMainWindow(&dialog);
    dialog.DoModal();
    root.AttachMainWindow(nullptr);
    return false;
}
