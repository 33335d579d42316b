#include "app/main_app.h"

#include "app/composition_root.h"
#include "app/main_dialog.h"
#include "app/single_instance.h"

MainApp theApp;

bool MainApp::InitInstance(CompositionRoot& root, SingleInstance& instance, const std::vector<std::string>& files)
{
    MainDialog dialog(root.Ports());
    root.AttachMainWindow(&dialog);
    instance.Attach(&dialog);
    dialog.OpenFiles(files);
    dialog.DoModal();
    instance.Attach(nullptr);
    root.AttachMainWindow(nullptr);
    return false;
}
