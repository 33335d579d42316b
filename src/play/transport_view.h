#pragma once

// What the transport needs of the window: the playlist's list control and
// a repaint. Window's thread only.
class TransportView {
public:
    virtual ~TransportView() = default;

    // The item where the user last clicked in the list (the selection mark);
    // -1 when there is none.
    virtual int SelectionMark() const = 0;

    // Marks item `index` as the list's hot item, the one being played; an
    // index without an item marks none.
    virtual void SetHotItem(int index) = 0;

    // Repaints the whole window (`erase`: its background first), after the
    // video window has shrunk and left its old area uncovered.
    virtual void InvalidateWindow(bool erase) = 0;
};
