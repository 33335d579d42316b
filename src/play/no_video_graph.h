#pragma once

#include "play/video_graph.h"

// A video player that can build no graph on this system: ShowVideo leaves
// none, silently, so every run, pause, stop and position request is
// skipped, as for a file whose graph cannot be built.
class NoVideoGraph final : public VideoGraph {
public:
    void ShowVideo(const std::string&, int, int) override {}
    bool GraphExists() const override { return false; }
    void Run() override {}
    void Pause() override {}
    void Stop() override {}
    double Duration() const override { return 0.0; }
    double CurrentPosition() const override { return 0.0; }
    void SetCurrentPosition(double) override {}
    void PlaceWindow(int, int, int, int) override {}
    void ReleaseGraph() override {}
};
