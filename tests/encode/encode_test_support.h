#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "console_capture.h"
#include "encode/input_format.h"
#include "fixtures/encode/audio_fixtures.h"

// A file's bytes opened through the input format table, from a real
// (temporary) file as the job would open it.
// The own readers' rows alone: the tests of those readers are not about what
// FFmpeg, the table's last row, makes of a file they refuse.
inline const InputFormat OwnReaders[] = {InputFormats[0], InputFormats[1], {}};

struct OpenedInput {
    std::FILE* file = nullptr;
    EncoderSettings settings;
    const InputFormat* format = nullptr;

    explicit OpenedInput(const fixtures::Bytes& bytes) : file(std::tmpfile())
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::rewind(file);
        format = OpenAudioFile(file, &settings, OwnReaders);
    }
    ~OpenedInput()
    {
        if (format)
            format->close(settings.readerState);
        std::fclose(file);
    }
    OpenedInput(const OpenedInput&) = delete;
    OpenedInput& operator=(const OpenedInput&) = delete;

    // Every sample, one vector per channel, read in blocks of 1024 frames.
    std::vector<std::vector<float>> ReadAll()
    {
        std::vector<std::vector<float>> channels(static_cast<std::size_t>(settings.channels));
        if (!format)
            return channels;
        std::vector<std::vector<float>> block(channels.size(), std::vector<float>(1024));
        std::vector<float*> pointers;
        for (auto& b : block)
            pointers.push_back(b.data());
        long got;
        while ((got = settings.read_samples(settings.readerState, pointers.data(), 1024)) > 0)
            for (std::size_t c = 0; c < channels.size(); ++c)
                channels[c].insert(channels[c].end(), block[c].begin(), block[c].begin() + got);
        return channels;
    }
};

// Names each row of a parameterised table after its `name` field.
struct RowName {
    template <typename Row>
    std::string operator()(const ::testing::TestParamInfo<Row>& row) const
    {
        return row.param.name;
    }
};
