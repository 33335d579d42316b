/*
 * Adds drop, key, double-click and hot-item behaviour to the playlist's QListWidget. Drag enter,
 * drag move and drop all go through LocalFiles, so a drag is accepted only when it carries at
 * least one local file, and a drop passes those files on through filesDropped. The hot item is
 * just the index in m_HotItem. The delegate reads it at paint time, SetHotItem repaints the
 * viewport, and rowsAboutToBeRemoved shifts it when earlier rows go.
 */
#include "app/playlist_ctrl.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QStyledItemDelegate>
#include <QUrl>

namespace {

// URLs that are not local are skipped. A null or URL-less payload gives an empty list, which the
// drag handlers take as a refusal.
QStringList LocalFiles(const QMimeData* data)
{
    QStringList files;
    if (data == nullptr || !data->hasUrls())
        return files;
    for (const QUrl& url : data->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    return files;
}

// Paints the list's hot item in the style's hover look.
class HotItemDelegate : public QStyledItemDelegate {
public:
    explicit HotItemDelegate(CPlaylistCtrl* list) : QStyledItemDelegate(list), m_List(list) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem hot(option);
        // Adding State_MouseOver to a copy of the option makes the hot mark look exactly like real
        // hovering.
        if (index.row() == m_List->HotItem())
            hot.state |= QStyle::State_MouseOver;
        QStyledItemDelegate::paint(painter, hot, index);
    }

private:
    const CPlaylistCtrl* m_List;
};

}  // namespace

CPlaylistCtrl::CPlaylistCtrl(QWidget* parent) : QListWidget(parent)
{
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setAcceptDrops(true);
    viewport()->setAcceptDrops(true);
    setItemDelegate(new HotItemDelegate(this));
}

void CPlaylistCtrl::AppendIcon(const QIcon& icon)
{
    m_ImageListAttached = true;
    m_ImageList.append(icon);
}

void CPlaylistCtrl::SetHotItem(int index)
{
    // Indices out of range become -1. On a 3-item list, SetHotItem(5) marks none.
    m_HotItem = index >= 0 && index < count() ? index : -1;
    viewport()->update();
}

void CPlaylistCtrl::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end)
{
    // As the current item does; the hot item's own removal leaves the mark
    // on the item that moves up.
    if (m_HotItem > end)
        m_HotItem -= end - start + 1;
    QListWidget::rowsAboutToBeRemoved(parent, start, end);
}

int CPlaylistCtrl::FirstSelectedItem() const
{
    int first = -1;
    // selectedIndexes comes in no promised order, so the whole list is scanned for the minimum.
    for (const QModelIndex& index : selectionModel()->selectedIndexes())
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

void CPlaylistCtrl::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CPlaylistCtrl::dragMoveEvent(QDragMoveEvent* event)
{
    if (!LocalFiles(event->mimeData()).isEmpty())
        event->acceptProposedAction();
    else
        event->ignore();
}

void CPlaylistCtrl::dropEvent(QDropEvent* event)
{
    const QStringList files = LocalFiles(event->mimeData());
    if (files.isEmpty()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    emit filesDropped(files);
}

void CPlaylistCtrl::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Delete)
        emit deleteKeyPressed();
    // The signal goes out first, and the key still reaches the list's own handling.
    QListWidget::keyPressEvent(event);
}

void CPlaylistCtrl::mouseDoubleClickEvent(QMouseEvent* event)
{
    QListWidget::mouseDoubleClickEvent(event);
    emit listDoubleClicked();
}
