#include <QApplication>
#include <QStyleFactory>

#include "app/composition_root.h"
#include "app/main_app.h"

int main(int argc, char** argv)
{
    PrepareEnvironment();
    QApplication application(argc, argv);
    // The window's colours are palettes; Fusion draws them on every desktop.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    CompositionRoot root;
    theApp.InitInstance(root);
    return 0;
}
