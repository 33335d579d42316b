#pragma once

#include <QColor>

class QWidget;

// The window's colours, set in one place: the dialog, its labels, frames,
// check boxes, sliders and read-only or disabled edits on `brush`; editable
// edits white with blue text. Colour buttons paint themselves.
void ApplyControlColours(QWidget* dialog, const QColor& brush);

// Playlist view background.
QColor PlaylistBackground();

class QListWidget;
// The playlist on its own grey; item texts have no background of their own.
void SetPlaylistColours(QListWidget* playlist);
