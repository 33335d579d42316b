#include "app/composition_root.h"

#include <QtGlobal>

#include "app/backends/qt_prompt.h"

CompositionRoot::CompositionRoot() : m_Prompt(new QtPrompt) {}

MainPorts CompositionRoot::Ports()
{
    MainPorts ports{m_Prompt, &m_FileChooser, &m_UrlOpener, &m_Capture, &m_Clock, &m_CpuSamples};
    ports.question = &m_Question;
    ports.freeSpace = &m_FreeSpace;
    return ports;
}

void CompositionRoot::AttachMainWindow(QWidget* window)
{
    m_Prompt->SetOwner(window);
    m_Question.SetOwner(window);
}

void PrepareEnvironment()
{
    // The GStreamer backend loses the sound or stalls after some seeks.
    if (qEnvironmentVariableIsEmpty("QT_MEDIA_BACKEND"))
        qputenv("QT_MEDIA_BACKEND", "ffmpeg");
}
