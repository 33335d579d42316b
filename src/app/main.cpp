#include <QApplication>
#include <QDBusConnection>
#include <QStyleFactory>

#include <cstdio>
#include <string>
#include <vector>

#include "app/command_line.h"
#include "app/composition_root.h"
#include "app/main_app.h"
#include "app/single_instance.h"

int main(int argc, char** argv)
{
    AppOptions options;
    switch (ParseAppOptions(argc, argv, options)) {
    case AppParse::UsageError: return 2;
    case AppParse::Help: std::fputs(AppHelpText, stdout); return 0;
    case AppParse::Version: std::fputs(AppVersionText, stdout); return 0;
    case AppParse::Run: break;
    }
    const std::vector<std::string> files = PlaylistFiles(options.files, CurrentFolder());

    PrepareEnvironment();
    // Qt sees no argument: a file name must never be taken for one of its options.
    int qtArgc = 1;
    QApplication application(qtArgc, argv);
    QGuiApplication::setDesktopFileName(QString::fromLatin1(DesktopAppId));
    SingleInstance instance(SessionBusIfAny(), QString::fromLatin1(DesktopAppId));
    if (instance.Start(files) == InstanceRole::HandedOver)
        return 0;

    // The window's colours are palettes; Fusion draws them on every desktop.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    CompositionRoot root;
    theApp.InitInstance(root, instance, files);
    return 0;
}
