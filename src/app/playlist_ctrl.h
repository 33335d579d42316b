#pragma once

#include <QIcon>
#include <QList>
#include <QListWidget>
#include <QStringList>

// List control 1040: the playlist's list with what the window needs beyond
// a plain list. It takes dropped files, reports the Delete key and every
// double-click, keeps the image list of the dropped files' icons and marks
// the hot item (the one the transport plays). Selection is as in a file
// manager: a click selects one item, Ctrl and Shift add more.
class CPlaylistCtrl : public QListWidget {
    Q_OBJECT
public:
    explicit CPlaylistCtrl(QWidget* parent = nullptr);

    // Appends an icon to the image list (32 x 32, created empty). The first
    // call attaches the image list to the list as its normal-size list; the
    // list mode draws small icons only, so the items stay text alone.
    void AppendIcon(const QIcon& icon);
    int ImageCount() const { return static_cast<int>(m_ImageList.size()); }
    bool ImageListAttached() const { return m_ImageListAttached; }

    // Drawn as under the mouse; -1 (or any index without an item) marks none.
    void SetHotItem(int index);
    int HotItem() const { return m_HotItem; }

    // The item the user last clicked or moved to; -1 when there is none.
    int SelectionMark() const { return currentRow(); }
    // The lowest selected item; -1 when none is selected.
    int FirstSelectedItem() const;

signals:
    // Local files dropped on the list, in the order of the drop.
    void filesDropped(const QStringList& paths);
    void deleteKeyPressed();
    // On an item or on the free space beside the items.
    void listDoubleClicked();

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // The hot item stays on its file when items before it go.
    void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

private:
    QList<QIcon> m_ImageList;
    bool m_ImageListAttached = false;
    int m_HotItem = -1;
};
