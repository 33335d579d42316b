#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

// Decoded samples not yet handed to the encoder, one array per channel, as
// the readers that decode in blocks of their own size hold them.
struct PendingPlanes {
    std::vector<std::vector<float>> planes;
    std::size_t used = 0;
    // The Vorbis channel of each plane; empty when they are the same.
    std::vector<int> slots;

    std::size_t Available() const { return planes.empty() ? 0 : planes[0].size() - used; }

    // Decodes with `more` (false once nothing more will come) until `frames`
    // are held, then hands over at most that many. What was handed over goes
    // before more is appended, so that what is held stays about one block.
    template <class More>
    long Deliver(float** buffers, int frames, More more)
    {
        const std::size_t wanted = frames > 0 ? static_cast<std::size_t>(frames) : 0;
        while (Available() < wanted) {
            if (used > 0) {
                for (std::vector<float>& plane : planes)
                    plane.erase(plane.begin(), plane.begin() + static_cast<std::ptrdiff_t>(used));
                used = 0;
            }
            if (!more())
                break;
        }
        const std::size_t n = std::min(wanted, Available());
        for (std::size_t c = 0; c < planes.size(); ++c) {
            float* to = slots.empty() ? buffers[c] : buffers[slots[c]];
            std::copy_n(planes[c].begin() + static_cast<std::ptrdiff_t>(used), n, to);
        }
        used += n;
        return static_cast<long>(n);
    }
};
