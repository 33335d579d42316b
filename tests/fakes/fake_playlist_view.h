/*
 * Mirrors a list control's items and logs each insertion and deletion in the order it was asked
 * for, including indexes out of range. Those are logged but leave the items unchanged.
 */
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "play/playlist_view.h"

// Keeps the items as a list control would, and every insertion and
// deletion in order.
class FakePlaylistView final : public PlaylistView {
public:
    void InsertItem(int index, const std::string& displayName) override
    {
        inserts.emplace_back(index, displayName);
        // An index equal to the size appends, so inserting at 3 into 3 items makes a fourth item.
        if (index >= 0 && static_cast<std::size_t>(index) <= items.size())
            items.insert(items.begin() + index, displayName);
    }

    void DeleteItem(int index) override
    {
        deletes.push_back(index);
        if (index >= 0 && static_cast<std::size_t>(index) < items.size())
            items.erase(items.begin() + index);
    }

    std::vector<std::pair<int, std::string>> inserts;
    std::vector<int> deletes;
    std::vector<std::string> items;
};
