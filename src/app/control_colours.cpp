/*
 * Sets the palettes of the main dialog, its direct-child line edits and the playlist. Each colour
 * is written into the Active, Inactive and Disabled groups alike, so the look does not change with
 * focus or enabling. The one exception is the disabled state of an editable edit.
 */
#include "app/control_colours.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QWidget>

#include "widgets/color_ref.h"

namespace {

constexpr COLORREF kEditText = 0x00FF0000;        // blue
constexpr COLORREF kEditBackground = 0x00FFFFFF;  // white
constexpr COLORREF kPlaylistBackground = 0x00CECBC8;

void SetAllGroups(QPalette& palette, QPalette::ColorRole role, const QColor& color)
{
    for (auto group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, role, color);
}

}  // namespace

QColor PlaylistBackground()
{
    return FromColorRef(kPlaylistBackground);
}

void ApplyControlColours(QWidget* dialog, const QColor& brush)
{
    // Children without a background of their own show the dialog's.
    QPalette palette = dialog->palette();
    SetAllGroups(palette, QPalette::Window, brush);
    dialog->setPalette(palette);
    dialog->setAutoFillBackground(true);

    // Only direct children are visited, so an edit inside another widget keeps its own palette.
    for (QLineEdit* edit : dialog->findChildren<QLineEdit*>(Qt::FindDirectChildrenOnly)) {
        QPalette p = edit->palette();
        if (edit->isReadOnly()) {
            SetAllGroups(p, QPalette::Base, brush);
        } else {
            // Base is set in all groups first. The Disabled override below must come after it, or
            // it would be overwritten.
            SetAllGroups(p, QPalette::Base, FromColorRef(kEditBackground));
            // A disabled edit (the quality while recording) takes no input
            // either, so it looks like the read-only ones.
            p.setColor(QPalette::Disabled, QPalette::Base, brush);
            // Text is set only in Active and Inactive, so a disabled edit keeps the palette's
            // disabled text colour.
            p.setColor(QPalette::Active, QPalette::Text, FromColorRef(kEditText));
            p.setColor(QPalette::Inactive, QPalette::Text, FromColorRef(kEditText));
        }
        edit->setPalette(p);
    }
}

void SetPlaylistColours(QListWidget* playlist)
{
    if (playlist == nullptr)
        return;
    QPalette p = playlist->palette();
    SetAllGroups(p, QPalette::Base, PlaylistBackground());
    playlist->setPalette(p);
}
