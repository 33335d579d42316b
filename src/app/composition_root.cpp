/*
 * Builds the window's ports out of this object's own members. Every service pointer and both
 * factory lambdas refer into it, so it must outlive each MainPorts it hands out and everything
 * those ports create. AttachMainWindow then gives both prompts their owner window.
 */
#include "app/composition_root.h"

#include <QFile>
#include <QStandardPaths>
#include <QtGlobal>

#include "app/backends/qt_prompt.h"
#include "play/backends/qt_video_graph.h"
#include "play/ogg_player.h"

// Members start in declaration order, so m_Prompt and m_MediaOutput already exist when
// m_MediaDevice is given them.
CompositionRoot::CompositionRoot() : m_Prompt(new QtPrompt), m_MediaDevice(m_MediaOutput, m_Prompt) {}

MainPorts CompositionRoot::Ports()
{
    MainPorts ports{m_Prompt, &m_FileChooser, &m_UrlOpener, &m_Capture, &m_Clock, &m_CpuSamples, &m_Mixer};
    ports.question = &m_Question;
    ports.freeSpace = &m_FreeSpace;
    // An empty config location leaves recordingFoldersFile unset. Otherwise QFile::encodeName puts
    // the name into the local file-name encoding.
    const QString config = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
    if (!config.isEmpty())
        ports.recordingFoldersFile = QFile::encodeName(config + QStringLiteral("/recording-folders")).toStdString();
    ports.mediaDevice = &m_MediaDevice;
    ports.makeOggPlayer = [this](PlaybackState& state, const Playlist& playlist, Prompt& prompt) {
        // Every Ogg player made here writes to the same m_Output.
        return std::make_unique<OggPlayer>(state, playlist, m_Output, prompt);
    };
    ports.makeVideoGraph = [this](QWidget* videoArea) {
        return std::make_unique<QtVideoGraph>(videoArea, *m_Prompt);
    };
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
